// Multitouch over a player on the world's collector: the input mode script sets reaches
// the player's `inputMode` (where the touch dispatch reads it) through the player's
// `setInputMode`, and the platform's capabilities, given to the player as a record,
// answer the supported modes, gestures and touch points.

#include <memory>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/input/TouchCapabilities.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::CorePlayer;
using coreplayer::TouchCapabilities;

// A player that records each mode it is asked to take.
class InputModePlayer : public CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // The request is logged before the base class decides on it, so a mode the platform refuses
    // still appears in `requestedModes`, and the caller gets the base class's own answer.
    bool setInputMode(uint8_t mode) override {
        requestedModes.push_back(mode);
        return CorePlayer::setInputMode(mode);
    }
    std::vector<int> requestedModes;
};

const std::vector<std::string> kDeviceGestures = {"gestureZoom", "gesturePan", "gestureRotate",
                                                  "gestureTwoFingerTap", "gestureSwipe"};

class MultitouchTest : public WorkerWorldTest {
protected:
    // The library is loaded only after the base class has set up, since it goes into the world
    // that step builds.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    // The player was built on the world's collector, so it is released before the base class takes
    // the world down.
    void TearDown() override {
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The player is made here and not in SetUp because the core's constructor takes it and the
    // collector it needs arrives as this argument. The core gets a bare pointer; the fixture stays
    // the owner.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<InputModePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    Atom multitouch() { return definition("Multitouch", "vantor.ui"); }
    Atom modeName(const char* constant) {
        return get(definition("MultitouchInputMode", "vantor.ui"), constant);
    }
    std::string inputMode() { return textOf(get(multitouch(), "inputMode")); }
    void setInputMode(Atom value) { set(multitouch(), "inputMode", value); }
    // A null list and a list of length zero both come back as an empty vector, so a test that must
    // tell them apart reads `supportedGestures` itself.
    std::vector<std::string> gestures() {
        const Atom list = get(multitouch(), "supportedGestures");
        std::vector<std::string> names;
        if (isNullAtom(list)) return names;
        for (int32_t i = 0, n = core->toInt32(get(list, "length")); i < n; ++i)
            names.push_back(textOf(atomObject(list)->getUintProperty(uint32_t(i))));
        return names;
    }

    std::unique_ptr<InputModePlayer> player;
};

TEST_F(MultitouchTest, EachModeNameReachesThePlayersInputModeAndReadsBack) {
    // The first number is a set of mode bits, touch point 1 and gesture 2, so 3 offers both. The
    // second is the number of touch points and the last the gesture names.
    player->setTouchCapabilities({3, 5, {}});
    struct Case {
        const char* constant;
        const char* name;
        uint8_t mode;
    };
    // GESTURE is listed twice so that it is entered once from touch point and once from none.
    const Case cases[] = {
        {"TOUCH_POINT", "touchPoint", CorePlayer::kInputTouchPoint},
        {"GESTURE", "gesture", CorePlayer::kInputGesture},
        {"NONE", "none", CorePlayer::kInputNone},
        {"GESTURE", "gesture", CorePlayer::kInputGesture},
    };
    for (const Case& c : cases) {
        setInputMode(modeName(c.constant));
        EXPECT_EQ(player->inputMode, c.mode) << c.constant;
        EXPECT_EQ(inputMode(), c.name) << c.constant;
    }
}

// A new mode is asked for after a return to none; the mode the player has is not asked
// for at all.
TEST_F(MultitouchTest, OnlyAChangedModeCallsThePlayer) {
    player->setTouchCapabilities({3, 5, {}});
    setInputMode(text("none"));
    // The player starts in none, so this assignment changes nothing and must not reach
    // `setInputMode`.
    EXPECT_TRUE(player->requestedModes.empty());
    setInputMode(text("gesture"));
    EXPECT_EQ(player->requestedModes, (std::vector<int>{0, 2}));
    setInputMode(text("gesture"));
    EXPECT_EQ(player->requestedModes, (std::vector<int>{0, 2}));
    setInputMode(text("touchPoint"));
    // From gesture (2) to touch point (1) the player is first asked for 0 and then for 1, which
    // adds two entries to the two already there.
    EXPECT_EQ(player->requestedModes, (std::vector<int>{0, 2, 0, 1}));
}

// The platform refuses the mode it lacks, and the return to none before the request
// stays: no error reaches the script.
TEST_F(MultitouchTest, AModeThePlatformLacksEndsAsNone) {
    // Only bit 1 is offered, so touch point is granted and gesture, bit 2, is refused.
    player->setTouchCapabilities({CorePlayer::kInputTouchPoint, 5, {}});
    setInputMode(text("touchPoint"));
    EXPECT_EQ(inputMode(), "touchPoint");
    setInputMode(text("gesture"));
    // The first assignment asks for 0 and 1, the second for 0 and 2. The 2 is refused after the 0
    // was taken, which is why the mode ends as none and does not fall back to touch point.
    EXPECT_EQ(player->requestedModes, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(player->inputMode, CorePlayer::kInputNone);
    EXPECT_EQ(inputMode(), "none");
}

TEST_F(MultitouchTest, ANullOrUnknownModeIsRefusedAndNothingIsAsked) {
    player->setTouchCapabilities({3, 5, {}});
    struct Case {
        Atom value;
        int classId;
        int32_t errorId;
    };
    // Names are matched exactly: "GESTURE" is the name of the constant, whose value is "gesture",
    // and "touchpoint" lacks the capital P. Null is told apart from an unknown name by its error
    // class.
    const Case cases[] = {
        {kNullObjectAtom, Toplevel::kTypeErrorClass, ErrorId::NullPointer},
        {text("GESTURE"), Toplevel::kArgumentErrorClass, ErrorId::ParameterNotAccepted},
        {text("touchpoint"), Toplevel::kArgumentErrorClass, ErrorId::ParameterNotAccepted},
        {text(""), Toplevel::kArgumentErrorClass, ErrorId::ParameterNotAccepted},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { setInputMode(c.value); });
        EXPECT_EQ(error.classId, c.classId) << textOf(c.value);
        EXPECT_EQ(error.errorId, c.errorId) << textOf(c.value);
    }
    // The value is checked before the player is involved, so not even the usual first request for
    // none is made.
    EXPECT_TRUE(player->requestedModes.empty());
    EXPECT_EQ(inputMode(), "none");
}

// What the platform's record says, as script reads it; without a record the player has
// no touch support of its own.
TEST_F(MultitouchTest, TheCapabilitiesAnswerTheSupportQueries) {
    struct Case {
        const char* what;
        bool hasRecord;
        TouchCapabilities capabilities;
        bool touchEvents, gestureEvents;
        int32_t maxTouchPoints;
        std::vector<std::string> gestures;
    };
    // The row without a record has to stay first, because later rows replace the player's record
    // and none takes it away. "touch only" hands over gesture names and still expects none:
    // without bit 2 the names are not reported.
    const Case cases[] = {
        {"no record", false, {}, false, false, 0, {}},
        {"phone", true, {3, 5, kDeviceGestures}, true, true, 5, kDeviceGestures},
        {"tablet", true, {3, 11, kDeviceGestures}, true, true, 11, kDeviceGestures},
        {"touch only", true, {1, 2, kDeviceGestures}, true, false, 2, {}},
        {"gestures only", true, {2, 1, {"gesturePan"}}, false, true, 1, {"gesturePan"}},
        {"gestures, no names", true, {2, 1, {}}, false, true, 1, {}},
    };
    for (const Case& c : cases) {
        if (c.hasRecord) player->setTouchCapabilities(c.capabilities);
        EXPECT_EQ(get(multitouch(), "supportsTouchEvents"), boolToAtom(c.touchEvents)) << c.what;
        EXPECT_EQ(get(multitouch(), "supportsGestureEvents"), boolToAtom(c.gestureEvents)) << c.what;
        EXPECT_EQ(core->toInt32(get(multitouch(), "maxTouchPoints")), c.maxTouchPoints) << c.what;
        EXPECT_EQ(gestures(), c.gestures) << c.what;
        // With no gestures to report script reads null and not an empty vector, even in the last
        // row, where gesture events are supported.
        if (c.gestures.empty()) {
            EXPECT_TRUE(isNullAtom(get(multitouch(), "supportedGestures"))) << c.what;
        }
    }
}

TEST_F(MultitouchTest, EachReadOfTheGesturesIsAFreshVector) {
    player->setTouchCapabilities({3, 5, kDeviceGestures});
    const Atom first = get(multitouch(), "supportedGestures");
    // The vector is both lengthened and overwritten, so either kind of change would show in the
    // next read if script were handed shared storage.
    call(first, "push", {text("gestureDirectionalTap")});
    atomObject(first)->setUintProperty(0, text("changed"));
    EXPECT_EQ(gestures(), kDeviceGestures);
    EXPECT_NE(get(multitouch(), "supportedGestures"), first);
}

// Only the root player reports the platform's touch support.
TEST_F(MultitouchTest, APlayerThatIsNotTheRootSupportsNoTouchEvents) {
    player->setTouchCapabilities({3, 5, kDeviceGestures});
    // `root` is a local that the player only points to, so the player must be made its own root
    // again before this function ends.
    CorePlayer root(nullptr);
    player->rootPlayer = &root;
    EXPECT_EQ(get(multitouch(), "supportsTouchEvents"), kFalseAtom);
    EXPECT_EQ(get(multitouch(), "supportsGestureEvents"), kFalseAtom);
    player->rootPlayer = player.get();
}

TEST_F(MultitouchTest, MapTouchToMouseIsThePlayersSwitchAndStartsOn) {
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), kTrueAtom);
    set(multitouch(), "mapTouchToMouse", kFalseAtom);
    // The property and the player's field are checked in both directions: a write from script
    // shows in the field, and a write to the field shows in script, so no second copy is kept.
    EXPECT_FALSE(player->mapTouchToMouse);
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), kFalseAtom);
    player->mapTouchToMouse = true;
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), kTrueAtom);
}

TEST_F(MultitouchTest, MultitouchCannotBeConstructed) {
    EXPECT_EQ(raised([&] { construct(multitouch()); }).errorId, ErrorId::CannotInstantiate);
}

}  // namespace
}  // namespace Quenvar
