/*
 * Ties a NativeWindow of the engine to the CTWindow that the shell's player owns. The maker looks
 * up the runtime and player at each call, has attachedWindow load the controller's view and attach
 * its stage, then wraps the resulting window in a collected object. Any missing link on that path
 * gives null instead of a window.
 */
#include "ios/shell/view/CTPlatformWindow.h"

#include "api/display/window/WindowObject.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTWindow.h"

namespace ios {

namespace {

// The window the player made when its stage view was attached; the standalone view
// controller's stage view is attached on the first ask.
CTWindow* attachedWindow(CTPlayer& player) {
    std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current();
    std::shared_ptr<CTStandaloneViewController> controller = delegate ? delegate->controller() : nullptr;
    if (!controller) return nullptr;
    controller->setPlayer(&player);
    // Called for its effect: asking a controller for its view loads it, and the stage view is
    // asked for only afterwards.
    controller->view();
    CTStageViewSeam* stage = controller->stageView();
    if (!stage) return nullptr;
    return player.attachStageView(*stage);
}

}  // namespace

CTPlatformWindow::CTPlatformWindow(CTWindow* window) : m_window(window) {}

bool CTPlatformWindow::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_window);
    // The single pointer is reported in one go, so the cursor is not needed.
    return false;
}

CTComponentFactory::PlatformWindowMaker CTPlatformWindow::maker() {
    return [](Quenvar::ScriptObject* windowObject, coreplayer::WindowInitOptions* options,
              coreplayer::DisplayList* displayList) -> coreplayer::PlatformWindow* {
        HeskRuntime* runtime = HeskRuntime::existingInstance();
        CTPlayer* player = runtime ? runtime->player : nullptr;
        // Compared by address, so only the display list embedded in this very player qualifies.
        if (!player || displayList != &player->displayList) return nullptr;
        CTWindow* window = attachedWindow(*player);
        if (!window) return nullptr;
        // Without options the window keeps the settings it already has.
        if (options) window->copyOptionsFrom(*options);
        window->setWindowObject(static_cast<Quenvar::WindowObject*>(windowObject));
        return new (player->heap(), Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCFinalize)
            CTPlatformWindow(window);
    };
}

void CTPlatformWindow::activate() {
    m_window->activate();
}

bool CTPlatformWindow::isActive() {
    return m_window->isActive();
}

bool CTPlatformWindow::isClosed() {
    return m_window->isClosed();
}

}  // namespace ios
