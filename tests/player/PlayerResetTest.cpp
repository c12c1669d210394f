// The player's reset and its steps on virtual time: the end of playback (the frame
// timer, the performance summary of the statistics log, the counters that start again)
// and the root timeline's step that the debugger's player-control requests use.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/containers/SharedDataBuffer.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/globals/CoreGlobals.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/TestPlayer.h"
#include "tests/support/TestTime.h"

using namespace coreplayer;
using playertest::TestPlayer;

namespace {

constexpr int32_t kLoadTime = 1000;
constexpr uint16_t k20Fps = 20 << 8;

// Five empty frames at 20 frames a second on a 550 x 400 stage.
movietest::Bytes fiveFrames() {
    using namespace movietest;
    MovieOptions options;
    options.frameRate = k20Fps;
    options.frameCount = 5;
    Bytes frames;
    for (int frame = 0; frame < 5; ++frame) frames = concat({frames, tag(1)});
    return movieFile(concat({frames, tag(0)}), options);
}

// A test player with process-wide state whose file-logging mask the test chooses, and a
// root movie that arrives whole at kLoadTime, and so starts.
class ResetWorld {
public:
    explicit ResetWorld(uint32_t fileLogging = 0) {
        globals.init();
        globals.enableFileLogging = fileLogging;
        player = std::make_unique<TestPlayer>(clock);
        player->attachGlobals(globals);
    }
    ~ResetWorld() {
        player.reset();
        globals.shutdown();
    }
    ScriptPlayer& loadRoot() {
        clock.advance(uint64_t(kLoadTime) * kMillisecond);
        ScriptPlayer& movie = *ScriptPlayer::create(player.get());
        player->rootMovie = &movie;
        movie.url = "app:/course.swf";
        const movietest::Bytes file = fiveFrames();
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        return movie;
    }
    void tickAt(int32_t at) {
        clock.advance(uint64_t(at - player->getTimer()) * kMillisecond);
        player->doPlay(true);
    }
    std::vector<std::string> summaryLines() const {
        std::vector<std::string> lines;
        for (const TestPlayer::DiagnosticLine& line : player->diagnosticLines)
            if (line.index == CorePlayer::kStatisticsLog) lines.push_back(line.text);
        return lines;
    }

    Zunder::VirtualClock clock;
    CoreGlobals globals;
    std::unique_ptr<TestPlayer> player;
};

class PlayerReset : public Zunder::HeapTest {};

uint8_t kCode[1] = {0x00};

Zunder::SharedDataPosition code() {
    static const struct Holder {
        Zunder::SharedDataBuffer* buffer = Zunder::SharedDataBuffer::create(kCode, 1, false, nullptr);
        ~Holder() { buffer->release(); }
    } holder;
    return {holder.buffer, 0};
}

}  // namespace

// Before the root movie started, the end of playback only zeroes the counters: no
// summary although the log is enabled, and a frame timer that runs keeps running.
TEST_F(PlayerReset, StoppingBeforeTheRootMovieStartedOnlyZeroesTheCounters) {
    ResetWorld world(1);
    TestPlayer* player = world.player.get();
    ASSERT_TRUE(player->startFrameTimer());
    player->statsStartTime = 400;
    player->totalRenderMs = 30;
    player->totalScriptMs = 20;
    player->peakHeapBytes = 4096;
    player->stopPlayback();
    EXPECT_TRUE(world.summaryLines().empty());
    EXPECT_TRUE(player->timerRunning);
    EXPECT_TRUE(player->frameClock.platformTimerRunning());
    EXPECT_EQ(player->statsStartTime, 0);
    EXPECT_EQ(player->totalRenderMs, 0);
    EXPECT_EQ(player->totalScriptMs, 0);
    EXPECT_EQ(player->peakHeapBytes, 0u);
}

// A reset of a started movie writes exactly one summary line when bit 0 of the
// file-logging mask is set and none when it is clear, stops the frame timer, ends the
// playing state and starts the counters again; a second reset finds nothing playing
// and writes nothing.
TEST_F(PlayerReset, AResetWritesOneSummaryLineOnlyWithTheStatisticsBit) {
    struct Case {
        uint32_t mask;
        size_t lines;
    };
    for (const Case& c : {Case{1, 1}, Case{5, 1}, Case{4, 0}, Case{0, 0}}) {
        ResetWorld world(c.mask);
        TestPlayer* player = world.player.get();
        world.loadRoot();
        ASSERT_TRUE(player->frameClock.movieStarted());
        ASSERT_TRUE(player->timerRunning);
        for (int tick = 1; tick <= 3; ++tick) world.tickAt(kLoadTime + 50 * tick);
        ASSERT_GT(player->frameClock.framesPlayed(), 0);
        player->unloadLevel(0);
        EXPECT_EQ(world.summaryLines().size(), c.lines) << "mask " << c.mask;
        EXPECT_FALSE(player->frameClock.movieStarted()) << "mask " << c.mask;
        EXPECT_FALSE(player->timerRunning) << "mask " << c.mask;
        EXPECT_EQ(player->frameClock.framesPlayed(), 0) << "mask " << c.mask;
        EXPECT_EQ(player->statsStartTime, 0) << "mask " << c.mask;
        player->unloadLevel(0);
        EXPECT_EQ(world.summaryLines().size(), c.lines) << "mask " << c.mask << ": the second reset";
    }
}

