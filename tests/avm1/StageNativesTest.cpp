// The Stage natives of legacy scripts over the display list of the calling movie: the
// scale mode and alignment names, the stage size, the show-menu command, the display
// state and the full-screen source rectangle and sizes through a test view, and the
// "onResize" broadcast to the Stage's listeners.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/swf/ScriptThread.h"
#include "net/security/SecurityContextTable.h"
#include "player/view/View.h"
#include "tests/avm1/MovieClipNativesFixture.h"
#include "tests/player/TestViewClient.h"

namespace avm1 {

namespace {

using coreplayer::DisplayList;

namespace Stage {
// Up to 12 the indices run in pairs, an odd getter followed by its even setter. The second group
// starts at 100 and has gaps, and the orientation test checks that 103 gives undefined.
constexpr uint64_t kGetScaleMode = 1, kSetScaleMode = 2, kGetAlign = 3, kSetAlign = 4, kGetWidth = 5,
                   kSetWidth = 6, kGetHeight = 7, kSetHeight = 8, kGetShowMenu = 9, kSetShowMenu = 10,
                   kGetDisplayState = 11, kSetDisplayState = 12, kGetSourceRect = 100, kSetSourceRect = 101,
                   kGetFullScreenWidth = 102, kGetFullScreenHeight = 104, kDisplayCapability = 106;
}  // namespace Stage

class CommandRecordingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // Command and argument are joined by one space, so hiding the menu is recorded as
    // "FSCommand:showmenu false".
    void platformCommand(const char* command, const char* argument) override {
        commands.push_back(std::string(command) + " " + argument);
    }
    std::vector<std::string> commands;
};

// Kept outside the fixture because the listener in the resize test is a lambda without captures.
// SetUp sets it back to zero so that counts don't carry over between tests.
int resizeCalls = 0;

class StageNativesTest : public MovieClipNativesTest {
protected:
    // The base class makes a player first and this one takes its place. The collector, the code
    // version and the clips belong to a player, so they are set up after the replacement; done
    // earlier, they would go to the discarded one.
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        player = std::make_unique<CommandRecordingPlayer>(gc);
        player->attachCollector(gc);
        runCode(7);
        load(nestedClips(7));
        resizeCalls = 0;
    }
    // The cast holds only while player is the object made in SetUp. A test that puts another kind
    // of player there must not call this.
    CommandRecordingPlayer& recorder() { return static_cast<CommandRecordingPlayer&>(*player); }
    DisplayList& list() { return player->displayList; }
    // The receiver is undefined because these natives work on the player's display list and not on
    // an object. With the default empty list a setter runs without its argument.
    ScriptAtom stage(uint64_t index, ValueList args = {}) {
        return callHandler(stageNativeHandler, ScriptAtom::undefined(), index, args);
    }
    ScriptAtom stageWith(uint64_t index, ScriptAtom argument) {
        ValueList args;
        args.items[args.count++] = argument;
        return stage(index, args);
    }
    std::string stageText(uint64_t index) { return textOf(stage(index)); }
    // SetUp attaches no view, so a test sees the behavior without one until it calls this. The
    // rectangle is in the order xMin, xMax, yMin, yMax: {0, 400, 0, 300} is 400 wide and 300 high.
    playertest::TestViewClient& attachView(Zunder::SRECT content) {
        return playertest::attachTestView(*player, list(), content);
    }
    // The global member "rect" keeps the object reachable while its fields are added. The next
    // call overwrites that member, so only the latest rectangle is held this way.
    ScriptObject* rectangle(double x, double y, double width, double height) {
        ScriptObject* made = player->createObject(0);
        player->getGlobalObject()->setMember(name("rect"), object(made), 0);
        const std::pair<const char*, double> members[] = {
            {"x", x}, {"y", y}, {"width", width}, {"height", height}};
        for (const auto& [memberName, value] : members) made->setMember(name(memberName), number(value), 0);
        return made;
    }
    // A missing member gives -999, a number no test expects, so it can't be mistaken for a real
    // coordinate.
    double member(ScriptAtom value, const char* memberName) {
        ScriptObject* holder = objectOf(value);
        ScriptMember* found = holder ? holder->findOwnMemberByName(memberName) : nullptr;
        return found ? player->atomToNumber(found->value.get(), 0) : -999;
    }
};

