// The demo application launched through the shell as the main command launches it,
// headless on virtual time, on a 1024x768 screen: 600 display frames, each timed on the
// wall clock from the display link's tick reaching the stage view to the frame the tick
// presented. The counters are the median and the 95th percentile of those times; an
// iteration is the whole run, launch included (the launch is not timed).
//
// Run under `taskset -c 0` with LP_NUM_THREADS=0 for the one-core figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CADisplayLink.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/demo/DemoBlocks.h"
#include "ios/shell/CTAppController.h"
#include "ios/shell/CTApplication.h"
#include "ios/shell/CTComponentFactory.h"
#include "ios/shell/CTPlatformWindow.h"
#include "ios/shell/CTStageView.h"
#include "ios/shell/CTStageViewController.h"
#include "ios/shell/CTStandaloneViewController.h"
#include "ios/shell/HeskRuntime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kFrames = 600;
constexpr double kWidth = 1024;
constexpr double kHeight = 768;
constexpr int64_t kLandscapeRight = 3;

// The stage view that notes when the display link's tick reaches it.
class TimedStageView final : public ios::CTStageView {
public:
    using CTStageView::CTStageView;
    Clock::time_point tickStart;

protected:
    void playerDisplayTick(ios::CTPlayer& player) override {
        tickStart = Clock::now();
        CTStageView::playerDisplayTick(player);
    }
};

struct Run {
    std::vector<double> milliseconds;
    bool framesAreTheScreens = true;
    bool framesShowTheScene = true;
};

// One launch and its frames, torn down as the main command tears down.
Run playTheDemo() {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock(clock);
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    host::UIScreen::mainScreen().setBounds({{0, 0}, {kWidth, kHeight}});
    host::UIScreen::mainScreen().setScale(1);

    Run run;
    std::shared_ptr<TimedStageView> stage;
    ios::CTStageViewController::setStageViewFactory(
        [&](host::CGRect frame, ios::CTStageViewController& controller) {
            stage = std::make_shared<TimedStageView>(frame, &controller);
            stage->setFrameSink([&](const host::PresentedFrame& presented) {
                if (int64_t(run.milliseconds.size()) >= kFrames) return;
                run.milliseconds.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - stage->tickStart).count());
                run.framesAreTheScreens &=
                    presented.width == int32_t(kWidth) && presented.height == int32_t(kHeight);
                // The ground's green fills the bottom rows, the night sky the top ones.
                run.framesShowTheScene &= presented.pixel(512, 760) != presented.pixel(512, 4);
                if (int64_t(run.milliseconds.size()) >= kFrames) host::RunLoop::mainRunLoop()->stop();
            });
            return std::static_pointer_cast<host::UIView>(stage);
        });
    ios::CTComponentFactory::setPlatformWindowMaker(ios::CTPlatformWindow::maker());

    auto standalone = std::make_shared<ios::CTStandaloneViewController>();
    std::string executable = "bench_launch_frames";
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
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() +
                                           double(kFrames) / host::CADisplayLink::kRefreshesPerSecond + 5);

    // The runtime host deletes the player the stage view shows: the view lets it go first.
    if (stage) {
        stage->_stopAnimation();
        stage->setPlayer(nullptr);
    }
    ios::HeskRuntime::tearDownOnce();
    ios::CTComponentFactory::setPlatformWindowMaker(nullptr);
    ios::CTStageViewController::setStageViewFactory(nullptr);
    host::UIApplication::setSharedApplication(nullptr);
    return run;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

void DemoTickToPresentedFrame(benchmark::State& state) {
    std::vector<double> all;
    for (auto _ : state) {
        const Run run = playTheDemo();
        if (int64_t(run.milliseconds.size()) != kFrames || !run.framesAreTheScreens ||
            !run.framesShowTheScene) {
            state.SkipWithError("the demo did not present 600 frames of its scene at 1024x768");
            return;
        }
        all.insert(all.end(), run.milliseconds.begin(), run.milliseconds.end());
    }
    state.counters["median_ms"] = percentile(all, 0.5);
    state.counters["p95_ms"] = percentile(all, 0.95);
    state.counters["frames"] = double(all.size());
    state.SetLabel("checked: 600 frames of 1024x768 showing the scene a run");
}
BENCHMARK(DemoTickToPresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    demo::registerDemoBlocks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
