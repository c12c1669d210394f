/*
 * Binds a player to the UI window that the application delegate already holds, then takes it
 * through activation and closing. `open` fills `uiWindow`; until it has done so, `isActive`
 * answers false and sizing or bringing to the front changes nothing. Closing runs from `close`
 * through `idleClose` to `closeNow`, and the `closing` and `closed` flags turn away a second
 * request. `idleClose` holds a plain pointer to the window and the deferred task holds `idleClose`
 * weakly, so neither keeps the window alive.
 */
#include "ios/shell/view/CTWindow.h"

#include "api/display/window/WindowObject.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTDefaultImageViewController.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTViewClient.h"
#include "player/core/PlayerEntry.h"
#include "player/view/View.h"

namespace ios {

void WindowIdleClose::close() {
    CTWindow* window = m_window;
    if (!window || !window->player) return;
    coreplayer::CorePlayer& player = *window->player;
    // The result of the "closing" dispatch is dropped, so a handler cannot stop the `closeNow`
    // that follows. Both run inside one player entry.
    coreplayer::enterPlayer(player, [window] {
        if (window->windowObject) window->windowObject->dispatchClosing(false);
        window->closeNow();
    });
}

CTWindow::CTWindow(CTPlayer* player, coreplayer::View* view, CloseCallback closeCallback)
    : Window(player, view, closeCallback), idleClose(std::make_shared<WindowIdleClose>(this)) {
    if (player && player->rootPlayer == player) {
        player->writeDiagnosticLog(kStartupLog,
                                   "StartupTime1: " + std::to_string(player->launchStamp) + "\n");
    }
}

CTWindow::~CTWindow() {
    // Detaching comes before the release because a deferred close that is already running holds
    // its own strong reference. The reset alone would leave that object alive with a dangling
    // window pointer.
    idleClose->setWindow(nullptr);
    idleClose.reset();
    closed = closing = activationSuppressed = false;
    uiWindow.reset();
}

CTWindow* CTWindow::create(CTPlayer* player, coreplayer::View* view, CloseCallback closeCallback) {
    return new (player->heap(), Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCFinalize)
        CTWindow(player, view, closeCallback);
}

CTPlayer* CTWindow::platformPlayer() const {
    // The cast is unchecked; it holds because the constructor and `create` accept only a
    // `CTPlayer`.
    return static_cast<CTPlayer*>(player);
}

void CTWindow::open(const coreplayer::WindowInitOptions* options) {
    if (options) copyOptionsFrom(*options);
    std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current();
    if (!delegate) return;
    std::shared_ptr<host::UIWindow> window = delegate->window();
    std::shared_ptr<CTStandaloneViewController> controller = delegate->controller();
    if (!window || !controller) return;
    std::shared_ptr<host::UIView> launchView;
    // The launch image has to be taken from its controller while that controller is still the
    // root, since the root is replaced further down.
    if (const std::shared_ptr<host::UIViewController>& root = window->rootViewController())
        if (auto* launch = dynamic_cast<CTDefaultImageViewController*>(root.get()))
            launchView = launch->detachImageView();
    controller->setPlayer(platformPlayer());
    // The returned view is dropped here. UIKit loads a controller's view on first access, so this
    // call comes before the stage view is asked for.
    controller->view();
    CTStageViewSeam* stage = controller->stageView();
    if (stage) {
        platformPlayer()->setStageView(stage);
        stage->setPlayer(platformPlayer());
    }
    uiWindow = window;
    if (view && stage) view->setClient(std::make_unique<CTViewClient>(view.get(), stage, platformPlayer()));
    // The new root view is hidden before it is installed. The launch image goes in at index 0,
    // behind that view, and would otherwise be covered by it.
    controller->view()->setHidden(true);
    window->setRootViewController(controller);
    if (launchView) {
        window->insertSubview_atIndex(launchView, 0);
        controller->storeImageView(launchView);
    }
}

void CTWindow::close() {
    if (closed || closing) return;
    closing = true;
    std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current();
    if (delegate && delegate->inSystemInitiatedExitSequence()) {
        idleClose->close();
        return;
    }
    std::weak_ptr<WindowIdleClose> deferred = idleClose;
    host::performSelector_withObject_afterDelay(
        [deferred] {
            if (auto closer = deferred.lock()) closer->close();
        },
        0);
}

void CTWindow::activate() {
    if (closed || closing) return;
    activationChanged(true);
    if (uiWindow) uiWindow->makeKeyAndVisible();
}

bool CTWindow::isActive() {
    return uiWindow && host::UIWindow::keyWindow() == uiWindow;
}

void CTWindow::bringToFront() {
    if (closed || closing) return;
    if (uiWindow) uiWindow->makeKeyAndVisible();
}

void CTWindow::getBounds(Zunder::SRECT* bounds) {
    // The bounds come from whichever window is key, which need not be `uiWindow`. Fractions are
    // cut off: a key window of 375.5 by 667 gives {0, 375, 0, 667}, and no key window gives four
    // zeros.
    const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
    const host::CGRect rect = key ? key->bounds() : host::CGRectZero;
    *bounds = {0, int32_t(rect.size.width), 0, int32_t(rect.size.height)};
}

void CTWindow::setSize(int32_t width, int32_t height) {
    CTStageViewSeam* stage =
        player ? dynamic_cast<CTStageViewSeam*>(platformPlayer()->getStageView()) : nullptr;
    // A stage view that is itself the window is left at its size. Otherwise the frame also moves
    // to the origin.
    if (!uiWindow || (stage && &stage->uiView() == uiWindow.get())) return;
    uiWindow->setFrame({{0, 0}, {double(width), double(height)}});
}

bool CTWindow::askToClose() {
    // A true result from the dispatch counts as a refusal, hence the negation. Without a window
    // object nobody can refuse. Neither closing flag changes here.
    return !windowObject || !windowObject->dispatchClosing();
}

void CTWindow::closeNow() {
    // Set before the handlers run, so that a handler calling `close`, `activate` or `bringToFront`
    // returns at once. The window must outlive the close callback, because `player` is read after
    // it.
    closed = true;
    if (windowObject) windowObject->dispatchClose();
    if (closeCallback) closeCallback(this);
    if (player) player->heap()->collect();
}

void CTWindow::applicationActivated() {
    // A notice that arrives while suppressed is dropped, and lifting the suppression does not
    // replay it. `activate` does not consult this flag.
    if (!activationSuppressed) activationChanged(true);
}

void CTWindow::applicationDeactivated() {
    if (!activationSuppressed) activationChanged(false);
}

}  // namespace ios