// The line's fields in their order, the URL quoted, then a carriage return and a line
// feed: three frames played 100 ms after the first statistics sample.
TEST_F(PlayerReset, TheResetsSummaryLineHasTheSummaryFormat) {
    ResetWorld world(1);
    world.loadRoot();
    for (int tick = 1; tick <= 3; ++tick) world.tickAt(kLoadTime + 50 * tick);
    world.player->unloadLevel(0);
    const std::vector<std::string> lines = world.summaryLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    const std::string head = "ver=10,mode=cpu,vm=2,w=550,h=400,expfps=20.000000,avgfps=";
    EXPECT_EQ(line.substr(0, head.size()), head) << line;
    EXPECT_NE(line.find(",frames=3,skips=0,heap="), std::string::npos) << line;
    EXPECT_NE(line.find(",script="), std::string::npos) << line;
    const std::string tail = ",url=\"app:/course.swf\"\r\n";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
}

// A new root movie after the reset starts the clock and the frame timer again.
TEST_F(PlayerReset, ANewRootMovieAfterTheResetStartsTheClockAgain) {
    ResetWorld world;
    TestPlayer* player = world.player.get();
    world.loadRoot();
    player->unloadLevel(0);
    ASSERT_FALSE(player->timerRunning);
    world.loadRoot();
    EXPECT_TRUE(player->frameClock.movieStarted());
    EXPECT_TRUE(player->timerRunning);
}

// Outside script the step empties the queued actions; from inside script (a call in
// progress) it only moves the timeline: the record queued before it is still first in
// the frame list. A step to a negative frame seeks frame 0.
TEST_F(PlayerReset, TheRootFrameStepRunsTheQueuesOnlyOutsideScript) {
    struct Case {
        const char* what;
        uint16_t scriptDepth;
        int32_t frame, landed;
        bool queueKept;
    };
    const Case cases[] = {
        {"outside script", 0, 3, 3, false},
        {"inside script", 1, 2, 2, true},
        {"back past frame 0", 0, -1, 0, false},
    };
    for (const Case& c : cases) {
        ResetWorld world;
        TestPlayer* player = world.player.get();
        ScriptPlayer& root = world.loadRoot();
        player->frameActionList->queueActions(player, code(), 0, &root, -1, nullptr, nullptr, 1, 0);
        ActionRecord* queuedBefore = player->frameActionList->head;
        ASSERT_NE(queuedBefore, nullptr);
        player->scriptDepth = c.scriptDepth;
        player->gotoRootFrame(c.frame);
        player->scriptDepth = 0;
        EXPECT_EQ(root.currentFrame, c.landed) << c.what;
        EXPECT_FALSE(root.isPlaying()) << c.what;
        if (c.queueKept)
            EXPECT_EQ(player->frameActionList->head.get(), queuedBefore) << c.what;
        else
            EXPECT_EQ(player->frameActionList->count(), 0) << c.what;
    }
}

// The reset lets go of both tracked buttons; the records keep their state and the
// placement they remember.
TEST_F(PlayerReset, AResetClearsOnlyTheButtonsOfBothTrackedButtonRecords) {
    ResetWorld world;
    TestPlayer* player = world.player.get();
    ScriptPlayer& root = world.loadRoot();
    ASSERT_TRUE(root.rootObject);
    DisplayList& list = player->displayList;
    list.setPrimaryTrackedButton(root.rootObject);
    list.setSecondaryTrackedButton(root.rootObject);
    list.trackedButtons[0].state = kButtonDown;
    list.trackedButtons[1].depth = 7;
    EXPECT_EQ(list.trackedButtons[0].button.get(), root.rootObject.get());
    EXPECT_EQ(list.trackedButtons[1].button.get(), root.rootObject.get());
    player->unloadLevel(0);
    EXPECT_EQ(list.trackedButtons[0].button.get(), nullptr);
    EXPECT_EQ(list.trackedButtons[1].button.get(), nullptr);
    EXPECT_EQ(list.trackedButtons[0].state, kButtonDown);
    EXPECT_EQ(list.trackedButtons[1].depth, 7);
}
