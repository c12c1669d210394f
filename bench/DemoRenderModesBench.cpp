// The demo application launched through the shell at 1024x768, headless on virtual time,
// once with its bundle asking for the GPU render mode and once for the CPU mode: the
// process's processor time (the engine's threads and Mesa's llvmpipe threads alike)
// from its 20th presented frame to its 140th, per frame. An iteration is one launch,
// in a child process of its own; its time is that processor time per frame, so the
// ratio line compares the two modes.
// Each run checks that its frames are the screen's size and show the scene, and that
// the GPU mode drew through the GPU display context.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under
// `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/RatioReporter.h"
#include "bench/ShellLaunchBench.h"
#include "host/quartzcore/CADisplayLink.h"
#include "ios/demo/DemoBlocks.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kFirstTimedFrame = 20;
constexpr int64_t kTimedFrames = 120;
constexpr double kWidth = 1024;
constexpr double kHeight = 768;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A copy of the demo's container whose Info.plist asks for `renderMode`; empty when it
// cannot be written.
std::string demoContainerFor(const std::string& renderMode) {
    const fs::path bundle(DEMO_BUNDLE_PATH);
    const fs::path copy =
        fs::temp_directory_path() / ("glimmerhop-demo-" + renderMode + "-" + std::to_string(getpid()));
    std::error_code error;
    fs::remove_all(copy, error);
    fs::copy(bundle.parent_path(), copy, fs::copy_options::recursive, error);
    if (error) return {};
    const fs::path plist = copy / bundle.filename() / "Info.plist";
    std::ifstream in(plist);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t dict = text.find("<dict>");
    if (dict == std::string::npos) return {};
    text.insert(dict + 6, "\n  <key>renderMode</key>\n  <string>" + renderMode + "</string>");
    std::ofstream(plist, std::ios::trunc) << text;
    return (copy / bundle.filename()).string();
}

struct ModeRun {
    int64_t presented = 0;
    double startSeconds = 0, endSeconds = 0;
    bool framesAreTheScreens = true;
    bool framesShowTheScene = true;
    bool drewThroughTheGPU = false;
};

ModeRun playTheDemoIn(const std::string& bundle) {
    ModeRun run;
    shellbench::LaunchSteps steps;
    steps.bundle = bundle;
    steps.executable = "bench_demo_render_modes";
    steps.width = kWidth;
    steps.height = kHeight;
    steps.seconds = double(kFirstTimedFrame + kTimedFrames) / host::CADisplayLink::kRefreshesPerSecond + 5;
    steps.frame = [&](shellbench::TimedStageView& stage, const host::PresentedFrame& presented) {
        ++run.presented;
        if (run.presented == kFirstTimedFrame) run.startSeconds = processSeconds();
        if (run.presented <= kFirstTimedFrame) return;
        run.framesAreTheScreens &= presented.width == int32_t(kWidth) && presented.height == int32_t(kHeight);
        run.framesShowTheScene &= presented.pixel(512, 760) != presented.pixel(512, 4);
        run.drewThroughTheGPU |=
            dynamic_cast<render::GLES2GPUDisplayContext*>(stage.displayContext()) != nullptr;
        if (run.presented == kFirstTimedFrame + kTimedFrames) {
            run.endSeconds = processSeconds();
            host::RunLoop::mainRunLoop()->stop();
        }
    };
    shellbench::playShellApplication(steps);
    return run;
}

// The launch in a child process of its own: the shell keeps the application's
// descriptor, its render mode included, for the life of a process.
ModeRun playTheDemoInAChild(const std::string& bundle) {
    ModeRun run;
    int channel[2];
    if (pipe(channel) != 0) return run;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const ModeRun played = playTheDemoIn(bundle);
        const ssize_t written = write(channel[1], &played, sizeof played);
        _exit(written == ssize_t(sizeof played) ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0) {
        ModeRun received;
        if (read(channel[0], &received, sizeof received) == ssize_t(sizeof received)) run = received;
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(channel[0]);
    return run;
}

void runMode(benchmark::State& state, const std::string& renderMode) {
    const std::string bundle = demoContainerFor(renderMode);
    if (bundle.empty()) {
        state.SkipWithError("the demo container could not be copied");
        return;
    }
    for (auto _ : state) {
        const ModeRun run = playTheDemoInAChild(bundle);
        if (run.presented < kFirstTimedFrame + kTimedFrames || !run.framesAreTheScreens ||
            !run.framesShowTheScene || run.drewThroughTheGPU != (renderMode == "gpu")) {
            state.SkipWithError("the demo did not present its scene at 1024x768 in the asked mode");
            break;
        }
        state.SetIterationTime((run.endSeconds - run.startSeconds) / double(kTimedFrames));
    }
    std::error_code error;
    fs::remove_all(fs::path(bundle).parent_path(), error);
    state.SetLabel("checked: 120 frames of the scene at 1024x768, drawn in the " + renderMode + " mode");
}

void DemoFrameInGPUMode(benchmark::State& state) {
    runMode(state, "gpu");
}
void DemoFrameInCPUMode(benchmark::State& state) {
    runMode(state, "cpu");
}
BENCHMARK(DemoFrameInGPUMode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DemoFrameInCPUMode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    demo::registerDemoBlocks();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.addPair("GPU mode / CPU mode, processor time per demo frame at 1024x768",
                     "DemoFrameInGPUMode/iterations:3/manual_time",
                     "DemoFrameInCPUMode/iterations:3/manual_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
