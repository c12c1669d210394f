#include "api/system/ApplicationObject.h"

#include "BuiltinConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/WindowObject.h"
#include "api/system/ApplicationClass.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ApplicationObject::ApplicationObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

ApplicationObject::~ApplicationObject() {
    m_descriptor = nullptr;
    m_menu = nullptr;
    m_systemIdleMode = nullptr;
    m_networkChangeCallback = nullptr;
    m_bubblePresenceRegistrations = nullptr;
    m_capturePresenceRegistrations = nullptr;
    m_applicationDirectory = nullptr;
}

bool ApplicationObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_descriptor);
    gc->traceObjectPointer(m_menu);
    gc->traceObjectPointer(m_systemIdleMode);
    gc->traceObjectPointer(m_networkChangeCallback);
    gc->traceObjectPointer(m_bubblePresenceRegistrations);
    gc->traceObjectPointer(m_capturePresenceRegistrations);
    gc->traceObjectPointer(m_applicationDirectory);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

String* ApplicationObject::newText(AvmCore* core, const std::string& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

coreplayer::CorePlayer* ApplicationObject::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

coreplayer::ApplicationRuntime* ApplicationObject::runtime() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? coreplayer::applicationRuntimeOf(*playerCore) : nullptr;
}

// Leaving is the host's, and only where the platform hands a script's exit on.
void ApplicationObject::exit(int32_t errorCode) {
    coreplayer::CorePlayer* owner = player();
    coreplayer::ApplicationRuntime* host = runtime();
    if (owner && host && owner->exitHandsOnRequest()) host->exit(errorCode);
}

String* ApplicationObject::get_runtimeVersion() {
    coreplayer::ApplicationRuntime* host = runtime();
    return newText(core(), host ? host->runtimeVersion() : std::string());
}

uint32_t ApplicationObject::get_runtimePatchLevel() {
    coreplayer::ApplicationRuntime* host = runtime();
    return host ? host->runtimePatchLevel() : 0;
}

String* ApplicationObject::get_applicationID() {
    coreplayer::ApplicationRuntime* host = runtime();
    return newText(core(), host ? host->applicationID() : std::string());
}

String* ApplicationObject::get_publisherID() {
    coreplayer::ApplicationRuntime* host = runtime();
    return newText(core(), host ? host->publisherID() : std::string());
}

// Read once from the host and kept, so every read gives the same XML object; without
// a descriptor text it is null.
ScriptObject* ApplicationObject::get_applicationDescriptor() {
    if (m_descriptor) return m_descriptor.get();
    coreplayer::ApplicationRuntime* host = runtime();
    const std::string text = host ? host->applicationDescriptor() : std::string();
    if (text.empty()) return nullptr;
    m_descriptor = XMLObject::parse(XMLClass::of(toplevel()), newText(core(), text), nullptr);
    return m_descriptor.get();
}

bool ApplicationObject::get_autoExit() {
    coreplayer::CorePlayer* owner = player();
    return !owner || !owner->autoExitChangeable() || m_autoExit;
}

void ApplicationObject::set_autoExit(bool value) {
    coreplayer::CorePlayer* owner = player();
    if (owner && owner->autoExitChangeable()) m_autoExit = value;
}

String* ApplicationObject::get_systemIdleMode() {
    return m_systemIdleMode ? m_systemIdleMode.get() : core()->newStringLatin1("normal");
}

void ApplicationObject::set_startAtLogin(bool value) {
    coreplayer::CorePlayer* owner = player();
    if (owner && _isRootPlayer() && owner->supportsStartAtLogin()) m_startAtLogin = value;
}

WindowObject* ApplicationObject::initialWindowOfRootPlayer() {
    coreplayer::CorePlayer* owner = player();
    if (!owner || !_isRootPlayer() || !owner->hasNativeWindows()) return nullptr;
    return static_cast<WindowObject*>(static_cast<coreplayer::PlayerAvmCore*>(core())->initialWindow());
}

ScriptObject* ApplicationObject::get_activeWindow() {
    WindowObject* window = initialWindowOfRootPlayer();
    return window && window->isActive() ? window : nullptr;
}

ScriptObject* ApplicationObject::get_openedWindows() {
    ArrayObject* windows = ArrayClass::of(toplevel())->newArray(0);
    if (WindowObject* window = initialWindowOfRootPlayer(); window && !window->isClosed()) {
        Atom entry = window->toAtom();
        windows->push(&entry, 1);
    }
    return windows;
}

int32_t ApplicationObject::get_timeSinceLastUserInput() {
    coreplayer::ApplicationRuntime* host = runtime();
    return host ? host->timeSinceLastUserInput() : coreplayer::ApplicationRuntime::kUserInputTimeUnknown;
}

bool ApplicationObject::get_executeInBackground() {
    coreplayer::CorePlayer* owner = player();
    return owner && owner->getRunInBackground();
}

void ApplicationObject::set_executeInBackground(bool value) {
    if (coreplayer::CorePlayer* owner = player()) owner->setRunInBackground(value);
}

bool ApplicationObject::_isRootPlayer() {
    return ApplicationClass::isRootPlayerCore(core());
}

void ApplicationObject::reportNetworkChange() {
    if (ScriptObject* callback = m_networkChangeCallback.get()) callReportingErrors(callback);
}

ScriptObject* ApplicationObject::presenceRegistrations(bool useCapture) {
    Zunder::RCMember<ScriptObject>& table =
        useCapture ? m_capturePresenceRegistrations : m_bubblePresenceRegistrations;
    if (!table)
        table = constructBlockClass(toplevel(), ClassBlock::Builtin,
                                    abcblock::Builtin::vantor_utils_Dictionary::classIndex, {kTrueAtom});
    return table.get();
}

void ApplicationObject::countPresenceRegistration(ScriptObject* listener, bool useCapture) {
    if (!listener) return;
    ScriptObject* table = presenceRegistrations(useCapture);
    const Atom counted = table->getAtomProperty(listener->toAtom());
    const int32_t count = isIntegerAtom(counted) ? int32_t(atomInteger(counted)) : 0;
    table->setAtomProperty(listener->toAtom(), intToAtom(count + 1));
}

bool ApplicationObject::uncountPresenceRegistration(ScriptObject* listener, bool useCapture) {
    if (!listener) return false;
    ScriptObject* table = presenceRegistrations(useCapture);
    const Atom counted = table->getAtomProperty(listener->toAtom());
    const int32_t count = isIntegerAtom(counted) ? int32_t(atomInteger(counted)) : 0;
    if (count <= 0) return false;
    if (count == 1)
        table->deleteAtomProperty(listener->toAtom());
    else
        table->setAtomProperty(listener->toAtom(), intToAtom(count - 1));
    return true;
}

}  // namespace Quenvar
