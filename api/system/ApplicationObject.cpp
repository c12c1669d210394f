/*
 * Answers the application object's natives by asking two sources reached through the core: the
 * runtime host for identity and version, the player for what the platform supports. Both lookups
 * give null on a core that is not a player core, and the methods then fall back to a neutral value
 * or do nothing. Settings that act on the whole application also test for the root player, and the
 * idle mode tests the caller's sandbox. The object itself keeps the parsed descriptor, the network
 * callback and the per-phase listener counts, which live as long as it does.
 */
#include "api/system/ApplicationObject.h"

#include "ApiCallsPackage.vantor.display.h"
#include "BuiltinConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/window/WindowObject.h"
#include "api/system/ApplicationClass.h"
#include "api/ui/MenuObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ApplicationObject::ApplicationObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

ApplicationObject::~ApplicationObject() {
    // These references are dropped before the base class destructor runs.
    m_descriptor = nullptr;
    m_networkChangeCallback = nullptr;
    m_bubblePresenceRegistrations = nullptr;
    m_capturePresenceRegistrations = nullptr;
    m_applicationDirectory = nullptr;
}

// The collector learns of this object's references here, so a new collected member needs its own
// line as well as its declaration.
bool ApplicationObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_descriptor);
    gc->traceObjectPointer(m_networkChangeCallback);
    gc->traceObjectPointer(m_bubblePresenceRegistrations);
    gc->traceObjectPointer(m_capturePresenceRegistrations);
    gc->traceObjectPointer(m_applicationDirectory);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

String* ApplicationObject::newText(AvmCore* core, const std::string& text) {
    // The byte count is passed along and narrowed to int32_t, so the text has to stay below 2^31
    // bytes.
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// Null on a core that is not a player core; callers have to test the result.
coreplayer::CorePlayer* ApplicationObject::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

coreplayer::ApplicationRuntime* ApplicationObject::runtime() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? coreplayer::applicationRuntimeOf(*playerCore) : nullptr;
}

// A worker only asks for its own end: the application's run loop and shared
// application belong to the main thread.
void ApplicationObject::exit(int32_t errorCode) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return;
    // This test comes before the one for handing exits on, so a worker is ended on platforms that
    // hand none on too. The error code plays no part in this branch.
    if (!_isRootPlayer()) {
        coreplayer::terminateCallingWorker(*playerCore, toplevel());
        return;
    }
    coreplayer::CorePlayer* owner = player();
    if (owner && owner->exitHandsOnRequest()) coreplayer::exitApplication(*playerCore, errorCode);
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
    String* id = newText(core(), host ? host->applicationID() : std::string());
    // An empty id is only traced, not thrown, and since nothing is remembered the line appears
    // again on each such read.
    if (id->length() == 0)
        if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core())) {
            // The holder owns the UTF-8 form of the message and has to stay alive across the
            // traceLine call that reads it.
            Utf8StringHolder line(
                core()->formatErrorMessageV(kUnhandledErrorId, core()->newStringLatin1("missing appId")));
            playerCore->traceLine(line.data);
        }
    return id;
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
    // An empty text is not remembered: the next read asks the host again, so a descriptor that
    // becomes available later is still picked up.
    if (text.empty()) return nullptr;
    m_descriptor = XMLObject::parse(XMLClass::of(toplevel()), newText(core(), text), nullptr);
    return m_descriptor.get();
}

bool ApplicationObject::get_autoExit() {
    coreplayer::CorePlayer* owner = player();
    // Where the platform doesn't let the setting change, the answer is true whatever m_autoExit
    // holds; the stored value counts only when it is changeable.
    return !owner || !owner->autoExitChangeable() || m_autoExit;
}

void ApplicationObject::set_autoExit(bool value) {
    coreplayer::CorePlayer* owner = player();
    // A write the platform doesn't allow is dropped without an error, so m_autoExit keeps its
    // former value.
    if (owner && owner->autoExitChangeable()) m_autoExit = value;
}

// Code without a security context of its own is the engine's, and counts as the
// application's.
void ApplicationObject::refuseOutsideTheApplicationSandbox() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    const coreplayer::SecurityContext* caller = context ? context->securityContext() : nullptr;
    // Throws only when a player toplevel, a caller context and a sandbox other than the
    // application's are all present; in the other cases it returns and the calling native goes on.
    if (playerToplevel && caller && caller->sandboxType != coreplayer::SecurityContext::kApplication)
        playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::ApplicationFeatureOnly);
}

String* ApplicationObject::get_systemIdleMode() {
    // Reading checks the sandbox before anything else, so content outside it gets the error even
    // where there is no player.
    refuseOutsideTheApplicationSandbox();
    coreplayer::CorePlayer* owner = player();
    return core()->internStringLatin1(owner && owner->keepAwake == 1 ? "keepAwake" : "normal");
}

