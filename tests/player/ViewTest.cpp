// The stage view: what a new view holds, its client and native listeners, the running
// composition and the requests that reach it, and the frame labels a clip acting as a
// button goes to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "player/input/ButtonStateLabels.h"
#include "player/view/View.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"

using coreplayer::View;
using coreplayer::ViewClient;
using playertest::TestViewClient;

namespace {

// Runs a stage view against a test player without a platform window and checks its state through
// public members. Most tests share the fixture, whose helper creates a view and hangs it on the
// player's display list; the input method test attaches a view with a test client instead, so that
// it can script the client's answers. Local client and listener types record what the view does to
// them, so deletion and call order show up as counts and strings. The label test needs no view and
// calls a free function directly.
class ViewObject : public ::testing::Test {
protected:
    // The display list must point at the view as well, because code that starts from the player
    // finds its view there; creating the view is followed by that assignment here.
    View& makeView() {
        View* view = View::create(&player, &player.displayList);
        player.displayList.view = view;
        return *view;
    }

    // Declared before the player, which takes it in its initializer: members are built in this
    // order and destroyed in reverse, so the clock outlives the player.
    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
};

TEST_F(ViewObject, ANewViewHasCursorKindOneTheDefaultClientAndNoStageRectangle) {
    View& view = makeView();
    EXPECT_EQ(view.cursor, 1);
    ASSERT_NE(view.getClient(), nullptr);
    // Compares the dynamic type, so a client derived from the default one would fail here; the
    // assertion above stops the test before a null client is dereferenced.
    EXPECT_EQ(typeid(*view.getClient()), typeid(ViewClient));
    EXPECT_EQ(view.getClient()->view, &view);
    EXPECT_TRUE(view.stageRect.isEmpty());
    EXPECT_EQ(view.stageRect.ymax, Zunder::SRECT::kEmpty);
    EXPECT_EQ(view.renderMode, player.getRenderMode());
    EXPECT_TRUE(view.displayEnabled);
    EXPECT_TRUE(view.hardwareDisplayAllowed);
    EXPECT_EQ(view.display.get(), &player.displayList);
    EXPECT_FALSE(view.hasComposition());
}

TEST_F(ViewObject, InstallingAClientDeletesThePreviousOne) {
    // Counts its own destruction through a reference to the test's counter, which must therefore
    // outlive the client.
    struct CountedClient : ViewClient {
        CountedClient(View* view, int& deleted) : ViewClient(view), deleted(deleted) {}
        ~CountedClient() override { ++deleted; }
        bool isFullScreen() override { return true; }
        int& deleted;
    };
    View& view = makeView();
    int deleted = 0;
    view.setClient(std::make_unique<CountedClient>(&view, deleted));
    EXPECT_TRUE(view.isFullScreen());
    view.setClient(std::make_unique<ViewClient>(&view));
    // Exactly one deletion: the replaced client is gone as soon as the new one is installed, and
    // the full-screen answer comes from the new one.
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(view.isFullScreen());
}

TEST_F(ViewObject, TheFirstListenerThatTakesAnInputEndsTheWalk) {
    struct Listener : View::EventListener {
        Listener(std::vector<std::string>& heard, std::string name, bool takes)
            : heard(heard), name(std::move(name)), takes(takes) {}
        bool onMouseDown(View*, int32_t x, int32_t) override { return hear("down", x); }
        bool onMouseMove(View*, int32_t x, int32_t) override { return hear("move", x); }
        bool onMouseUp(View*, int32_t x, int32_t) override { return hear("up", x); }
        // Records the call before answering, so a listener that declines the input still appears
        // in the log.
        bool hear(const char* kind, int32_t x) {
            heard.push_back(name + " " + kind + " " + std::to_string(x));
            return takes;
        }
        std::vector<std::string>& heard;
        std::string name;
        bool takes;
    };
    View& view = makeView();
    std::vector<std::string> heard;
    // The first declines and the second takes, so the third, which would also take, is reached
    // only once the others are removed.
    Listener first(heard, "a", false), second(heard, "b", true), third(heard, "c", true);
    EXPECT_FALSE(view.notifyListeners(View::PointerEvent::kMouseDown, 1, 2));
    view.addListener(&first);
    view.addListener(&second);
    view.addListener(&third);
    EXPECT_TRUE(view.notifyListeners(View::PointerEvent::kMouseMove, 5, 0));
    EXPECT_TRUE(view.notifyListeners(View::PointerEvent::kMouseUp, 6, 0));
    EXPECT_EQ(heard, (std::vector<std::string>{"a move 5", "b move 5", "a up 6", "b up 6"}));
    // Removes the middle listener and then the earliest one, so the remaining one must still be
    // reachable after both kinds of removal.
    view.removeListener(&second);
    view.removeListener(&first);
    heard.clear();
    EXPECT_TRUE(view.notifyListeners(View::PointerEvent::kMouseDown, 7, 0));
    EXPECT_EQ(heard, (std::vector<std::string>{"c down 7"}));
    view.removeListener(&third);
    // With the last listener removed the list is null again, and none of these local objects stays
    // registered when the test returns.
    EXPECT_EQ(view.listeners, nullptr);
}

TEST_F(ViewObject, AnImeRequestIsCompletedByTheClientLeftToARunningCompositionOrCommitted) {
    struct Case {
        bool blocked;
        int32_t clientHandles, composing;
        int completed;
        bool compositionKept;
    };
    const Case cases[] = {
        {true, 1, 0, 0, true},    // blocked: nothing at all
        {false, 1, 1, 1, true},   // the client completes it
        {false, 0, 1, 0, true},   // still composing, no object receives it
        {false, 0, 0, 0, false},  // committed: the composition is freed
    };
    TestViewClient& client = playertest::attachTestView(player, player.displayList, {});
    View& shown = *player.displayList.view;
    // One view and client serve all rows, so each pass sets the answers, the counter, the blocking
    // and the text anew.
    for (const Case& c : cases) {
        client.handlesIme = c.clientHandles;
        client.composing = c.composing;
        client.completedImeRequests = 0;
        shown.setImeRequestsBlocked(c.blocked);
        const std::u16string text = u"kana";
        shown.setCompositionText(&text);
        // One clause spanning the four characters of the text.
        shown.getCompositionClauses().push_back({0, 4});
        shown.requestIme(1);
        EXPECT_EQ(client.completedImeRequests, c.completed) << c.blocked << c.clientHandles << c.composing;
        EXPECT_EQ(shown.hasComposition(), c.compositionKept) << c.blocked << c.clientHandles << c.composing;
        // Read only when a composition is expected to remain, since asking for the text creates
        // one where there is none.
        if (c.compositionKept) {
            EXPECT_EQ(shown.getCompositionText(), text);
        }
    }
}

TEST_F(ViewObject, ACompositionIsMadeAtFirstUseAndCommittingWithoutAFocusOnlyFreesIt) {
    View& view = makeView();
    EXPECT_TRUE(view.getCompositionText().empty());
    // Compared with "at least" because a vector may reserve more room than it was asked for.
    EXPECT_GE(view.getCompositionClauses().capacity(), View::kInitialClauseRoom);
    view.getCompositionText() = u"abc";
    view.getCompositionClauses().push_back({0, 3});
    // Drops the clauses but leaves the text, unlike committing, which frees the whole composition.
    view.clearCompositionClauses();
    EXPECT_TRUE(view.getCompositionClauses().empty());
    EXPECT_EQ(view.getCompositionText(), u"abc");
    // A null text empties the string; the composition itself goes only with the commit below.
    view.setCompositionText(nullptr);
    EXPECT_EQ(view.getCompositionText(), u"");
    view.commitComposition(0);
    EXPECT_FALSE(view.hasComposition());
    EXPECT_EQ(player.displayList.focusedObject.get(), nullptr);
}

TEST(ButtonStateLabels, EachButtonEventGoesToItsFrameLabel) {
    struct Case {
        int32_t index;
        const char* upOnDragOut;  // label with the drag-out setting on
        const char* overOnDragOut;
    };
    const Case cases[] = {
        {10, "_down", "_down"}, {11, "_over", "_over"}, {12, "_up", "_up"},   {13, "_over", "_over"},
        {14, "_up", "_up"},     {15, "_down", "_down"}, {16, "_up", "_over"},
    };
    // Runs past both ends of the table: of the 28 indices from -1 to 26, only 10 to 16 have a
    // label and the other 21 must give null.
    for (int32_t index = -1; index <= 26; ++index) {
        const Case* row = nullptr;
        for (const Case& c : cases)
            if (c.index == index) row = &c;
        // Both settings are asked for at each index, though only 16 tells them apart: "_up" with
        // the setting on, "_over" with it off.
        const char* on = coreplayer::getButtonStateLabel(index, true);
        const char* off = coreplayer::getButtonStateLabel(index, false);
        if (!row) {
            EXPECT_EQ(on, nullptr) << index;
            EXPECT_EQ(off, nullptr) << index;
            continue;
        }
        // Compares the characters, not the pointers, so the label may live in a different literal
        // than the table's.
        EXPECT_STREQ(on, row->upOnDragOut) << index;
        EXPECT_STREQ(off, row->overOnDragOut) << index;
    }
}

}  // namespace
