#pragma once
// The application object, as far as the shell reads it: its delegate (held weakly) and
// the status bar, whose interface orientation (1 portrait, 2 upside down, 3 landscape
// right, 4 landscape left) and hidden state the headless run, a test or the
// application sets, starting in portrait and shown. The status bar's frame follows
// them: none while hidden, else `kStatusBarThickness` points along the top edge of the
// screen in every orientation, since the screen's bounds are those of the interface's
// orientation.
//
// The shared application is the object `UIApplicationMain` made from the main
// interface (the principal class's), or a plain one before that. The status bar may
// be read from any thread; the rest is main thread only.

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/coregraphics/CGGeometry.h"

namespace host {

class UIApplicationDelegate;

class UIApplication {
public:
    static constexpr double kStatusBarThickness = 20;
    static constexpr double kStatusBarOrientationAnimationDuration = 0.3;

    UIApplication() = default;
    virtual ~UIApplication() = default;
    UIApplication(const UIApplication&) = delete;
    UIApplication& operator=(const UIApplication&) = delete;

    static UIApplication& sharedApplication();
    // Makes `application` the shared one (null goes back to the plain one).
    static void setSharedApplication(std::shared_ptr<UIApplication> application);

    std::shared_ptr<UIApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    int64_t statusBarOrientation() const { return m_statusBarOrientation.load(); }
    void setStatusBarOrientation(int64_t orientation) { m_statusBarOrientation.store(orientation); }
    // Nothing animates here: the orientation takes its value at once.
    void setStatusBarOrientation_animated(int64_t orientation, bool /*animated*/) {
        setStatusBarOrientation(orientation);
    }
    bool isStatusBarHidden() const { return m_statusBarHidden.load(); }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden.store(hidden); }
    void setStatusBarHidden_withAnimation(bool hidden, int64_t /*animation*/) { setStatusBarHidden(hidden); }
    CGRect statusBarFrame() const;
    double statusBarOrientationAnimationDuration() const { return kStatusBarOrientationAnimationDuration; }

private:
    std::weak_ptr<UIApplicationDelegate> m_delegate;
    std::atomic<int64_t> m_statusBarOrientation{1};
    std::atomic<bool> m_statusBarHidden{false};
};

}  // namespace host
