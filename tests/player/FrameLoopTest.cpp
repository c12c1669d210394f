// The player's ticks on virtual time, for a player made directly and one made through
// the globals: which ticks play a frame on the frame clock's grid or by a streaming
// sound's position, what a played frame leaves behind (no queued
// action), the renders the skip interval lets through, the performance summary, pausing
// and message delivery; and a writer movie with a four-frame sprite played for 300
// frames, each drawn frame against its SVG picture and two runs against each other.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncIterator.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/MediaComponentManager.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/input/PointerInput.h"
#include "player/script/PlayerEventListeners.h"
#include "tests/base/FakeAsyncPlayer.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/TestPlayer.h"
#include "tests/support/TestTime.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneSvg.h"
#include "tools/swf/SolidShape.h"

using namespace coreplayer;
using playertest::TestPlayer;

namespace {

namespace sw = swfwriter;

// The movie arrives at this time, so that no statistics start at a clock of 0.
constexpr int32_t kLoadTime = 1000;
constexpr uint16_t k20Fps = 20 << 8;  // a frame every 50 ms
constexpr int32_t kStageWidth = 80, kStageHeight = 60;

// A root movie fed whole to a test player whose main display list draws into a memory
// canvas at one pixel per 20 twips; ticks come at virtual times. The player is made
// directly, or by `CoreGlobals::createPlayer` through the test player's factory and
// ended as a platform ends it.
class TickedMovie {
public:
    TickedMovie(const std::vector<uint8_t>& file, CoreGlobals* globals = nullptr)
        : m_directPlayer(std::make_unique<TestPlayer>(clock)), player(*m_directPlayer) {
        if (globals) player.attachGlobals(*globals);
        load(file);
    }
    TickedMovie(const std::vector<uint8_t>& file, CoreGlobals& globals)
        : player(createdPlayer(globals, clock)), m_created(true) {
        load(file);
    }
    ~TickedMovie() {
        player.displayList.setGPUCompositor(nullptr);
        if (!m_created) return;
        player.requestShutdown();
        enterPlayer(player, [] {});
    }

    int32_t now() { return player.getTimer(); }
    void tickAt(int32_t at, bool advance = true) {
        clock.advance(uint64_t(at - now()) * kMillisecond);
        player.doPlay(advance);
    }
    rendertest::Picture frame() const {
        rendertest::Picture picture{kStageWidth, kStageHeight, {}};
        for (int y = 0; y < kStageHeight; ++y)
            for (int x = 0; x < kStageWidth; ++x) picture.pixels.push_back(context.pixel(x, y));
        return picture;
    }
    ScriptThread* spriteTimeline() const {
        SObject* sprite = movie.rootObject ? movie.rootObject->childAtDepth(1) : nullptr;
        return sprite ? sprite->timeline : nullptr;
    }

    Zunder::VirtualClock clock;

private:
    std::unique_ptr<TestPlayer> m_directPlayer;

public:
    TestPlayer& player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    rendertest::MemoryDisplayContext context{kStageWidth, kStageHeight};

private:
    static TestPlayer& createdPlayer(CoreGlobals& globals, Zunder::VirtualClock& clock) {
        globals.playerFactory = TestPlayer::factory(clock);
        return *static_cast<TestPlayer*>(globals.createPlayer(nullptr, nullptr));
    }
    void load(const std::vector<uint8_t>& file) {
        clock.advance(uint64_t(kLoadTime) * kMillisecond);
        player.rootMovie = &movie;
        const Zunder::SRECT movieRect{0, kStageWidth * 20, 0, kStageHeight * 20};
        player.displayList.updateStageMatrix(movieRect, {0, kStageWidth, 0, kStageHeight},
                                             rendertest::kAntialiasShift, DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
    }

    bool m_created = false;
};

sw::Shape rectangle(uint16_t id, sw::Rgba colour, int32_t width, int32_t height) {
    sw::Shape shape = sw::solidShape(id, colour, 40, sw::Rgba{0, 0, 0, 255});
    shape.path.moveTo(0, 0).lineTo(width, 0).lineTo(width, height).lineTo(0, height).lineTo(0, 0);
    return shape;
}

using rendertest::placement;

// A move of the object at `depth` to (x, y) twips.
sw::PlaceObject moveDepth(uint16_t depth, int32_t x, int32_t y) {
    sw::PlaceObject move = placement(0, depth, x, y);
    move.move = true;
    move.characterId.reset();
    return move;
}

// Sprite 10 shows, in its frame k, shape k + 1 at k * (240, 120) twips of the sprite;
// the main timeline places it at depth 1 and a bar at depth 2 that moves every 50
// frames. The main timeline has `mainFrames` frames at 20 frames per second.
sw::MovieDescription spriteMovie(int mainFrames) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameRate = k20Fps;
    movie.frameSize = sw::Rect{0, kStageWidth * 20, 0, kStageHeight * 20};
    sw::Sprite sprite;
    sprite.id = 10;
    for (uint16_t k = 0; k < 4; ++k) {
        sw::Frame frame;
        if (k > 0) frame.tags.push_back(sw::RemoveObject{1, std::nullopt});
        frame.tags.push_back(placement(uint16_t(k + 1), 1, 240 * k, 120 * k));
        sprite.frames.push_back(frame);
    }
    const sw::Rgba colours[] = {
        {220, 30, 30, 255}, {30, 180, 60, 255}, {40, 60, 220, 160}, {240, 200, 0, 255}};
    sw::Frame first;
    first.tags.push_back(sw::BackgroundColor{sw::Rgba{250, 250, 250, 255}});
    for (uint16_t k = 0; k < 4; ++k) first.tags.push_back(rectangle(uint16_t(k + 1), colours[k], 400, 300));
    first.tags.push_back(rectangle(5, sw::Rgba{120, 0, 160, 200}, 300, 900));
    first.tags.push_back(sprite);
    first.tags.push_back(placement(10, 1, 100, 100));
    first.tags.push_back(placement(5, 2, 0, 200));
    movie.frames.push_back(first);
    for (int k = 1; k < mainFrames; ++k) {
        sw::Frame frame;
        if (k % 50 == 0) frame.tags.push_back(moveDepth(2, (k / 50) * 200, 200));
        movie.frames.push_back(frame);
    }
    return movie;
}

std::string framesOf(const TickedMovie& movie) {
    return std::to_string(movie.movie.currentFrame) + ":" +
           std::to_string(movie.spriteTimeline()->currentFrame);
}

}  // namespace