TEST_F(StageNativesTest, ScaleModeNamesMatchInAnyCaseAndOthersMeanShowAll) {
    struct Case {
        const char* text;
        const char* mode;
    } cases[] = {
        {"NOSCALE", "noScale"}, {"noborder", "noBorder"}, {"exactFit", "exactFit"},
        {"showall", "showAll"}, {"x", "showAll"},         {"", "showAll"},
    };
    for (const Case& c : cases) {
        // Starting each case from noScale shows that unknown and empty names actively select
        // showAll, and don't just leave the old mode in place.
        stageWith(Stage::kSetScaleMode, text("noScale"));
        stageWith(Stage::kSetScaleMode, text(c.text));
        EXPECT_EQ(stageText(Stage::kGetScaleMode), c.mode) << c.text;
    }
    // A mode value outside the four names reads as the empty text.
    list().layoutFlags = (list().layoutFlags & ~DisplayList::kScaleModeBits) | 7;
    EXPECT_EQ(stageText(Stage::kGetScaleMode), "");
}

TEST_F(StageNativesTest, AlignmentLettersSetTheirBitsAndReadBackInOrderLTRB) {
    struct Case {
        const char* text;
        const char* align;
    } cases[] = {
        {"tl", "LT"}, {"BR", "RB"}, {"", ""}, {"b-r-x", "RB"}, {"rbtl", "LTRB"}, {"?", ""},
    };
    for (const Case& c : cases) {
        // All four letters are set first, so a case also shows that letters not named are cleared.
        // "b-r-x" drops L and T, skips the characters that are no alignment letters and reads back
        // as "RB".
        stageWith(Stage::kSetAlign, text("LTRB"));
        stageWith(Stage::kSetAlign, text(c.text));
        EXPECT_EQ(stageText(Stage::kGetAlign), c.align) << c.text;
    }
    // The scale mode keeps its bits.
    stageWith(Stage::kSetScaleMode, text("noScale"));
    stageWith(Stage::kSetAlign, text("T"));
    EXPECT_EQ(stageText(Stage::kGetScaleMode), "noScale");
    EXPECT_EQ(stageText(Stage::kGetAlign), "T");
}

TEST_F(StageNativesTest, OnlyAChangeLaysTheViewOutAgain) {
    playertest::TestViewClient& client = attachView({0, 400, 0, 300});
    // Laying the view out reads the client's content rectangle, so the growth of this counter
    // shows that a layout took place. The checks compare counts and don't rely on an exact number
    // of reads per layout.
    const int before = client.contentRectReads;
    stageWith(Stage::kSetAlign, text("TL"));
    const int afterFirst = client.contentRectReads;
    EXPECT_GT(afterFirst, before);
    // "lt" names the same two edges as "TL", so the stored alignment doesn't change and no layout
    // follows, though the text differs.
    stageWith(Stage::kSetAlign, text("lt"));
    EXPECT_EQ(client.contentRectReads, afterFirst);
    stageWith(Stage::kSetScaleMode, text("exactFit"));
    const int afterMode = client.contentRectReads;
    EXPECT_GT(afterMode, afterFirst);
    stageWith(Stage::kSetScaleMode, text("EXACTFIT"));
    EXPECT_EQ(client.contentRectReads, afterMode);
}

TEST_F(StageNativesTest, TheStageSizeIsReadOnly) {
    // The size is written straight into the display list, since the script setters below have no
    // effect on it.
    list().stageWidth = 320;
    list().stageHeight = 240;
    stageWith(Stage::kSetWidth, number(10));
    stageWith(Stage::kSetHeight, number(10));
    EXPECT_EQ(player->atomToNumber(stage(Stage::kGetWidth), 0), 320);
    EXPECT_EQ(player->atomToNumber(stage(Stage::kGetHeight), 0), 240);
}

TEST_F(StageNativesTest, ShowMenuTellsThePlatformOnlyOfAChange) {
    EXPECT_TRUE(stage(Stage::kGetShowMenu).booleanValue());
    stageWith(Stage::kSetShowMenu, number(0));
    // Null converts to false, which the menu flag already is, so this call sends no command.
    stageWith(Stage::kSetShowMenu, ScriptAtom::null());  // still false
    EXPECT_FALSE(stage(Stage::kGetShowMenu).booleanValue());
    // In SWF 7 code a text that isn't empty converts to true.
    stageWith(Stage::kSetShowMenu, text("yes"));
    EXPECT_TRUE(stage(Stage::kGetShowMenu).booleanValue());
    // Three setter calls leave two entries, because the second one changed nothing.
    EXPECT_EQ(recorder().commands,
              (std::vector<std::string>{"FSCommand:showmenu false", "FSCommand:showmenu true"}));
    // A setter without its argument does nothing.
    stage(Stage::kSetShowMenu);
    EXPECT_TRUE(stage(Stage::kGetShowMenu).booleanValue());
}

