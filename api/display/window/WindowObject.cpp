/*
 * Binds a script window to the player's display and carries operations between script and
 * platform. _init either connects the object to the stage and a platform window or leaves it
 * without them, and the operations that need a platform window treat a null one as closed and
 * inactive. Activation, title and move reporting go down to the platform window, and closing and
 * close events come back up from it.
 */
#include "api/display/window/WindowObject.h"

#include <string>

#include "api/display/PlatformStage.h"
#include "api/display/StageObject.h"
#include "api/display/window/WindowClass.h"
#include "api/display/window/WindowInitOptionsObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/PrivilegeCheck.h"
#include "player/view/PlatformWindow.h"
#include "player/view/WindowInitOptions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

WindowObject::WindowObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

WindowObject::~WindowObject() {
    m_platformWindow = nullptr;
    m_stage = nullptr;
}

bool WindowObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_platformWindow);
    gc->traceObjectPointer(m_stage);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// The options are checked before the first window takes the main stage, so a refused
// window binds nothing and the next one is still the first.
void WindowObject::_init(WindowInitOptionsObject* options, bool scriptWindow) {
    // On a core that is not a player's the window stays unbound, so isClosed answers true and
    // activate does nothing.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return;
    const bool initialWindow = !playerCore->initialWindow();
    // This return comes before the options check, so a script's later window made with null
    // options raises no TypeError here.
    if (!initialWindow && scriptWindow) return;
    if (!options)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("initOptions"));
    coreplayer::CorePlayer* player = playerCore->player();
    if (!initialWindow) {
        const bool wantsGpu = options->options()->renderMode == coreplayer::WindowInitOptions::kRenderModeGpu;
        // Both sides are reduced to GPU or not GPU, so two different non-GPU modes count as a
        // match. A mismatch throws before the privilege is asked for.
        const bool playerGpu = player->getRenderMode() == PlatformStage::kRenderModeGpu;
        if (wantsGpu != playerGpu)
            static_cast<ClassClosure*>(toplevel()->builtinClass(Toplevel::kIllegalOperationErrorClass))
                ->throwError(ErrorId::InvalidArgumentValue, core()->newStringLatin1("renderMode"));
        coreplayer::requirePrivilege(toplevel(), WindowClass::kWindowPrivilege);
        // The player keeps one display list: an engine window of its own cannot be made.
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailable);
    }
    // The stage is optional: when the core has none, the platform window is still made.
    if (auto* stage = static_cast<StageObject*>(playerCore->stage())) stage->setNativeWindow(this);
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    m_platformWindow = playerToplevel->createPlatformWindow(this, options->options(), &player->displayList);
}

void WindowObject::setStage(StageObject* stage) {
    m_stage = stage;
}

void WindowObject::activate() {
    if (m_platformWindow) m_platformWindow->activate();
}

bool WindowObject::isActive() {
    return m_platformWindow && m_platformWindow->isActive();
}

void WindowObject::setTitle(String* title) {
    if (!m_platformWindow) return;
    Utf16StringHolder units(title ? title : core()->emptyString);
    // The length goes with the pointer, so a title that contains a zero unit is passed whole
    // instead of ending there.
    m_platformWindow->setTitle(std::u16string(units.data, size_t(units.length)));
}

bool WindowObject::isClosed() {
    return !m_platformWindow || m_platformWindow->isClosed();
}

bool WindowObject::dispatchClosing(bool cancelable) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core());
    return dispatchPlainEvent(playerCore->constantString(coreplayer::kClosingString), false, cancelable);
}

void WindowObject::dispatchClose() {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core());
    // The window has already closed, so the event is not cancelable and its result is dropped.
    dispatchPlainEvent(playerCore->constantString(coreplayer::kCloseString), false, false);
}

void WindowObject::listenerChanged(String* type) {
    if (!m_platformWindow || !type) return;
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core());
    String* move = playerCore->constantString(coreplayer::kMoveString);
    String* moving = playerCore->constantString(coreplayer::kMovingString);
    // Types are compared by address, which relies on the type being the same interned string as
    // the player's constant. Equal text in another String object would count as an unrelated
    // event.
    if (type != move && type != moving) return;
    // Both types are asked again whichever one changed. If the last move listener goes while a
    // moving listener remains, false || true keeps the reports on.
    m_platformWindow->setReportsMoves(hasListenersFor(move, false) || hasListenersFor(moving, false));
}

}  // namespace Quenvar
