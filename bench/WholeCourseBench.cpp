// The whole course as the run command plays it by default, headless on virtual time on
// the phone's screen (568x320 points, 1136x640 pixels) with the software renderer: the
// committed touch script from the opening to the score table, the mixed sound recorded,
// every 30th presented frame encoded as a PNG file. The peer is real time: the counter
// `times_real_time` is the game time the run plays over the wall-clock time it takes
// (above 1 is faster than real time). The shares split the wall-clock time: presenting
// frames (the display link's tick to the presented frame: the player's passes, with the
// scripts, and the render), encoding the PNG files, and the rest (the run loop, touches,
// sound). The run is checked: all 18 holes sunk and the frames at the phone's pixels.
// Aim: at least 6 times faster than real time.
//
// Run under `taskset -c 0` with LP_NUM_THREADS=0 for the one-core figure; one iteration
// takes minutes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "bench/ShellLaunchBench.h"
#include "game/launch/GameRun.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/eagl/PresentedFramePNG.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIWindow.h"
#include "ios/run/RunSoundRecording.h"
#include "ios/run/TouchScript.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/globals/CoreGlobals.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kEvery = 30;
constexpr double kSoundPumpSeconds = 0.05;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct CourseRun {
    double wallSeconds = 0, gameSeconds = 0;
    double presentingMilliseconds = 0, pngMilliseconds = 0;
    int64_t presented = 0;
    bool framesAreThePhones = true;
    std::string endLine;
};

std::vector<ios::TouchScriptEvent> courseTouches(int64_t& frames) {
    std::ifstream in(WHOLE_COURSE_TOUCHES_PATH, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.find("# frames ");
    frames = at == std::string::npos ? 0 : std::stoll(text.substr(at + 9));
    return ios::parseTouchScript(text);
}

CourseRun playTheCourse() {
    CourseRun run;
    int64_t frames = 0;
    const std::vector<ios::TouchScriptEvent> touches = courseTouches(frames);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "bench-whole-course";
    try {
        game::useGameContainer("", out.string());
    } catch (const std::runtime_error&) {
        return run;
    }
    game::GameRunServices services;
    std::unique_ptr<ios::TouchScriptPlayer> touchPlayer;
    std::optional<ios::RunSoundRecording> sound;
    std::vector<std::shared_ptr<host::RunLoopTimer>> timers;
    double start = 0;
    const Clock::time_point wallStart = Clock::now();

    shellbench::LaunchSteps steps;
    steps.bundle = GAME_BUNDLE_PATH;
    steps.executable = "bench_whole_course";
    steps.width = game::kPhoneWidth;
    steps.height = game::kPhoneHeight;
    steps.scale = game::kPhoneScale;
    // As the run command waits: the frames' time at 24 a second and five seconds more.
    steps.seconds = double(frames) / 24 + 5;
    steps.frame = [&](shellbench::TimedStageView& stage, const host::PresentedFrame& presented) {
        run.presentingMilliseconds += stage.sinceTick();
        game::GameRunServices::settleGameServices();
        host::audioQueuePumpAllDue();
        if (run.presented >= frames) return;
        ++run.presented;
        run.framesAreThePhones &= presented.width == int32_t(game::kPhoneWidth * game::kPhoneScale) &&
                                  presented.height == int32_t(game::kPhoneHeight * game::kPhoneScale);
        if (run.presented % kEvery == 0) {
            const Clock::time_point encodeStart = Clock::now();
            if (std::FILE* file = std::tmpfile()) {
                host::writePresentedFramePNG(presented, file);
                std::fclose(file);
            }
            run.pngMilliseconds += millisecondsSince(encodeStart);
        }
        if (run.presented >= frames) host::RunLoop::mainRunLoop()->stop();
    };
    steps.launched = [&] {
        if (ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance())
            if (runtime->player && runtime->player->globals())
                game::GameRunServices::registerExtensions(*runtime->player->globals());
        touchPlayer = std::make_unique<ios::TouchScriptPlayer>(host::UIWindow::keyWindow());
        start = host::RunLoop::now();
        sound.emplace(Zunder::clockSource().monotonicNanos());
        for (const ios::TouchScriptEvent& event : touches) {
            // The course is over at the script's terminate step: the run stops there, the
            // application still up, as the run command takes its end line first.
            auto timer = std::make_shared<host::RunLoopTimer>(start + event.time, 0, [&, event](auto&) {
                if (event.phase != ios::TouchScriptEvent::Phase::Terminate) return touchPlayer->play(event);
                host::RunLoop::mainRunLoop()->stop();
            });
            host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
            timers.push_back(timer);
        }
        auto pump = std::make_shared<host::RunLoopTimer>(start + kSoundPumpSeconds, kSoundPumpSeconds,
                                                         [](auto&) { host::audioQueuePumpAllDue(); });
        host::RunLoop::mainRunLoop()->addTimer(pump, host::NSDefaultRunLoopMode);
        timers.push_back(pump);
    };
    steps.finished = [&] {
        run.gameSeconds = host::RunLoop::now() - start;
        for (const auto& timer : timers) timer->invalidate();
        sound.reset();
        run.endLine = game::gameRunEndLine();
    };
    shellbench::playShellApplication(steps);
    touchPlayer.reset();
    timers.clear();
    run.wallSeconds = millisecondsSince(wallStart) / 1000;
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    return run;
}

void WholeCourseAtThePhonesPixels(benchmark::State& state) {
    CourseRun run;
    for (auto _ : state) run = playTheCourse();
    if (run.endLine.rfind("Holes 18, ", 0) != 0 || !run.framesAreThePhones || run.wallSeconds <= 0) {
        state.SkipWithError(("the course did not play to its end at 1136x640: " + run.endLine).c_str());
        return;
    }
    const double wall = run.wallSeconds * 1000;
    state.counters["times_real_time"] = run.gameSeconds / run.wallSeconds;
    state.counters["game_s"] = run.gameSeconds;
    state.counters["frames"] = double(run.presented);
    state.counters["presenting_share"] = run.presentingMilliseconds / wall;
    state.counters["png_share"] = run.pngMilliseconds / wall;
    state.counters["rest_share"] =
        std::max(0.0, wall - run.presentingMilliseconds - run.pngMilliseconds) / wall;
    state.SetLabel("checked: " + run.endLine + ", frames of 1136x640");
}
BENCHMARK(WholeCourseAtThePhonesPixels)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    game::prepareGameRun();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
