/*
 * Keeps NativeApplication to a single instance and answers questions about the application that
 * depend on the running player. Construction is refused unless _createSingleton has raised
 * m_makingSingleton; the instance it makes goes into a private static slot, from which singleton
 * reads it.
 */
#include "api/system/ApplicationClass.h"

#include <string>

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/display/PlatformStage.h"
#include "api/system/ApplicationObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace NativeApplication = abcblock::Api::vantor_desktop_NativeApplication;

ApplicationClass::ApplicationClass(VTable* classVTable)
    : ClassClosure(classVTable, &createApplicationInstance) {
    createVanillaPrototype();
}

bool ApplicationClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

// Runs for each construction of the class, including a script's own `new`. The flag is the only
// thing that tells the singleton's construction from the others, which end in an ArgumentError.
ScriptObject* ApplicationClass::createApplicationInstance(ScriptObject* classObject) {
    auto* self = static_cast<ApplicationClass*>(classObject);
    if (!self->m_makingSingleton)
        self->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                             self->core()->newStringLatin1("NativeApplication"));
    return createNativeInstance<ApplicationObject>(classObject);
}

// A true result also guarantees that the core is a PlayerAvmCore with a non-null player. The two
// getters below rely on this for their static_cast and must keep this test first in the &&.
bool ApplicationClass::isRootPlayerCore(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    if (!playerCore || PlatformStage::isWorkerCore(core)) return false;
    coreplayer::CorePlayer* player = playerCore->player();
    return player && player->rootPlayer == player;
}

bool ApplicationClass::get_supportsDefaultApplication() {
    return isRootPlayerCore(core()) &&
           static_cast<coreplayer::PlayerAvmCore*>(core())->player()->supportsDefaultApplication();
}

bool ApplicationClass::get_supportsStartAtLogin() {
    return isRootPlayerCore(core()) &&
           static_cast<coreplayer::PlayerAvmCore*>(core())->player()->supportsStartAtLogin();
}

void ApplicationClass::_createSingleton() {
    m_makingSingleton = true;
    Atom receiver[1] = {toAtom()};
    Atom made;
    // The flag must drop on both paths: left up after a constructor that threw, it would let
    // script make further instances.
    try {
        made = construct(0, receiver);
    } catch (...) {
        m_makingSingleton = false;
        throw;
    }
    m_makingSingleton = false;
    NativeApplication::statics::set_private_instance_(this,
                                                      static_cast<ApplicationObject*>(atomObject(made)));
}

String* ApplicationClass::initThisApplicationPath() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::ApplicationRuntime* runtime =
        playerCore ? coreplayer::applicationRuntimeOf(*playerCore) : nullptr;
    // Without an application runtime the path is an empty String, not null.
    return ApplicationObject::newText(core(), runtime ? runtime->applicationPath() : std::string());
}

ApplicationObject* ApplicationClass::singleton() {
    return static_cast<ApplicationObject*>(NativeApplication::statics::get_private_instance_(this));
}

}  // namespace Quenvar
