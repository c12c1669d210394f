// Mouse and MouseCursorData over a player on the world's collector: hiding and showing
// reach the player's mouse-hidden flag; the cursor is the player's cursor code where the
// player shows cursors, and nothing (read null, set ignored) on a touch device.

#include <functional>
#include <memory>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/player/ViewOnlyWindow.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::CorePlayer;

// The tests drive the script-side Mouse and MouseCursorData through get, set and call, then check
// the native state behind them: the player's cursorCode and mouseHidden, the view's cursor and the
// kinds sent to the platform. CursorPlayer stands in for the platform: its showsCursor flag
// decides whether a cursor is supported, and it records each platform cursor asked for. The flag
// starts false, so a test acts as the touch device until it sets it.
class CursorPlayer : public CorePlayer {
public:
    using CorePlayer::CorePlayer;
    bool supportsCursor() override { return showsCursor; }
    void setPlatformCursor(int32_t kind) override { platformCursors.push_back(kind); }
    bool showsCursor = false;
    // Kinds in the order they were asked for. It keeps growing, so a test that compares the whole
    // list has to clear it first.
    std::vector<int32_t> platformCursors;
};

class MouseTest : public PlayerStageWorld<CursorPlayer> {
protected:
    Atom mouse() { return definition("Mouse", "vantor.ui"); }
    Atom newCursorData() { return keep(construct(definition("MouseCursorData", "vantor.ui"))); }
};

TEST_F(MouseTest, OnTheDeviceThereIsNoCursorToChooseOrRegister) {
    EXPECT_EQ(get(mouse(), "supportsCursor"), kFalseAtom);
    EXPECT_EQ(get(mouse(), "supportsNativeCursor"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(mouse(), "cursor")));
    // One attempt covers all these calls, so a throw from any of them fails the check and prints
    // its message. Null is among the values because it raises NullPointer where the player does
    // show cursors.
    const Outcome outcome = attempt([&] {
        set(mouse(), "cursor", text("hand"));
        call(mouse(), "registerCursor", {text("x"), newCursorData()});
        set(mouse(), "cursor", text("x"));
        set(mouse(), "cursor", kNullObjectAtom);
        call(mouse(), "unregisterCursor", {text("x")});
        return kUndefinedAtom;
    });
    EXPECT_FALSE(outcome.threw) << outcome.error.message;
    EXPECT_TRUE(isNullAtom(get(mouse(), "cursor")));
    // The null read above would look the same if "hand" had been stored and merely masked; the
    // code shows the set stored nothing.
    EXPECT_EQ(player->cursorCode, CorePlayer::kCursorAuto);
}

TEST_F(MouseTest, HidingAndShowingSetTheFlagAndDoNotCount) {
    call(mouse(), "hide");
    EXPECT_TRUE(player->mouseHidden);
    // Two hides and one show: a counter would still hold one hide here, while a flag is already
    // clear.
    call(mouse(), "hide");
    call(mouse(), "show");
    EXPECT_FALSE(player->mouseHidden);
    // setCursorVisible returns the visibility from before the call, so this hides and answers
    // true, and the next line shows again and answers false.
    EXPECT_TRUE(player->setCursorVisible(false)) << "visible before";
    EXPECT_FALSE(player->setCursorVisible(true)) << "hidden before";
}