TEST_F(StageNativesTest, SettersOfContentThatMayNotReachTheRootDoNothing) {
    // The mode is set while access is still allowed, so the refused setter below has a value other
    // than the default that it could overwrite.
    stageWith(Stage::kSetScaleMode, text("noScale"));
    ASSERT_EQ(stageText(Stage::kGetScaleMode), "noScale");
    coreplayer::SecurityContext* stranger = player->securityContexts.getContextInSandbox(
        "http://elsewhere.example/movie.swf", 10, false, coreplayer::SecurityContext::kRemote);
    // The natives judge access by the running security context, so installing the stranger here
    // makes the next calls count as coming from its content.
    player->runningSecurityContext = stranger;
    stageWith(Stage::kSetScaleMode, text("exactFit"));
    stageWith(Stage::kSetShowMenu, number(0));
    EXPECT_EQ(stageText(Stage::kGetScaleMode), "noScale");  // getters still answer
    EXPECT_TRUE(stage(Stage::kGetShowMenu).booleanValue());
    // The refused menu call changed no flag and also sent nothing to the platform.
    EXPECT_TRUE(recorder().commands.empty());
    // Clears the override so that nothing run later on this player counts as the stranger's code.
    player->runningSecurityContext = nullptr;
}

// A native called from a timeline that has gone does nothing.
TEST_F(StageNativesTest, ACallFromADepartedTimelineDoesNothing) {
    coreplayer::ScriptThread* departed = coreplayer::ScriptThread::create(player.get());
    // The token has to be taken before destroy(). Its timeline pointer turning null is the sign
    // that the thread has gone.
    std::shared_ptr<coreplayer::LivenessToken> token = departed->getLivenessToken();
    departed->destroy();
    ASSERT_EQ(token->timeline, nullptr);
    // Fills in the call record by hand so that its movie can be the departed thread. The result
    // starts as undefined, so a handler that returns early leaves undefined behind. An undefined
    // argument is passed as a count of zero, which is how the getter is called.
    auto callFrom = [&](uint64_t index, ScriptAtom argument) {
        ScriptAtom args[1] = {argument};
        NativeCallInfo info{};
        info.player = player.get();
        info.movie = departed;
        info.argc = argument.isUndefined() ? 0 : 1;
        info.args = args;
        info.result = ScriptAtom::undefined();
        info.nativeData = index;
        stageNativeHandler(info);
        return info.result;
    };
    callFrom(Stage::kSetScaleMode, text("noScale"));
    // Here the getter gives no answer either, in contrast to a call from content without access to
    // the root, where getters still work.
    EXPECT_TRUE(callFrom(Stage::kGetScaleMode, ScriptAtom::undefined()).isUndefined());
    // An ordinary call reads the default mode, so the departed call did not set it.
    EXPECT_EQ(stageText(Stage::kGetScaleMode), "showAll");
}

TEST_F(StageNativesTest, DisplayStateNeedsAViewAndAPermittingPlayer) {
    EXPECT_TRUE(stage(Stage::kGetDisplayState).isUndefined());
    stageWith(Stage::kSetDisplayState, text("fullScreen"));  // no view: nothing
    playertest::TestViewClient& client = attachView({0, 400, 0, 300});
    // The request made before the view existed was not kept for later.
    EXPECT_EQ(stageText(Stage::kGetDisplayState), "normal");
    stageWith(Stage::kSetDisplayState, text("FULLSCREEN"));
    EXPECT_TRUE(client.fullScreen);
    EXPECT_EQ(stageText(Stage::kGetDisplayState), "fullScreen");
    // An unknown name changes nothing; it neither leaves full screen nor counts as "normal".
    stageWith(Stage::kSetDisplayState, text("sideways"));
    EXPECT_TRUE(client.fullScreen);
    stageWith(Stage::kSetDisplayState, text("normal"));
    EXPECT_FALSE(client.fullScreen);

    // Both permissions are switched off, so neither kind of full screen is allowed.
    player->allowFullScreen = false;
    player->allowFullScreenInteractive = false;
    // The view is already out of full screen here, so its flag alone couldn't show a refusal. The
    // request count shows that the client wasn't even asked.
    const int requests = client.fullScreenRequests;
    stageWith(Stage::kSetDisplayState, text("fullScreen"));
    EXPECT_EQ(client.fullScreenRequests, requests);
    EXPECT_EQ(stageText(Stage::kGetDisplayState), "normal");
}

