// The game launched through the shell as its main command launches it, headless on
// virtual time on the phone's screen (568x320 points, 1136x640 pixels) with the software
// renderer, a run started at hole 1 half a second in: 300 displayed frames, each timed on
// the wall clock from the display link's tick reaching the stage view to the frame it
// presented (the player's passes and the render). Once the frames are in, with the crater's opening playing
// and the ball about to be handed over, Main's `mainloop` (the game's step of one frame)
// is timed alone over 300 calls. The counters are the medians of both, and the share of
// a displayed frame each takes: `mainloop` and the rest (the other work of the passes,
// the display list and the render). Aim: a displayed frame under 8 ms, `mainloop` under
// 1 ms. A second row is the frame aim itself: the same run on a 1024x768-pixel screen
// with the stage drawn at anti-aliasing scale 4, its displayed frames (the game's two
// passes and the render) timed from the first drawn at that scale; aim under 4 ms.
//
// Run under `taskset -c 0` with LP_NUM_THREADS=0 for the one-core figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MainCalls.h"
#include "api/display/MovieClipObject.h"
#include "bench/ShellLaunchBench.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "game/launch/GameRun.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CADisplayLink.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/MethodFrame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kGameFrames = 300;
constexpr int64_t kMainloopCalls = 300;
constexpr double kGameHoleStartSeconds = 0.5;

struct GameBenchRun {
    std::vector<double> frameMilliseconds;
    std::vector<double> mainloopMilliseconds;
    bool framesAreTheScreens = true;
    bool atHoleOne = false;
    bool ballIsANumber = false;
};

double gameMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// `mainloop` called alone, as the frame's broadcast calls it, inside an entry into the
// player as the runtime's code.
void timeMainloop(GameBenchRun& run) {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core || !runtime->rootMovie) return;
    coreplayer::SObject* root = runtime->rootMovie->rootObject;
    Quenvar::ScriptObject* object = root ? root->getScriptObject() : nullptr;
    if (!object || !object->vtable()->traits()->name()->equalsLatin1("Main")) return;
    auto* self = static_cast<Quenvar::MovieClipObject*>(object);
    namespace Game = abcblock::Main::Main::instance;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MethodFrameScope method(runtime->core, runtime->codeContext);
        run.atHoleOne = Game::get_private_hole(self) == 1;
        for (int64_t call = 0; call < kMainloopCalls; ++call) {
            const Clock::time_point start = Clock::now();
            Game::call_private_mainloop(self, nullptr);
            run.mainloopMilliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        run.ballIsANumber = std::isfinite(Game::get_private_xp(self)) &&
                            std::isfinite(Game::get_private_yp(self)) &&
                            std::isfinite(Game::get_private_zp(self));
    });
}

// The screen a run plays on: its size in points, its pixels per point, and the stage's
// anti-aliasing scale (0: the one the shell sets).
struct GameScreen {
    double width, height, scale;
    int32_t antialiasScale;
    int32_t pixelWidth() const { return int32_t(width * scale); }
    int32_t pixelHeight() const { return int32_t(height * scale); }
};

constexpr GameScreen kPhoneScreen{game::kPhoneWidth, game::kPhoneHeight, game::kPhoneScale, 0};
// The frame aim's screen: 1024 x 768 pixels drawn at anti-aliasing scale 4 (at the
// phone's two pixels a point, which the shell keeps from one launch to the next).
constexpr GameScreen kAimScreen{512, 384, 2, 4};

// Sets the stage's anti-aliasing scale, keeping its layout; true once it is in force.
bool holdAntialiasScale(int32_t scale) {
    if (scale == 0) return true;
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->rootMovie) return false;
    coreplayer::DisplayList& list = runtime->player->displayList;
    if (list.getAntialiasScale() == scale) return true;
    list.updateStageMatrix(runtime->rootMovie->frameRect, list.viewContentRect,
                           std::countr_zero(uint32_t(scale)), list.layoutFlags);
    list.recalculateViewLayout();
    return false;
}