// Names compare exactly; a code outside the table reads as auto and is reset.
TEST_F(MouseTest, WithACursorItsNameIsOneOfTheCursorNames) {
    player->showsCursor = true;
    EXPECT_EQ(get(mouse(), "supportsCursor"), kTrueAtom);
    EXPECT_EQ(textOf(get(mouse(), "cursor")), "auto");
    // "auto" comes last so that reading it back proves a change from "ibeam" and not just the
    // starting value.
    for (const char* name : {"arrow", "button", "hand", "ibeam", "auto"}) {
        set(mouse(), "cursor", text(name));
        EXPECT_EQ(textOf(get(mouse(), "cursor")), name);
    }
    struct Case {
        Atom value;
        int classId;
        int32_t errorId;
    };
    const Case cases[] = {
        {kNullObjectAtom, Toplevel::kTypeErrorClass, ErrorId::NullPointer},
        {text("HAND"), Toplevel::kArgumentErrorClass, ErrorId::ParameterNotAccepted},
        {text("x"), Toplevel::kArgumentErrorClass, ErrorId::ParameterNotAccepted},
    };
    set(mouse(), "cursor", text("hand"));
    for (const Case& c : cases) {
        const Raised error = raised([&] { set(mouse(), "cursor", c.value); });
        EXPECT_EQ(error.classId, c.classId) << textOf(c.value);
        EXPECT_EQ(error.errorId, c.errorId) << textOf(c.value);
    }
    // The three refused sets must leave the earlier "hand" in place.
    EXPECT_EQ(player->cursorCode, CorePlayer::kCursorHand);
    // Written straight to the field because no accepted name leads to this code. The read below is
    // what resets it, so the read has to come before the check of cursorCode.
    player->cursorCode = 9;
    EXPECT_EQ(textOf(get(mouse(), "cursor")), "auto");
    EXPECT_EQ(player->cursorCode, CorePlayer::kCursorAuto);
}

// Gives a view a client that says it can show a cursor.
class ShowingClient final : public coreplayer::ViewClient {
public:
    using ViewClient::ViewClient;
    bool canShowCursor() override { return true; }
};

// The cursor a view shows follows each change of the chosen cursor and of the mouse's
// visibility, and nothing changes where the player shows no cursor.
TEST_F(MouseTest, TheViewsCursorFollowsTheChosenCursorAndTheMousesVisibility) {
    using coreplayer::View;
    View* view = View::create(player.get(), &player->displayList);
    player->displayList.view = view;
    view->setClient(std::make_unique<ShowingClient>(view));
    // The steps build on each other, so their order matters. Choosing "arrow" while hidden changes
    // the code but leaves the view hidden; the later show then brings out the arrow, not the ibeam
    // that was hidden.
    const struct {
        const char* name;
        std::function<void()> change;
        uint32_t code;
        // The view's cursor is numbered apart from the player's code and is coarser: both the hand
        // and button codes give the view its hand.
        int32_t cursor;
    } steps[] = {
        {"hand", [&] { set(mouse(), "cursor", text("hand")); }, CorePlayer::kCursorHand, View::kCursorHand},
        {"button", [&] { set(mouse(), "cursor", text("button")); }, CorePlayer::kCursorButton,
         View::kCursorHand},
        {"ibeam", [&] { set(mouse(), "cursor", text("ibeam")); }, CorePlayer::kCursorIBeam,
         View::kCursorIBeam},
        {"hidden", [&] { call(mouse(), "hide"); }, CorePlayer::kCursorIBeam, View::kCursorHidden},
        {"arrow while hidden", [&] { set(mouse(), "cursor", text("arrow")); }, CorePlayer::kCursorArrow,
         View::kCursorHidden},
        {"shown", [&] { call(mouse(), "show"); }, CorePlayer::kCursorArrow, View::kCursorArrow},
        {"auto over nothing", [&] { set(mouse(), "cursor", text("auto")); }, CorePlayer::kCursorAuto,
         View::kCursorArrow},
        {"hand on the device",
         [&] {
             // From here the set is ignored, so the code stays auto from the step before. The hide
             // in the next step still reaches the view.
             player->showsCursor = false;
             set(mouse(), "cursor", text("hand"));
         },
         CorePlayer::kCursorAuto, View::kCursorArrow},
        {"hidden on the device", [&] { call(mouse(), "hide"); }, CorePlayer::kCursorAuto,
         View::kCursorHidden},
    };
    player->showsCursor = true;
    // Overwrites the view's starting cursor, so the first step's hand must come from the set
    // itself.
    view->cursor = -1;
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(player->cursorCode, step.code) << step.name;
        EXPECT_EQ(view->cursor, step.cursor) << step.name;
    }
    // Unlinks the view so the display list no longer refers to it when the fixture is torn down.
    player->displayList.view = nullptr;
}