// At 20 frames per second a frame is due every 50 ms from the load; ticks 30 ms apart
// play one at 60, 120, 150, 210, 270 and 300 ms. Each played frame moves the sprite on
// by one of its four frames and the main timeline by one of its three, round again
// after the last; every tick renders.
namespace {

void expectTenTicksOnTheGrid(TickedMovie& movie) {
    ASSERT_TRUE(movie.player.frameClock.movieStarted());
    ASSERT_EQ(movie.player.timerIntervals, std::vector<int32_t>{10000});
    const char* const expected[] = {"0:0", "1:1", "1:1", "2:2", "0:3", "0:3", "1:0", "1:0", "2:1", "0:2"};
    for (int tick = 1; tick <= 10; ++tick) {
        movie.tickAt(kLoadTime + 30 * tick);
        EXPECT_EQ(framesOf(movie), expected[tick - 1]) << "tick at " << 30 * tick << " ms";
    }
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 6);
    EXPECT_EQ(movie.player.frameClock.framesSkipped(), 0);
    EXPECT_EQ(movie.player.viewRenders, 10);
    EXPECT_EQ(movie.player.frameDepth, 0);
}

}  // namespace

TEST(FrameLoop, ATickPlaysAFrameWhenTheGridSaysOneIsDue) {
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    expectTenTicksOnTheGrid(movie);
}

namespace {

std::string logText(const ConfiguredProcess& process, const std::string& name) {
    std::ifstream file(process.container.documents() + "/Logs/" + name, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : "(none)";
}

}  // namespace

// A player made by the platform's factory plays as one made directly. The first player
// reads the configuration files once, the diagnostic logs mms.cfg enables (statistics
// and life events) land in Documents/Logs, and the player's end, the last reference,
// tears the process-wide state down.
TEST(FrameLoop, APlayerMadeThroughTheGlobalsPlaysOnTheGridAndWritesItsLogs) {
    ConfiguredProcess process(withBundleFiles({{"mms.cfg", "EnableFileLogging=5"}}));
    CoreGlobals& globals = process.g.globals;
    {
        TickedMovie movie(sw::writeMovie(spriteMovie(3)), globals);
        EXPECT_EQ(movie.player.globals(), &globals);
        EXPECT_TRUE(globals.playerList->contains(&movie.player));
        EXPECT_TRUE(movie.player.messageQueue);
        expectTenTicksOnTheGrid(movie);
        movie.movie.url = "app:/content/course.swf";
        movie.player.reportPerformance(1);
        movie.player.pause();
        EXPECT_EQ(process.fileManagersMade, 1);
    }
    EXPECT_FALSE(globals.isBuilt());
    EXPECT_EQ(process.fileManagersMade, 1);
    const std::string statistics = logText(process, "playerstats.txt");
    EXPECT_EQ(statistics.substr(0, 33), "ver=10,mode=cpu,vm=2,w=80,h=60,ex") << statistics;
    EXPECT_NE(statistics.find(",frames=6,skips=0,"), std::string::npos) << statistics;
    EXPECT_EQ(logText(process, "playerlifeevents.txt"), "Player paused [course.swf]\r\n");
    EXPECT_EQ(logText(process, "extvideo.txt"), "(none)");
}

TEST(FrameLoop, ATickWithoutTheClockPlaysAFrameWhateverTheGridSays) {
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    movie.tickAt(kLoadTime + 1, false);
    movie.tickAt(kLoadTime + 2, false);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 2);
    EXPECT_EQ(framesOf(movie), "2:2");
}

