#pragma once
// An application launched through the shell as the main command launches it, headless on
// virtual time, for the benchmarks that time its displayed frames: the stage view notes
// when the display link's tick reaches it, each presented frame goes to the benchmark's
// sink, and the run is torn down as the main command tears it down.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTPlatformWindow.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"

namespace shellbench {

using Clock = std::chrono::steady_clock;

// The stage view that notes when the display link's tick reaches it.
class TimedStageView final : public ios::CTStageView {
public:
    using CTStageView::CTStageView;
    Clock::time_point tickStart;

    // The wall-clock milliseconds from the last tick to now.
    double sinceTick() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - tickStart).count();
    }

protected:
    void playerDisplayTick(ios::CTPlayer& player) override {
        tickStart = Clock::now();
        CTStageView::playerDisplayTick(player);
    }
};

struct LaunchSteps {
    std::string bundle;
    std::string executable;
    double width = 0;
    double height = 0;
    double scale = 1;    // the screen's pixels per point
    double seconds = 0;  // of virtual time the run loop runs at the most
    // Each presented frame; it stops the main run loop when it has had enough.
    std::function<void(TimedStageView& stage, const host::PresentedFrame& frame)> frame;
    std::function<void()> launched;  // before the run loop runs
    std::function<void()> finished;  // after it, while the application is still up
};

inline constexpr int64_t kLandscapeRight = 3;

// One launch on virtual time, its run loop and its teardown.
inline void playShellApplication(const LaunchSteps& steps) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock(clock);
    host::NSBundle::setMainBundlePath(steps.bundle);
    host::UIScreen::mainScreen().setBounds({{0, 0}, {steps.width, steps.height}});
    host::UIScreen::mainScreen().setScale(steps.scale);

    std::shared_ptr<TimedStageView> stage;
    ios::CTStageViewController::setStageViewFactory([&](host::CGRect frame,
                                                        ios::CTStageViewController& controller) {
        stage = std::make_shared<TimedStageView>(frame, &controller);
        stage->setFrameSink([&](const host::PresentedFrame& presented) { steps.frame(*stage, presented); });
        return std::static_pointer_cast<host::UIView>(stage);
    });
    ios::CTComponentFactory::setPlatformWindowMaker(ios::CTPlatformWindow::maker());

    auto standalone = std::make_shared<ios::CTStandaloneViewController>();
    std::string executable = steps.executable;
    char* argv[] = {executable.data()};
    host::UIMainInterface interface = host::UIApplicationLaunch(1, argv, [&] {
        auto application = std::make_shared<ios::CTApplication>();
        application->setStatusBarHidden(true);
        application->setStatusBarOrientation(kLandscapeRight);
        auto controller = std::make_shared<ios::CTAppController>();
        auto window = std::make_shared<host::UIWindow>(host::UIScreen::mainScreen().bounds());
        controller->setMainInterfaceObjects(window, standalone);
        return host::UIMainInterface{application, controller, window, standalone};
    });
    if (steps.launched) steps.launched();
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + steps.seconds);
    if (steps.finished) steps.finished();

    // The runtime host deletes the player the stage view shows: the view lets it go first.
    if (stage) {
        stage->_stopAnimation();
        stage->setPlayer(nullptr);
    }
    ios::HeskRuntime::tearDownOnce();
    ios::CTComponentFactory::setPlatformWindowMaker(nullptr);
    ios::CTStageViewController::setStageViewFactory(nullptr);
    host::UIApplication::setSharedApplication(nullptr);
}

}  // namespace shellbench