// Each row: where the player's cursor is shown (a window whose stage view shows cursors,
// one whose view does not, a window without a view, or no window), whether a cursor
// was chosen, and the platform cursors a hide and then a show ask for. Without a window
// the platform gets hidden and arrow whatever the views do.
TEST_F(MouseTest, HidingAndShowingReachThePlatformCursorThroughTheWindowsStageView) {
    using coreplayer::View;
    enum Where { kShowingView, kSilentView, kNoView, kNoWindow };
    struct Case {
        const char* name;
        Where where;
        bool chooseHand;
        std::vector<int32_t> platform;
    };
    const Case cases[] = {
        {"showing view", kShowingView, false, {View::kCursorHidden, View::kCursorArrow}},
        {"showing view, hand chosen", kShowingView, true, {View::kCursorHidden, View::kCursorHand}},
        {"view without cursor", kSilentView, false, {}},
        {"window without view", kNoView, false, {}},
        {"no window", kNoWindow, false, {View::kCursorHidden, View::kCursorArrow}},
        {"no window, hand chosen", kNoWindow, true, {View::kCursorHidden, View::kCursorArrow}},
    };
    for (const Case& c : cases) {
        player->showsCursor = true;
        // All rows share one player, so each sets its own starting code.
        player->cursorCode = c.chooseHand ? CorePlayer::kCursorHand : CorePlayer::kCursorAuto;
        // Stays null for kNoView, where the window is still made but gets no view.
        View* view = nullptr;
        if (c.where == kShowingView || c.where == kSilentView) {
            view = View::create(player.get(), &player->displayList);
            if (c.where == kShowingView) view->setClient(std::make_unique<ShowingClient>(view));
        }
        if (c.where != kNoWindow)
            player->setWindow(new (player->heap()) playertest::ViewOnlyWindow(player.get(), view, nullptr));
        // Cleared after the window is in place, so only the hide and show below are counted.
        player->platformCursors.clear();
        EXPECT_TRUE(player->setCursorVisible(false)) << c.name;
        EXPECT_FALSE(player->setCursorVisible(true)) << c.name;
        EXPECT_EQ(player->platformCursors, c.platform) << c.name;
        // The rows without a window rely on the earlier rows' window being gone.
        player->setWindow(nullptr);
    }
    player->cursorCode = CorePlayer::kCursorAuto;
}

TEST_F(MouseTest, CursorDataKeepsItsHotSpotFrameRateAndFrames) {
    const Atom data = newCursorData();
    EXPECT_EQ(core->toNumber(get(data, "frameRate")), 0);
    EXPECT_TRUE(isNullAtom(get(data, "data")));
    set(data, "frameRate", number(-5));
    // The negative rate -5 reads as 0, while 12 below comes back unchanged.
    EXPECT_EQ(core->toNumber(get(data, "frameRate")), 0);
    set(data, "frameRate", number(12));
    EXPECT_EQ(core->toNumber(get(data, "frameRate")), 12);
    // The point's x becomes 9 after it was given as the hot spot, yet the hot spot still reads 3,
    // so the setter took the coordinates and did not hold on to the object.
    const Atom point = keep(construct(definition("Point", "vantor.geom"), {number(3), number(4)}));
    set(data, "hotSpot", point);
    set(point, "x", number(9));
    const Atom hotSpot = get(data, "hotSpot");
    EXPECT_NE(hotSpot, point) << "a new Point each time";
    EXPECT_EQ(core->toNumber(get(hotSpot, "x")), 3);
    EXPECT_EQ(core->toNumber(get(hotSpot, "y")), 4);
    // Null is refused with an error; it does not clear the hot spot.
    const Raised error = raised([&] { set(data, "hotSpot", kNullObjectAtom); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::NullPointer);
}

}  // namespace
}  // namespace Quenvar