// A stream three frames ahead of its timeline plays three frames in one tick; the two
// beyond the first count as skipped. The player remembers the timeline whose stream
// decided the tick.
TEST(FrameLoop, AStreamAheadOfItsTimelinePlaysTheFramesItIsAhead) {
    TickedMovie movie(sw::writeMovie(spriteMovie(6)));
    movie.player.scriptedStream = FrameClock::StreamPosition{3, 0, 1764, 3};
    movie.tickAt(kLoadTime + 10);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 3);
    EXPECT_EQ(movie.player.frameClock.framesSkipped(), 2);
    EXPECT_EQ(framesOf(movie), "3:3");
    EXPECT_EQ(movie.player.syncStreamTimeline, &movie.movie);
    movie.player.scriptedStream = FrameClock::StreamPosition{3, 3, 1764, 3};
    movie.tickAt(kLoadTime + 500);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 3) << "a stream level with its timeline plays nothing";
    movie.player.scriptedStream.reset();
    movie.tickAt(kLoadTime + 600);
    EXPECT_EQ(movie.player.syncStreamTimeline, nullptr) << "the timer decided";
}

// With a skip interval of 50 ms and render slices 30 ms apart, every other render is
// skipped and counted.
TEST(FrameLoop, RendersCloserThanTheSkipIntervalAreSkippedAndCounted) {
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    movie.player.lastRenderTime = kLoadTime;
    movie.player.renderSkipInterval = 50;
    const int32_t before = movie.player.frameClock.framesSkipped();
    std::vector<int> rendered;
    for (int slice = 1; slice <= 6; ++slice) {
        movie.clock.advance(30 * kMillisecond);
        const int renders = movie.player.viewRenders;
        movie.player.renderFrame();
        rendered.push_back(movie.player.viewRenders - renders);
    }
    EXPECT_EQ(rendered, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(movie.player.frameClock.framesSkipped() - before, 3);
}

// Queued legacy actions are emptied in every played frame: for old content by the
// frame advance, so the first frame also finds the actions the load queued; for content
// of version 6 or later by the frame work as well, before the frame advance.
TEST(FrameLoop, NoQueuedActionOutlivesAPlayedFrame) {
    using namespace movietest;
    struct Case {
        int version;
        std::vector<int32_t> queuedInFrame;
    };
    for (const Case& c : {Case{5, {2, 1, 1, 1}}, Case{10, {1, 1, 1, 1}}}) {
        MovieOptions options;
        options.version = c.version;
        options.frameRate = k20Fps;
        options.frameCount = 3;
        const Bytes doAction = tag(12, bytes({0x00}));
        const Bytes file =
            movieFile(concat({doAction, tag(1), doAction, tag(1), doAction, tag(1), tag(0)}), options);
        TickedMovie movie(file);
        TestPlayer& player = movie.player;
        std::vector<int32_t> queuedInFrame;
        player.onFrame = [&] { queuedInFrame.push_back(player.frameActionList->count()); };
        for (int tick = 1; tick <= 4; ++tick) {
            movie.tickAt(kLoadTime + 50 * tick);
            for (ActionList* list : {player.initActionList, player.constructList, player.frameActionList,
                                     player.priorityActionList})
                EXPECT_EQ(list->count(), 0) << "version " << c.version << " tick " << tick;
        }
        EXPECT_EQ(queuedInFrame, c.queuedInFrame) << "version " << c.version;
    }
}

// The average frame rate is the frames played over the time since the first statistics
// sample, rounded to two decimals.
TEST(FrameLoop, ThePerformanceSummaryRoundsTheAverageRateToTwoDecimals) {
    struct Case {
        int frames;
        int32_t milliseconds;
        const char* averageRate;
    };
    for (const Case& c : {Case{30, 1000, "avgfps=30.000000,"}, Case{2, 3000, "avgfps=0.670000,"},
                          Case{3, 7000, "avgfps=0.430000,"}}) {
        CoreGlobals globals;
        globals.init();
        globals.enableFileLogging = 1;
        {
            TickedMovie movie(sw::writeMovie(spriteMovie(3)), &globals);
            movie.tickAt(kLoadTime + 1, false);
            for (int frame = 2; frame <= c.frames; ++frame)
                movie.tickAt(kLoadTime + 1 + c.milliseconds * (frame - 1) / (c.frames - 1), false);
            movie.player.reportPerformance(1);
            ASSERT_EQ(movie.player.diagnosticLines.size(), 1u);
            const auto& [index, line] = movie.player.diagnosticLines[0];
            EXPECT_EQ(index, CorePlayer::kStatisticsLog);
            EXPECT_NE(line.find(c.averageRate), std::string::npos) << line;
            const std::string head = "ver=10,mode=cpu,vm=2,w=80,h=60,expfps=20.000000,";
            EXPECT_EQ(line.substr(0, head.size()), head);
            EXPECT_NE(line.find(",time=" + std::to_string(c.milliseconds) +
                                ",frames=" + std::to_string(c.frames) + ",skips=0,"),
                      std::string::npos)
                << line;
            EXPECT_EQ(line.substr(line.size() - 3), "\"\r\n");
        }
        globals.shutdown();
    }
}

// Renders of 200 ms against frames 600 ms apart and 10 ms of script: eight frames that
// render four times (8 x 10 + 4 x 200 = 880 ms) are the fewest whose frame time with
// one render fewer would still reach the 100 ms floor; that saves more than two frame
// times, so renders are spaced 880 / 4 ms apart. Falling two frames behind returns to
// rendering every frame; with tuning off the player never skips.
TEST(FrameLoop, RenderTuningSpacesRendersWhileFewerStillMeetTheTargetAndRestsWhenBehind) {
    for (bool enabled : {true, false}) {
        CoreGlobals globals;
        globals.init();
        globals.adaptRateEnable = enabled;
        {
            TickedMovie movie(sw::writeMovie(spriteMovie(6)), &globals);
            TestPlayer& player = movie.player;
            ASSERT_TRUE(player.rendersEveryFrame());
            player.renderTimeAverage.addSample(200);
            player.scriptTimeAverage.addSample(10);
            movie.tickAt(kLoadTime + 600, false);
            EXPECT_EQ(player.renderSkipInterval, enabled ? 220 : 0);
            EXPECT_EQ(player.renderDivisor, enabled ? 4 : 8);
            player.scriptedStream =
                FrameClock::StreamPosition{movie.movie.currentFrame + 2, movie.movie.currentFrame, 1764, 3};
            movie.tickAt(kLoadTime + 700);
            EXPECT_TRUE(player.rendersEveryFrame());
        }
        globals.shutdown();
    }
}

// In the automatic quality modes the quality follows the share of slow or fast frames
// over the player's life, from the fifth counted frame on: a frame that takes longer
// than the 50 ms interval is slow, one under 13 ms fast.
TEST(FrameLoop, TheAutomaticQualityDropsAfterSlowFramesAndRisesAfterFastOnes) {
    struct Case {
        int32_t quality;
        uint64_t frameMillis;
        std::vector<int32_t> qualityAfterEachFrame;
    };
    for (const Case& c :
         {Case{2, 60, {2, 2, 2, 2, 0, 0}}, Case{0, 0, {0, 0, 0, 0, 1, 1}}, Case{2, 30, {2, 2, 2, 2, 2, 2}}}) {
        TickedMovie movie(sw::writeMovie(spriteMovie(3)));
        movie.player.autoQuality = true;
        movie.player.qualityLevel = c.quality;
        movie.player.onFrame = [&] { movie.clock.advance(c.frameMillis * kMillisecond); };
        std::vector<int32_t> qualities;
        for (int frame = 1; frame <= 6; ++frame) {
            movie.tickAt(movie.now() + 1, false);
            qualities.push_back(movie.player.qualityLevel);
        }
        EXPECT_EQ(qualities, c.qualityAfterEachFrame) << c.quality << " " << c.frameMillis;
    }
}

// A limit hit inside a frame ends that frame's advance; the next tick stops the player,
// which sends the platform quit once, and no tick after it plays a frame. The stop's
// reset starts the frame counts again.
TEST(FrameLoop, APlayerStoppedByAResourceLimitSendsQuitOnceAndPlaysNoFurtherFrame) {
    TickedMovie movie(sw::writeMovie(spriteMovie(6)));
    TestPlayer& player = movie.player;
    int framesRun = 0;
    player.onFrame = [&] {
        if (++framesRun == 2) player.signalResourceLimitHit();
    };
    for (int tick = 1; tick <= 6; ++tick) movie.tickAt(kLoadTime + 50 * tick);
    EXPECT_EQ(framesRun, 2);
    EXPECT_EQ(player.frameClock.framesPlayed(), 0);
    EXPECT_TRUE(player.quitSent);
    EXPECT_EQ(player.commands, (std::vector<TestPlayer::Command>{{"FSCommand:quit", ""}}));
    EXPECT_EQ(player.frameDepth, 0);
}

// A closed player's root movie is emptied but stays: a tick that still comes, or a tick
// without the clock, must not play or render it. The close's end of playback started
// the frame counts again.
TEST(FrameLoop, ATickAfterCloseDoesNothing) {
    for (bool advance : {true, false}) {
        TickedMovie movie(sw::writeMovie(spriteMovie(6)));
        TestPlayer& player = movie.player;
        movie.tickAt(kLoadTime + 50);
        ASSERT_EQ(player.frameClock.framesPlayed(), 1);
        player.close();
        const int renders = player.viewRenders;
        int framesRun = 0;
        player.onFrame = [&] { ++framesRun; };
        movie.tickAt(kLoadTime + 100, advance);
        movie.tickAt(kLoadTime + 150, advance);
        EXPECT_EQ(player.frameClock.framesPlayed(), 0) << advance;
        EXPECT_EQ(framesRun, 0) << advance;
        EXPECT_EQ(player.viewRenders, renders) << advance;
        EXPECT_EQ(player.frameDepth, 0) << advance;
    }
}

// A modal period holds the movie: its ticks end before the frame work.
TEST(FrameLoop, AModalPeriodPlaysNoFrame) {
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    movie.player.beginModal();
    movie.tickAt(kLoadTime + 100);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 0);
    movie.player.endModal();
    movie.tickAt(kLoadTime + 200);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 1);
}

