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

#include "bench/ShellLaunchBench.h"
#include "host/quartzcore/CADisplayLink.h"
#include "ios/demo/DemoBlocks.h"

namespace {

constexpr int64_t kFrames = 600;
constexpr double kWidth = 1024;
constexpr double kHeight = 768;

struct Run {
    std::vector<double> milliseconds;
    bool framesAreTheScreens = true;
    bool framesShowTheScene = true;
};

// One launch and its frames, torn down as the main command tears down.
Run playTheDemo() {
    Run run;
    shellbench::LaunchSteps steps;
    steps.bundle = DEMO_BUNDLE_PATH;
    steps.executable = "bench_launch_frames";
    steps.width = kWidth;
    steps.height = kHeight;
    steps.seconds = double(kFrames) / host::CADisplayLink::kRefreshesPerSecond + 5;
    steps.frame = [&](shellbench::TimedStageView& stage, const host::PresentedFrame& presented) {
        if (int64_t(run.milliseconds.size()) >= kFrames) return;
        run.milliseconds.push_back(stage.sinceTick());
        run.framesAreTheScreens &= presented.width == int32_t(kWidth) && presented.height == int32_t(kHeight);
        // The ground's green fills the bottom rows, the night sky the top ones.
        run.framesShowTheScene &= presented.pixel(512, 760) != presented.pixel(512, 4);
        if (int64_t(run.milliseconds.size()) >= kFrames) host::RunLoop::mainRunLoop()->stop();
    };
    shellbench::playShellApplication(steps);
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
