#pragma once
// A window: the root view of the screen's views. One window is the key window, made so
// by `makeKeyAndVisible` and held weakly, so the key window is gone when its last owner
// lets it go. A window is hidden until it is made key and visible. Its root view
// controller's view is its subview, framed to the window's bounds.
//
// Touches come in through the window's injection (`touchInjection`). Where a desktop
// display exists, the window may also open a desktop window of its size at the screen's
// pixels (`openDisplayWindow`; reduced when the display is smaller) that shows the frames
// handed to `showPresentedFrame` and turns button 1 of the pointer into one touch: press
// begins it, motion moves it, release ends it, at the point the frame shows there. Closing the desktop window
// quits the application: a touch still held is cancelled and the shared application terminates, as when the
// system ends it. The display's events are read on the opening thread's run loop every
// `kDisplayEventInterval` seconds, or at `processDisplayEvents`. Main thread only.

#include <memory>
#include <string>

#include "host/eagl/PresentedFrame.h"
#include "host/uikit/UITouchInjection.h"
#include "host/uikit/UIView.h"

namespace host {

class RunLoopTimer;
class UIViewController;
class X11WindowLink;

// Whether a desktop window opened; `reason` says why not (for the caller to report).
struct DisplayWindowStatus {
    bool isOpen = false;
    std::string reason;
};

class UIWindow : public UIView {
public:
    static constexpr double kDisplayEventInterval = 0.01;

    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;

    // The key window, or null (a message to it answers zero values).
    static std::shared_ptr<UIWindow> keyWindow();
    void makeKeyAndVisible();

    const std::shared_ptr<UIViewController>& rootViewController() const { return m_rootViewController; }
    // The old root's view leaves the window; the new one's is loaded and added.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    UITouchInjection& touchInjection();

    // The display named, or DISPLAY's when empty.
    DisplayWindowStatus openDisplayWindow(const std::string& displayName = "");
    bool hasDisplayWindow() const { return m_displayWindow != nullptr; }
    X11WindowLink* displayWindow() const { return m_displayWindow.get(); }
    // Nothing without a desktop window.
    void showPresentedFrame(const PresentedFrame& frame);
    int32_t processDisplayEvents();

private:
    void displayWindowClosed();

    std::shared_ptr<UIViewController> m_rootViewController;
    std::unique_ptr<UITouchInjection> m_touchInjection;
    std::unique_ptr<X11WindowLink> m_displayWindow;
    std::shared_ptr<RunLoopTimer> m_displayEventTimer;
    std::shared_ptr<UITouch> m_pointerTouch;
    double m_displayPixelsPerPoint = 1;  // of the frames the desktop window shows
};

}  // namespace host