// A debugger runtime's player plays no frame while the debugger holds it, whatever the
// clock says, and picks up on the grid once let go; a release of a player that is not
// held only withdraws the stop it asked for. Without debugger support no debugger is
// made.
TEST(FrameLoop, AHeldPlayerPlaysNoFrameUntilItIsLetGo) {
    {
        TickedMovie plain(sw::writeMovie(spriteMovie(3)));
        EXPECT_FALSE(plain.player.canDebug());
        EXPECT_EQ(plain.player.debuggerFront(), nullptr);
    }
    CoreGlobals globals;
    globals.init();
    globals.isDebugger = true;
    TickedMovie movie(sw::writeMovie(spriteMovie(3)), &globals);
    CorePlayerDebugger* front = movie.player.debuggerFront();
    ASSERT_NE(front, nullptr);
    movie.player.requestDebuggerStop();
    EXPECT_TRUE(front->debuggerStopPending());
    movie.player.releaseDebuggerHold(0);
    EXPECT_FALSE(front->debuggerStopPending());
    EXPECT_FALSE(movie.player.scriptsSuspended);

    movie.tickAt(kLoadTime + 60);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 1);
    front->setDebuggerHeld(true);
    for (int tick = 2; tick <= 5; ++tick) movie.tickAt(kLoadTime + 60 * tick);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 1) << "held: no frame work";
    front->setDebuggerHeld(false);
    movie.tickAt(kLoadTime + 360);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 2);
}