void ApplicationObject::set_systemIdleMode(String* mode) {
    coreplayer::CorePlayer* owner = player();
    // This return precedes the sandbox and argument checks, so outside the root player even a null
    // or unknown mode is ignored without an error.
    if (!owner || !_isRootPlayer()) return;
    refuseOutsideTheApplicationSandbox();
    // The throw leaves the method, which is what lets the next line use mode without another test.
    if (!mode) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "idleMode");
    const bool keepAwake = mode->equalsLatin1("keepAwake");
    if (!keepAwake && !mode->equalsLatin1("normal"))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "systemIdleMode");
    // The flag is set before the platform is told to apply the mode. An unknown mode has thrown by
    // now, so it changes neither.
    owner->keepAwake = keepAwake ? 1 : 0;
    owner->applySystemIdleMode();
}

void ApplicationObject::set_startAtLogin(bool value) {
    coreplayer::CorePlayer* owner = player();
    // The value is only recorded here, and a write that fails one of the tests leaves the old
    // value without an error.
    if (owner && _isRootPlayer() && owner->supportsStartAtLogin()) m_startAtLogin = value;
}

WindowObject* ApplicationObject::initialWindowOfRootPlayer() {
    coreplayer::CorePlayer* owner = player();
    if (!owner || !_isRootPlayer() || !owner->hasNativeWindows()) return nullptr;
    // The unchecked cast of the core is valid because player() gives non-null only after its own
    // dynamic_cast to PlayerAvmCore succeeded. The initial window itself may be null, which both
    // callers test.
    return static_cast<WindowObject*>(static_cast<coreplayer::PlayerAvmCore*>(core())->initialWindow());
}

ScriptObject* ApplicationObject::get_activeWindow() {
    WindowObject* window = initialWindowOfRootPlayer();
    return window && window->isActive() ? window : nullptr;
}

ScriptObject* ApplicationObject::get_openedWindows() {
    // Each read builds a new array with no or one entry, so script that alters it doesn't change
    // what the next read gives.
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

bool ApplicationObject::_menuPerformKeyEquivalent(ScriptObject* menu, ScriptObject* event) {
    // The cast also gives null for a null menu, so both a missing menu and an object of another
    // kind answer false.
    auto* nativeMenu = dynamic_cast<MenuObject*>(menu);
    if (!nativeMenu) return false;
    // The frame is set up outside the try block so that it still exists in the handler, where
    // beginCatch needs it. Only a ScriptThrow is swallowed; other C++ exceptions pass through.
    ExceptionFrame frame(core());
    try {
        return abcblock::Api::vantor_display_NativeMenu::instance::call_performKeyEquivalent(nativeMenu,
                                                                                             event, -1);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

void ApplicationObject::reportNetworkChange() {
    // Does nothing until script has registered a callback through registerClosures.
    if (ScriptObject* callback = m_networkChangeCallback.get()) callReportingErrors(callback);
}

ScriptObject* ApplicationObject::presenceRegistrations(bool useCapture) {
    // A reference to the member, not a copy: the assignment below has to store the new table in
    // the member for the chosen phase, so that later calls find it.
    Zunder::RCMember<ScriptObject>& table =
        useCapture ? m_capturePresenceRegistrations : m_bubblePresenceRegistrations;
    // The table is made on first use, by an uncount as well as a count. The true argument asks the
    // Dictionary for weak keys, so a count alone doesn't keep its listener alive.
    if (!table)
        table = constructBlockClass(toplevel(), ClassBlock::Builtin,
                                    abcblock::Builtin::vantor_utils_Dictionary::classIndex, {kTrueAtom});
    return table.get();
}

void ApplicationObject::countPresenceRegistration(ScriptObject* listener, bool useCapture) {
    if (!listener) return;
    ScriptObject* table = presenceRegistrations(useCapture);
    const Atom counted = table->getAtomProperty(listener->toAtom());
    // A listener without an entry yields no integer and starts from 0: its first registration
    // stores 1, the second 2.
    const int32_t count = isIntegerAtom(counted) ? int32_t(atomInteger(counted)) : 0;
    table->setAtomProperty(listener->toAtom(), intToAtom(count + 1));
}

bool ApplicationObject::uncountPresenceRegistration(ScriptObject* listener, bool useCapture) {
    if (!listener) return false;
    ScriptObject* table = presenceRegistrations(useCapture);
    const Atom counted = table->getAtomProperty(listener->toAtom());
    const int32_t count = isIntegerAtom(counted) ? int32_t(atomInteger(counted)) : 0;
    // Nothing counted in this phase means nothing to remove; a listener registered only for
    // capture gives false here when useCapture is false.
    if (count <= 0) return false;
    // The last registration removes the entry instead of storing 0. From a count of 2, the first
    // call stores 1, the second deletes the entry and a third returns false.
    if (count == 1)
        table->deleteAtomProperty(listener->toAtom());
    else
        table->setAtomProperty(listener->toAtom(), intToAtom(count - 1));
    return true;
}

}  // namespace Quenvar
