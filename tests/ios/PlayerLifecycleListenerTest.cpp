// The platform players' answers to the life-cycle player events: from a running, active
// player, each sequence of events leaves it paused or not, throttled or not, active or
// not, with the life-events lines it wrote; and every platform player hears them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/threads/LifeEventsLog.h"
#include "ios/shell/app/PlayerLifecycleListener.h"
#include "tests/ios/CTPlayerWorld.h"

namespace ios::testing {
namespace {

using Event = PlayerLifecycleListener::Event;
using Lines = std::vector<std::string>;

// Receives the life-events lines for as long as it lives. Its end sets the log to null, not to an
// earlier one, so two captures must not overlap.
class CapturedLifeEvents final : public Zunder::LifeEventsLog {
public:
    CapturedLifeEvents() { Zunder::setLifeEventsLog(this); }
    ~CapturedLifeEvents() override { Zunder::setLifeEventsLog(nullptr); }
    void writeLine(const char* line) override {
        // Line breaks at the end are dropped, but a space is kept, which is why the expected "non
        // selective " lines in the table end in one.
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    Lines lines;
};

class PlayerLifecycleListenerTest : public CTPlayerWorld {};

// The platform's pause wins over the screen: a background or forced pause pauses, and
// only the last of them to end resumes, even off screen; off screen alone throttles, or
// with a sound playing only deactivates. Repeated events change nothing and log nothing.
TEST_F(PlayerLifecycleListenerTest, EachSequenceOfEventsLeavesThePlayerInItsStateWithItsLines) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        // How often a sound is marked active before the first event. One is enough to turn
        // throttling off screen into mere deactivation.
        int sounds;
        bool paused, throttled, active;
        Lines lines;
    };
    // In the first case Background pauses the player, Offscreen finds it already paused, and
    // Foreground ends the only pause: it resumes, but throttled, because it is still off screen.
    // "Player paused" and "Player resumed" are written only when the state changes, so ForcedPause
    // followed by Background gives one "Player paused" line, and ForcedResume then gives no
    // "Player resumed".
    const Case cases[] = {
        {"background, offscreen, foreground",
         {Event::Background, Event::Offscreen, Event::Foreground},
         0,
         false,
         true,
         true,
         {"Player in background [Unknown]", "Player paused [Unknown]", "Player offscreen [Unknown]",
          "Player in foreground [Unknown]", "Player resumed [Unknown]"}},
        {"background twice",
         {Event::Background, Event::Background},
         0,
         true,
         false,
         false,
         {"Player in background [Unknown]", "Player paused [Unknown]"}},
        {"offscreen with a sound playing",
         {Event::Offscreen},
         1,
         false,
         false,
         false,
         {"Player offscreen [Unknown]"}},
        {"offscreen and back",
         {Event::Offscreen, Event::Onscreen},
         0,
         false,
         false,
         true,
         {"Player offscreen [Unknown]", "Player back onscreen [Unknown]"}},
        {"onscreen while on screen", {Event::Onscreen}, 0, false, false, true, {}},
        {"forced pause and resume",
         {Event::ForcedPause, Event::ForcedResume},
         0,
         false,
         false,
         true,
         {"Player forced to pause [Unknown]", "Player paused [Unknown]", "Player forced to resume [Unknown]",
          "Player resumed [Unknown]"}},
        {"the background outlasts a forced pause",
         {Event::ForcedPause, Event::Background, Event::ForcedResume},
         0,
         true,
         false,
         false,
         {"Player forced to pause [Unknown]", "Player paused [Unknown]", "Player in background [Unknown]",
          "Player forced to resume [Unknown]"}},
        {"pause and resume",
         {Event::Pause, Event::Resume},
         0,
         false,
         false,
         true,
         {"Player kEventPlayerPause event [Unknown]", "Player paused [Unknown]",
          "Player kEventPlayerResume event [Unknown] non selective ", "Player resumed [Unknown]"}},
        {"a resume while in the background",
         {Event::Background, Event::Resume},
         0,
         true,
         false,
         false,
         {"Player in background [Unknown]", "Player paused [Unknown]",
          "Player kEventPlayerResume event [Unknown] non selective "}},
        {"resume while running", {Event::Resume}, 0, false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installBundle({});
        CTPlayer* player = makePlayer();
        // Starting from an active player makes each false in the table the work of the events.
        player->active = true;
        for (int i = 0; i < c.sounds; ++i) player->activity.setSoundActive(true);
        // Created after the player and its sounds are set up, so their lines are not captured, and
        // anew for each case, so no lines carry over.
        CapturedLifeEvents log;
        // The events go in through the player as plain numbers, not straight to the listener. A
        // case can therefore pass only if the listener is registered with the player.
        for (Event event : c.events) player->handlePlayerEvent(int32_t(event));
        EXPECT_EQ(player->isPaused(), c.paused);
        EXPECT_EQ(player->isThrottled(), c.throttled);
        EXPECT_EQ(player->active, c.active);
        EXPECT_EQ(log.lines, c.lines);
        // Comes after the comparison, so anything written while the player ends does not count,
        // and each case has a player of its own.
        end(player);
    }
}

// Both players hold the address of one shared listener. The test never registers it, so this must
// happen while a player is being made.
TEST_F(PlayerLifecycleListenerTest, EveryPlatformPlayerHearsTheLifecycleEvents) {
    installBundle({});
    CTPlayer* first = makePlayer();
    CTPlayer* second = makePlayer();
    EXPECT_TRUE(first->playerEventListeners.contains(&PlayerLifecycleListener::shared()));
    EXPECT_TRUE(second->playerEventListeners.contains(&PlayerLifecycleListener::shared()));
}

}  // namespace
}  // namespace ios::testing