// Counts the frame work it hears and the frames played by then.
class FrameWorkListener final : public PlayerEventListener {
public:
    explicit FrameWorkListener(const TickedMovie& movie) : m_movie(movie) {}
    void onPlayerEvent(CorePlayer&, int32_t) override {}
    void onFrame(CorePlayer&) override {
        ++heard;
        framesWhenHeard = m_movie.player.frameClock.framesPlayed();
    }
    int heard = 0;
    int framesWhenHeard = -1;

private:
    const TickedMovie& m_movie;
};

// Counts its polls as a listener counts the frame work.
class PolledComponent final : public MediaComponent {
public:
    explicit PolledComponent(const TickedMovie& movie) : polls(movie), m_player(movie.player) {}
    void poll() override { polls.onFrame(m_player); }
    FrameWorkListener polls;

private:
    CorePlayer& m_player;
};

// Each step: what it does (a tick at a time after the load, or one inside a pause or a
// modal period), then how many times the listeners have heard the frame work, the
// frames played when they last heard it and the frames played after the tick. The
// listeners hear every tick's frame work, before the frame it makes due and on ticks
// that play none, but not a tick that a pause or a modal period ends early. (The end
// of either starts the frame timer again, so the next tick plays a frame.) The media
// components, like the devices and connections polled beside them, are polled on the
// same ticks.
TEST(FrameLoop, FrameListenersHearEveryTicksFrameWorkDueOrNot) {
    TickedMovie movie(sw::writeMovie(spriteMovie(6)));
    FrameWorkListener first(movie), second(movie);
    movie.player.playerEventListeners.add(&first);
    movie.player.playerEventListeners.add(&second);
    PolledComponent component(movie);
    movie.player.mediaComponents.add(&component);
    enum Step { kTick, kPausedTick, kModalTick };
    struct Case {
        Step step;
        int32_t at;
        int heard;
        int framesWhenHeard;
        int framesPlayed;
    };
    for (const Case& c : {Case{kTick, 10, 1, 0, 0}, Case{kTick, 30, 2, 0, 0}, Case{kTick, 55, 3, 0, 1},
                          Case{kTick, 60, 4, 1, 1}, Case{kPausedTick, 70, 4, 1, 1},
                          Case{kModalTick, 80, 4, 1, 1}, Case{kTick, 90, 5, 1, 2}}) {
        if (c.step == kPausedTick) movie.player.pause();
        if (c.step == kModalTick) movie.player.beginModal();
        movie.tickAt(kLoadTime + c.at);
        if (c.step == kPausedTick) movie.player.resume();
        if (c.step == kModalTick) movie.player.endModal();
        EXPECT_EQ(first.heard, c.heard) << c.at;
        EXPECT_EQ(second.heard, c.heard) << c.at;
        EXPECT_EQ(first.framesWhenHeard, c.framesWhenHeard) << c.at;
        EXPECT_EQ(component.polls.heard, c.heard) << c.at;
        EXPECT_EQ(component.polls.framesWhenHeard, c.framesWhenHeard) << c.at;
        EXPECT_EQ(movie.player.frameClock.framesPlayed(), c.framesPlayed) << c.at;
    }
    movie.player.mediaComponents.remove(&component);
}

