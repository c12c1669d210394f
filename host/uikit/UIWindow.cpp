/*
 * Joins a view tree to an optional desktop window. Frames go out through showPresentedFrame, which
 * also sets the scale that pointer positions coming back are divided by; a repeating timer polls
 * the display and turns button 1 into calls on the touch injection. A shared pointer must own the
 * window before it becomes key, opens a desktop window or takes touches, since each of these
 * refers back to it through that owner.
 */
#include "host/uikit/UIWindow.h"

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/X11WindowLink.h"

namespace host {

namespace {

std::weak_ptr<UIWindow>& keyWindowReference() {
    static std::weak_ptr<UIWindow> key;
    return key;
}

}  // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    setHidden(true);
}

UIWindow::~UIWindow() {
    // The timer's block holds the window only weakly, so the window can die while the timer is
    // still scheduled; this ends the polling with it.
    if (m_displayEventTimer) m_displayEventTimer->invalidate();
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    return keyWindowReference().lock();
}

void UIWindow::makeKeyAndVisible() {
    keyWindowReference() = std::static_pointer_cast<UIWindow>(shared_from_this());
    setHidden(false);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == m_rootViewController) return;
    // Calling view() loads a view that does not exist yet, so isViewLoaded is asked first. A view
    // that has since moved to another parent is left there.
    if (m_rootViewController && m_rootViewController->isViewLoaded() &&
        m_rootViewController->view()->superview() == this)
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    if (!m_rootViewController) return;
    const std::shared_ptr<UIView>& view = m_rootViewController->view();
    view->setFrame(bounds());
    addSubview(view);
}

// Made on the first ask: the injection holds the window weakly, so it needs the window
// owned by a shared pointer already.
UITouchInjection& UIWindow::touchInjection() {
    if (!m_touchInjection)
        m_touchInjection =
            std::make_unique<UITouchInjection>(std::static_pointer_cast<UIWindow>(shared_from_this()));
    return *m_touchInjection;
}

DisplayWindowStatus UIWindow::openDisplayWindow(const std::string& displayName) {
    if (m_displayWindow) return {true, {}};
    std::string failure;
    // Sized for frames at the screen's pixels; the frames shown set the pixels per point.
    const double scale = UIScreen::mainScreen().scale();
    // A starting value for pointer events that come before the first frame: at scale 2 a window
    // 320 points wide asks for 640 pixels.
    m_displayPixelsPerPoint = scale;
    m_displayWindow =
        X11WindowLink::open(int32_t(bounds().size.width * scale), int32_t(bounds().size.height * scale),
                            "glimmerhop", displayName, failure);
    if (!m_displayWindow) return {false, failure};
    // A strong reference here would make a cycle, window to timer to block to window, and the
    // window would never be freed.
    std::weak_ptr<UIView> self = weak_from_this();
    m_displayEventTimer = std::make_shared<RunLoopTimer>(
        RunLoop::now() + kDisplayEventInterval, kDisplayEventInterval, [self](RunLoopTimer&) {
            if (auto window = self.lock()) static_cast<UIWindow&>(*window).processDisplayEvents();
        });
    RunLoop::current()->addTimer(m_displayEventTimer, NSRunLoopCommonModes);
    return {true, {}};
}

void UIWindow::showPresentedFrame(const PresentedFrame& frame) {
    if (!m_displayWindow) return;
    // A frame 640 pixels wide over 320 points gives 2 pixels per point, so a pointer at pixel 100
    // lands on point 50. An empty frame or zero-width window keeps the last scale, which avoids a
    // division by zero.
    if (frame.width > 0 && bounds().size.width > 0)
        m_displayPixelsPerPoint = frame.width / bounds().size.width;
    m_displayWindow->show(frame);
}

int32_t UIWindow::processDisplayEvents() {
    if (!m_displayWindow || m_displayWindow->isClosed()) return 0;
    const int32_t handled =
        m_displayWindow->processEvents([this](X11WindowLink::PointerPhase phase, int32_t x, int32_t y) {
            const CGPoint location{x / m_displayPixelsPerPoint, y / m_displayPixelsPerPoint};
            switch (phase) {
                case X11WindowLink::PointerPhase::Pressed:
                    // A press while a touch is already held is ignored, so the pointer never owns
                    // two touches.
                    if (!m_pointerTouch) m_pointerTouch = touchInjection().begin({location}).front();
                    break;
                case X11WindowLink::PointerPhase::Moved:
                    if (m_pointerTouch) touchInjection().move({{m_pointerTouch, location}});
                    break;
                case X11WindowLink::PointerPhase::Released:
                    if (m_pointerTouch) touchInjection().end({{m_pointerTouch, location}});
                    m_pointerTouch.reset();
                    break;
            }
        });
    // The close is noticed inside processEvents, so it is tested afterwards. The early return
    // above then keeps later calls from terminating the application twice.
    if (m_displayWindow->isClosed()) displayWindowClosed();
    return handled;
}

// The user quits the application: a touch still held is cancelled, and the shared
// application terminates as the system ends an application its user quits.
void UIWindow::displayWindowClosed() {
    if (m_displayEventTimer) m_displayEventTimer->invalidate();
    if (m_pointerTouch) touchInjection().cancel({m_pointerTouch});
    m_pointerTouch.reset();
    UIApplication::sharedApplication().terminate();
}

}  // namespace host