TEST_F(StageNativesTest, TheFullScreenSourceRectangleIsSetFromXYWidthHeight) {
    EXPECT_TRUE(stage(Stage::kGetSourceRect).isNull());
    // Scripts set the rectangle as position and size but read it back as edges: xMax is 10 + 30 =
    // 40 and yMax is 20 + 40 = 60.
    stageWith(Stage::kSetSourceRect, object(rectangle(10, 20, 30, 40)));
    ScriptAtom got = stage(Stage::kGetSourceRect);
    EXPECT_EQ(member(got, "xMin"), 10);
    EXPECT_EQ(member(got, "xMax"), 40);
    EXPECT_EQ(member(got, "yMin"), 20);
    EXPECT_EQ(member(got, "yMax"), 60);

    // An inverted rectangle clears it.
    stageWith(Stage::kSetSourceRect, object(rectangle(10, 10, -5, 5)));
    // A width of -5 puts xMax at 5, left of xMin at 10. The getter then gives null, as it did
    // before any rectangle was set.
    EXPECT_TRUE(stage(Stage::kGetSourceRect).isNull());
    EXPECT_TRUE(player->fullScreenSourceRect.isEmpty());

    // While full screen the rectangle stays.
    stageWith(Stage::kSetSourceRect, object(rectangle(1, 2, 3, 4)));
    playertest::TestViewClient& client = attachView({0, 400, 0, 300});
    // The state is set on the client itself, without going through the display state setter.
    client.fullScreen = true;
    stageWith(Stage::kSetSourceRect, object(rectangle(50, 50, 10, 10)));
    // The edge is still 1 and not 50, so the rectangle set before full screen remains.
    EXPECT_EQ(member(stage(Stage::kGetSourceRect), "xMin"), 1);
}

TEST_F(StageNativesTest, FullScreenSizesFollowTheViewsOrientation) {
    using Orientation = coreplayer::ViewClient::Orientation;
    EXPECT_TRUE(stage(Stage::kGetFullScreenWidth).isUndefined());  // no view
    playertest::TestViewClient& client = attachView({0, 300, 0, 200});
    // The view's content is 300 by 200. The default orientation gives it as it is, rotated right
    // and unknown swap the two sides, and rotated left gives no size.
    struct Case {
        Orientation orientation;
        double width, height;  // -1: undefined
    } cases[] = {
        {Orientation::kUnknown, 200, 300},
        {Orientation::kDefault, 300, 200},
        {Orientation::kRotatedRight, 200, 300},
        {Orientation::kRotatedLeft, -1, -1},
    };
    for (const Case& c : cases) {
        client.orientation = c.orientation;
        ScriptAtom width = stage(Stage::kGetFullScreenWidth);
        ScriptAtom height = stage(Stage::kGetFullScreenHeight);
        // Undefined is turned into -1 so that one comparison covers both outcomes; no real size is
        // negative.
        EXPECT_EQ(width.isUndefined() ? -1 : player->atomToNumber(width, 0), c.width) << int(c.orientation);
        EXPECT_EQ(height.isUndefined() ? -1 : player->atomToNumber(height, 0), c.height)
            << int(c.orientation);
    }
    EXPECT_FALSE(stage(Stage::kDisplayCapability).booleanValue());
    // Indices that stand for no Stage native leave the result undefined.
    EXPECT_TRUE(stage(0).isUndefined());
    EXPECT_TRUE(stage(103).isUndefined());
}

TEST_F(StageNativesTest, StageListenersHearOnResizeWhenTheSizeChanges) {
    ScriptObject* broadcaster = player->createObject(0);
    // The broadcast finds its receivers through the global "Stage" object and the "_listeners"
    // array on it. Each object is attached to one already reachable before the next is made, so
    // the collector can't take it.
    player->getGlobalObject()->setMember(name("Stage"), object(broadcaster), 0);
    ScriptObject* listeners = player->createArray(1);
    broadcaster->setMember(name("_listeners"), object(listeners), 0);
    ScriptObject* listener = player->createObject(0);
    listeners->setMember(name("0"), object(listener), 0);
    listener->setMember(name("onResize"), object(nativeFunction([](NativeCallInfo&) { ++resizeCalls; })), 0);

    // Under noScale the stage follows the view.
    playertest::TestViewClient& client = attachView({0, 400, 0, 300});
    stageWith(Stage::kSetScaleMode, text("noScale"));
    // Switching to noScale gives the stage the view's 400 by 300 in place of its earlier size,
    // which makes the first broadcast.
    EXPECT_EQ(resizeCalls, 1);
    list().updateStageSize();  // the same size
    EXPECT_EQ(resizeCalls, 1);
    // Changing the client's content sends nothing by itself; the stage notices at the next
    // updateStageSize().
    client.content = {0, 500, 0, 300};
    list().updateStageSize();
    EXPECT_EQ(resizeCalls, 2);
    EXPECT_EQ(player->atomToNumber(stage(Stage::kGetWidth), 0), 500);
}

}  // namespace

}  // namespace avm1