// A click remembered on a live object is forgotten by the first tick 501 ms or more
// after it, whether or not the pointer moves.
TEST(FrameLoop, ATickForgetsAClickOnceItsDoubleClickTimeIsUp) {
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    SObject* sprite = movie.movie.rootObject->childAtDepth(1);
    ASSERT_NE(sprite, nullptr);
    PointerInput& state = movie.player.pointerInputState();
    const int32_t clickedAt = kLoadTime + 10;
    struct Case {
        int32_t tickAfterClick;
        bool remembered;
    };
    for (const Case& c : {Case{100, true}, Case{500, true}, Case{501, false}}) {
        state.hoverObjectRef = sprite;
        state.hoverObjectTime = clickedAt;
        movie.tickAt(clickedAt + c.tickAfterClick);
        EXPECT_EQ(state.remembersClick(), c.remembered) << c.tickAfterClick;
        EXPECT_EQ(state.hoverObjectRef.get() == sprite, c.remembered) << c.tickAfterClick;
    }
}

// Pausing stops the timer and writes its line each time; a paused player plays nothing.
// Resuming once starts the timer again and writes one line.
TEST(FrameLoop, TwoPausesLogTwiceAndAPausedPlayerPlaysNothing) {
    Zunder::RecordedLifeEvents log;
    TickedMovie movie(sw::writeMovie(spriteMovie(3)));
    movie.movie.url = "app:/content/course.swf";
    movie.player.pause();
    movie.player.pause();
    EXPECT_FALSE(movie.player.timerRunning);
    for (int tick = 1; tick <= 3; ++tick) movie.tickAt(kLoadTime + 100 * tick);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 0);
    EXPECT_EQ(movie.player.viewRenders, 0);
    movie.player.resume();
    movie.player.resume();
    EXPECT_TRUE(movie.player.timerRunning);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Player paused [course.swf]\r\n", "Player paused [course.swf]\r\n",
                                        "Player resumed [course.swf]\r\n"}));
    movie.tickAt(kLoadTime + 400);
    EXPECT_EQ(movie.player.frameClock.framesPlayed(), 1) << "a resumed player plays at once";
    movie.player.throttle();
    EXPECT_EQ(movie.player.timerIntervals.back(), FrameClock::kThrottledTimerPeriod);
}

namespace {

class TimedMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    TimedMessage(std::vector<int>& handled, int tag, Zunder::VirtualClock& clock)
        : m_handled(handled), m_tag(tag), m_clock(clock) {}
    void handle(Zunder::NetworkASync*) override {
        m_handled.push_back(m_tag);
        m_clock.advance(10 * kMillisecond);
    }

private:
    std::vector<int>& m_handled;
    int m_tag;
    Zunder::VirtualClock& m_clock;
};

}  // namespace

// At 20 frames per second a tick may spend 16 ms on messages: of messages that take
// 10 ms each it delivers two, and a paused player's tick delivers none.
TEST(FrameLoop, ATickDeliversQueuedMessagesWithinAThirdOfTheFrameInterval) {
    CoreGlobals globals;
    globals.init();
    globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
    std::vector<int> handled;
    {
        TickedMovie movie(sw::writeMovie(spriteMovie(3)), &globals);
        auto* operation = new Zunder::NetworkASync(*globals.asyncManager, &movie.player.asyncMessageOwner);
        for (int tag = 1; tag <= 5; ++tag)
            operation->postMessage(new TimedMessage(handled, tag, movie.clock),
                                   &movie.player.asyncMessageOwner);
        EXPECT_EQ(movie.player.mainThreadWakes, 1);
        movie.tickAt(kLoadTime + 50);
        EXPECT_EQ(handled, (std::vector<int>{1, 2}));
        movie.player.pause();
        movie.tickAt(movie.now() + 50);
        EXPECT_EQ(handled, (std::vector<int>{1, 2}));
        movie.player.resume();
        movie.tickAt(movie.now() + 50);
        EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4}));
        operation->cancel();
        globals.asyncManager->removeFinished(nullptr);
    }
    globals.asyncManager.reset();
    globals.shutdown();
}

namespace {

// Sets its flag when it is deleted.
class NotedMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit NotedMessage(bool& deleted) : m_deleted(deleted) {}
    ~NotedMessage() override { m_deleted = true; }
    void handle(Zunder::NetworkASync*) override { ADD_FAILURE() << "a closed player handles no message"; }

private:
    bool& m_deleted;
};

}  // namespace

