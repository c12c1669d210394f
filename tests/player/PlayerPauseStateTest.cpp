/*
 * Drives a pause state and a frame clock against a host that only writes down what it is asked,
 * then compares the whole list of requests. A pause sends the host a broadcast, a cache purge, and
 * sound, log and thread requests, and the clock stops the frame timer in between; a resume starts
 * the timer again before it undoes the rest. Time stands still unless a test sets the host's
 * clock, and the timer entries appear only after a test has started the clock's timer.
 */
#include "player/net/PlayerPauseState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/FrameClock.h"
#include "player/core/PlatformFrameTimer.h"

using namespace coreplayer;

namespace {

// Records every request of the pause state, and of the frame clock to the platform
// timer, in one journal so that the order shows.
class RecordingHost final : public PauseHost, public PlatformFrameTimer {
public:
    void broadcastThrottleEvent(ThrottleState state, double frameRate) override {
        journal.push_back(std::string(throttleStateName(state)) + " " + std::to_string(int(frameRate)));
    }
    void purgePendingCaches() override { journal.push_back("purge"); }
    void pauseSound() override { journal.push_back("sound off"); }
    void resumeSound() override { journal.push_back("sound on"); }
    void suspendThreads() override { journal.push_back("threads off"); }
    void resumeThreads() override { journal.push_back("threads on"); }
    void writeDiagnosticLog(int level, const std::string& line) override {
        journal.push_back(std::to_string(level) + ":" + line);
    }
    std::string rootMovieUrl() override { return url; }
    double rootFrameRate() override { return 24; }
    double rootFrameInterval() override { return 1000.0 / 24; }
    bool frameTimerEnabled() override { return true; }
    int32_t now() override { return clockNow; }

    bool startTimer(int32_t period, int32_t) override {
        journal.push_back("timer " + std::to_string(period));
        return true;
    }
    void stopTimer() override { journal.push_back("timer off"); }

    std::vector<std::string> journal;
    std::string url = "app:/content/game.swf";
    int32_t clockNow = 0;
};

class PlayerPauseStateTest : public ::testing::Test {
protected:
    RecordingHost host;
    FrameClock clock;
    // The host goes in twice, as the pause host and as the platform timer. The state is declared
    // last because members are built in the order of declaration.
    PlayerPauseState state{host, clock, host};
};

}  // namespace

TEST_F(PlayerPauseStateTest, TwoPausesLogTwiceAndOneResumeUndoesThem) {
    clock.startFrameTimer(host, true, 1000.0 / 24, 0);
    host.journal.clear();
    state.pause();
    state.pause();
    host.clockNow = 5000;
    state.resume();
    state.resume();
    // The second pause repeats every request but timer off, since the timer no longer runs, and
    // the second resume adds nothing.
    const std::vector<std::string> expected{
        "pause 0",
        "purge",
        "sound off",
        "timer off",
        "2:Player paused [game.swf]\r\n",
        "threads off",
        "pause 0",
        "purge",
        "sound off",
        "2:Player paused [game.swf]\r\n",
        "threads off",
        "timer 8333",
        "sound on",
        "2:Player resumed [game.swf]\r\n",
        "resume 24",
        "threads on",
    };
    EXPECT_EQ(host.journal, expected);
    EXPECT_FALSE(state.paused());
    // The next frame is due at the time of the resume, 5000, not at a time left from before the
    // pause.
    EXPECT_EQ(clock.nextFrameTime(), 5000);
}

TEST_F(PlayerPauseStateTest, RootMovieFileNameIsTheTextAfterTheLastSlash) {
    struct Case {
        const char* url;
        const char* name;
    };
    // A URL with no slash gives Unknown, while one that ends in a slash gives an empty name.
    for (auto [url, name] : {Case{"http://host/dir/movie.swf", "movie.swf"},
                             {"", "Unknown"},
                             {"movie.swf", "Unknown"},
                             {"http://host/dir/", ""}})
        EXPECT_EQ(PlayerPauseState::rootMovieFileName(url), name) << url;
    host.url = "";
    state.pause();
    // No timer was started here, so timer off is missing and the log line is entry 3, not entry 4
    // as in the first test.
    EXPECT_EQ(host.journal[3], "2:Player paused [Unknown]\r\n");
}

// The pause has stopped the timer, so throttling starts its own with no timer off before it, while
// unthrottling finds that one running and has to stop it first. The second throttle and the second
// unthrottle add nothing.
TEST_F(PlayerPauseStateTest, ThrottlingWhilePausedOutlastsTheResume) {
    clock.startFrameTimer(host, true, 1000.0 / 24, 0);
    state.pause();
    host.journal.clear();
    state.throttle();
    state.throttle();
    state.resume();
    EXPECT_TRUE(state.throttled());
    EXPECT_FALSE(state.paused());
    // The throttled timer already runs, so the resume starts none; the return to the
    // movie's rate brings back its own period.
    state.unthrottle();
    state.unthrottle();
    const std::vector<std::string> expected{
        "throttle 4", "timer 250",  "sound on",  "2:Player resumed [game.swf]\r\n", "resume 24", "threads on",
        "timer off",  "timer 8333", "resume 24",
    };
    EXPECT_EQ(host.journal, expected);
}