GameBenchRun playTheGame(const GameScreen& screen = kPhoneScreen) {
    game::GameRunServices services;
    GameBenchRun run;
    std::shared_ptr<host::RunLoopTimer> holeTimer;
    shellbench::LaunchSteps steps;
    steps.bundle = GAME_BUNDLE_PATH;
    steps.executable = "bench_game_frames";
    steps.width = screen.width;
    steps.height = screen.height;
    steps.scale = screen.scale;
    steps.seconds = double(kGameFrames) / host::CADisplayLink::kRefreshesPerSecond + 10;
    steps.frame = [&](shellbench::TimedStageView& stage, const host::PresentedFrame& presented) {
        game::GameRunServices::settleGameServices();
        if (int64_t(run.frameMilliseconds.size()) >= kGameFrames) return;
        // Frames are counted from the first one drawn at the screen's anti-aliasing scale.
        if (!holdAntialiasScale(screen.antialiasScale)) return;
        run.frameMilliseconds.push_back(stage.sinceTick());
        run.framesAreTheScreens &=
            presented.width == screen.pixelWidth() && presented.height == screen.pixelHeight();
        if (int64_t(run.frameMilliseconds.size()) >= kGameFrames) host::RunLoop::mainRunLoop()->stop();
    };
    steps.launched = [&] {
        if (ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance())
            if (runtime->player && runtime->player->globals())
                game::GameRunServices::registerExtensions(*runtime->player->globals());
        holeTimer = std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + kGameHoleStartSeconds, 0,
                                                         [](auto&) { game::startGameAtHole(1); });
        host::RunLoop::mainRunLoop()->addTimer(holeTimer, host::NSDefaultRunLoopMode);
    };
    steps.finished = [&] {
        holeTimer->invalidate();
        timeMainloop(run);
    };
    shellbench::playShellApplication(steps);
    return run;
}

void GameDisplayedFrameAndMainloop(benchmark::State& state) {
    std::vector<double> frames, mainloops;
    for (auto _ : state) {
        const GameBenchRun run = playTheGame();
        if (int64_t(run.frameMilliseconds.size()) != kGameFrames || !run.framesAreTheScreens ||
            int64_t(run.mainloopMilliseconds.size()) != kMainloopCalls || !run.atHoleOne ||
            !run.ballIsANumber) {
            state.SkipWithError(
                "the game did not present 300 frames of 1136x640 at hole 1 and step its ball");
            return;
        }
        frames.insert(frames.end(), run.frameMilliseconds.begin(), run.frameMilliseconds.end());
        mainloops.insert(mainloops.end(), run.mainloopMilliseconds.begin(), run.mainloopMilliseconds.end());
    }
    const double frame = gameMedian(frames);
    const double mainloop = gameMedian(mainloops);
    state.counters["frame_ms"] = frame;
    state.counters["mainloop_ms"] = mainloop;
    state.counters["mainloop_share"] = frame > 0 ? mainloop / frame : 0;
    state.counters["rest_share"] = frame > 0 ? std::max(0.0, frame - mainloop) / frame : 0;
    state.SetLabel("checked: 300 frames of 1136x640 at hole 1, 300 steps with the ball's position a number");
}
BENCHMARK(GameDisplayedFrameAndMainloop)->Unit(benchmark::kMillisecond)->Iterations(2);

// The frame aim itself: a game frame (its two passes and the render) at 1024 x 768,
// anti-aliasing scale 4, software, on one core; aim under 4 ms.
void GameFrameAt1024x768Antialias4(benchmark::State& state) {
    std::vector<double> frames;
    for (auto _ : state) {
        const GameBenchRun run = playTheGame(kAimScreen);
        if (int64_t(run.frameMilliseconds.size()) != kGameFrames || !run.framesAreTheScreens ||
            !run.atHoleOne || !run.ballIsANumber) {
            state.SkipWithError(
                "the game did not present 300 frames of 1024x768 at hole 1 and step its ball");
            return;
        }
        frames.insert(frames.end(), run.frameMilliseconds.begin(), run.frameMilliseconds.end());
    }
    const double frame = gameMedian(frames);
    state.counters["frame_ms"] = frame;
    state.counters["aim_ms"] = 4;
    state.SetLabel(frame < 4 ? "checked: 300 frames of 1024x768 at anti-aliasing scale 4; under the 4 ms aim"
                             : "checked: 300 frames of 1024x768 at anti-aliasing scale 4; over the 4 ms aim");
}
BENCHMARK(GameFrameAt1024x768Antialias4)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    game::prepareGameRun();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