// Closing stops the frame timer, leaves the player list, shuts the player's operations
// down with their queued messages, unloads the levels and empties the action lists; a
// message posted afterwards is deleted unhandled, and no tick delivers one.
TEST(FrameLoop, ClosingStopsTheTimerPurgesTheMessagesAndUnloadsTheLevels) {
    ConfiguredProcess process({});
    TickedMovie movie(sw::writeMovie(spriteMovie(3)), process.g.globals);
    TestPlayer& player = movie.player;
    movie.tickAt(kLoadTime + 50);
    ASSERT_TRUE(player.timerRunning);
    std::vector<int> handled;
    auto* operation = new Zunder::NetworkASync(*process.g.globals.asyncManager, &player.asyncMessageOwner);
    operation->postMessage(new TimedMessage(handled, 1, movie.clock), &player.asyncMessageOwner);
    ScriptPlayer* level = player.getOrCreateLevel(player.displayList, 1, false, false);
    ASSERT_TRUE(level);
    player.queueActions(movie.spriteTimeline(), 0, 1, 0);
    ASSERT_EQ(player.frameActionList->count(), 1);

    enterPlayer(player, [&] { player.close(); });
    EXPECT_TRUE(player.closing);
    EXPECT_FALSE(player.timerRunning);
    EXPECT_FALSE(process.g.globals.playerList->contains(&player));
    EXPECT_FALSE(player.messageQueue);
    EXPECT_EQ(player.findLevel(1), nullptr);
    EXPECT_EQ(player.rootMovie->nextLevel, nullptr);
    EXPECT_EQ(player.frameActionList->count(), 0);
    bool deleted = false;
    player.postAsyncMessage(new NotedMessage(deleted));
    EXPECT_TRUE(deleted);
    movie.tickAt(kLoadTime + 200);
    EXPECT_TRUE(handled.empty());
}

// A worker's thread sweeps the process's registry while it tears its own player down,
// asking every other player whether it is closing; the main player may be closing then.
TEST(FrameLoop, AnotherThreadsSweepOfTheRegistryMayAskAClosingPlayerWhetherItCloses) {
    ConfiguredProcess process({});
    TickedMovie movie(sw::writeMovie(spriteMovie(3)), process.g.globals);
    TestPlayer& player = movie.player;
    Zunder::ASyncManager& registry = *process.g.globals.asyncManager;
    new Zunder::NetworkASync(registry, &player.asyncMessageOwner);
    Zunder::FakeAsyncPlayer otherPlayer(registry);
    std::atomic<bool> closed{false};
    std::thread sweeper([&] {
        while (!closed.load()) registry.removeFinished(&otherPlayer);
    });
    enterPlayer(player, [&] { player.close(); });
    closed = true;
    sweeper.join();
    EXPECT_TRUE(player.closing);
}

namespace {

// Plays the 301-frame sprite movie for 300 ticks, one frame interval apart, and gives
// each drawn frame to `look`.
template <class Look>
void playThreeHundredFrames(Look look) {
    TickedMovie movie(sw::writeMovie(spriteMovie(301)));
    for (int frame = 1; frame <= 300; ++frame) {
        movie.tickAt(kLoadTime + 50 * frame);
        ASSERT_EQ(movie.player.frameClock.framesPlayed(), frame);
        ASSERT_FALSE(movie.player.resourceLimitHit);
        look(frame, movie);
    }
}

}  // namespace

// Each played frame shows the main timeline's frame with the sprite at its own frame;
// the SVG pictures repeat, so each distinct picture is rendered once.
TEST(FrameLoop, ThreeHundredFramesOfASpriteMovieMatchTheirSvgPictures) {
    const std::vector<std::string> svgs = sw::frameSvgs(spriteMovie(301));
    std::map<std::string, rendertest::Picture> pictures;
    playThreeHundredFrames([&](int frame, TickedMovie& movie) {
        const std::string& svg = svgs[size_t(frame)];
        const std::string name = "FrameLoop-sprite-frame-" + std::to_string(frame + 1);
        auto known = pictures.find(svg);
        if (known == pictures.end()) {
            known = pictures.emplace(svg, rendertest::renderSvg(svg, name)).first;
            rendertest::writePng(movie.frame(), std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
        }
        ASSERT_FALSE(known->second.pixels.empty()) << name;
        rendertest::expectWithinSamplingBound(movie.frame(), known->second, name);
        ASSERT_EQ(movie.spriteTimeline()->currentFrame, frame % 4) << name;
    });
    EXPECT_GE(pictures.size(), 4u * 6);
}

TEST(FrameLoop, TwoRunsOfTheSpriteMovieDrawTheSameBytes) {
    std::vector<std::vector<uint8_t>> first, second;
    playThreeHundredFrames([&](int, TickedMovie& movie) { first.push_back(movie.context.canvas.memory); });
    playThreeHundredFrames([&](int, TickedMovie& movie) { second.push_back(movie.context.canvas.memory); });
    ASSERT_EQ(first.size(), 300u);
    for (size_t frame = 0; frame < first.size(); ++frame)
        ASSERT_EQ(first[frame], second[frame]) << "frame " << frame + 1;
}

// Two players alive at once, one stage each, drawing in turn, on their own or sharing
// the process's globals as workers do: each draws the bytes a player alone draws, and
// ending the first leaves the second drawing. They share no render state, so neither's
// frames depend on the other's.
TEST(FrameLoop, TwoPlayersAliveTogetherDrawInTurnWhatEachDrawsAlone) {
    std::vector<std::vector<uint8_t>> alone;
    playThreeHundredFrames([&](int frame, TickedMovie& movie) {
        if (frame <= 40) alone.push_back(movie.context.canvas.memory);
    });
    ASSERT_EQ(alone.size(), 40u);
    const std::vector<uint8_t> file = sw::writeMovie(spriteMovie(301));
    for (const bool sharedGlobals : {false, true}) {
        CoreGlobals globals;
        if (sharedGlobals) globals.init();
        CoreGlobals* const attached = sharedGlobals ? &globals : nullptr;
        auto first = std::make_unique<TickedMovie>(file, attached);
        TickedMovie second(file, attached);
        for (int frame = 1; frame <= 40; ++frame) {
            if (first) {
                first->tickAt(kLoadTime + 50 * frame);
                ASSERT_EQ(first->context.canvas.memory, alone[size_t(frame - 1)])
                    << "first, frame " << frame << ", shared globals " << sharedGlobals;
            }
            second.tickAt(kLoadTime + 50 * frame);
            ASSERT_EQ(second.context.canvas.memory, alone[size_t(frame - 1)])
                << "second, frame " << frame << ", shared globals " << sharedGlobals;
            if (frame == 20) first.reset();
        }
        EXPECT_EQ(second.player.frameClock.framesPlayed(), 40) << sharedGlobals;
        EXPECT_EQ(second.player.viewRenders, 40) << sharedGlobals;
    }
}

TEST(RunningAverage, TheFirstSampleFillsEverySlotAndSamplesAboveTheCapAreLeftOut) {
    struct Case {
        std::vector<int32_t> samples;
        int32_t average;
    };
    for (const Case& c : {Case{{}, 0}, Case{{40}, 40}, Case{{40, 80}, 45}, Case{{40, 30001, -5}, 40},
                          Case{{8, 16, 16, 16, 16, 16, 16, 16, 16}, 16}}) {
        RunningAverage average;
        for (int32_t sample : c.samples) average.addSample(sample);
        EXPECT_EQ(average.average(), c.average) << c.samples.size();
    }
}

// The glyph engine is made once per process with the root movie's version; each frame
// advance stamps it with the clock and its caches lose entries unused for 30 seconds.
// The globals' shutdown deletes it.
TEST(FrameLoop, FrameAdvancesAgeTheGlyphEngineCaches) {
    CoreGlobals globals;
    globals.init();
    {
        TickedMovie movie(sw::writeMovie(spriteMovie(3)), &globals);
        EXPECT_FALSE(movie.player.hasMaravex());
        textclassic::MaravexEngine* engine = movie.player.getMaravex();
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(movie.player.hasMaravex());
        EXPECT_EQ(movie.player.getMaravex(), engine);
        EXPECT_EQ(engine->swfVersion, 10u);
        ASSERT_NE(engine->resetImplicitGlyphCache(), nullptr);
        auto cacheGlyph = [&](uint32_t code, uint32_t stamp) {
            uint32_t key[3] = {1, code, 0};
            auto found =
                textclassic::GlyphCache::lookup(&engine->context, engine->implicitGlyphs, key, true, stamp);
            auto* glyph =
                static_cast<textclassic::ImplicitGlyph*>(textclassic::Maravex::allocateRecord(80, true));
            glyph->totalSize = 80;
            ASSERT_EQ(textclassic::GlyphCache::insert(&engine->context, engine->implicitGlyphs,
                                                      found.insertionLink, key, glyph, stamp),
                      0);
        };
        cacheGlyph('a', uint32_t(movie.now()));
        movie.tickAt(kLoadTime + 50);
        EXPECT_EQ(engine->stamp, uint32_t(kLoadTime + 50));
        cacheGlyph('b', engine->stamp + 10000);
        EXPECT_EQ(engine->implicitGlyphs->count, 2u);
        movie.tickAt(kLoadTime + 30050);
        EXPECT_EQ(engine->implicitGlyphs->count, 1u);  // 'a' was last used 30 s ago
        movie.tickAt(kLoadTime + 40100);
        EXPECT_EQ(engine->implicitGlyphs->count, 0u);
    }
    EXPECT_NE(globals.maravex.load(), nullptr);  // the engine outlives the player
    // Threads that ask at once share one engine.
    globals.deleteMaravex();
    {
        TickedMovie movie(sw::writeMovie(spriteMovie(3)), &globals);
        std::atomic<textclassic::MaravexEngine*> seen[2] = {nullptr, nullptr};
        std::thread first([&] { seen[0] = movie.player.getMaravex(); });
        std::thread second([&] { seen[1] = movie.player.getMaravex(); });
        first.join();
        second.join();
        EXPECT_NE(seen[0].load(), nullptr);
        EXPECT_EQ(seen[0].load(), seen[1].load());
        EXPECT_EQ(globals.maravex.load(), seen[0].load());
    }
    globals.shutdown();
    EXPECT_EQ(globals.maravex.load(), nullptr);
}
