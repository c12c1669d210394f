// Touch and mouse input reaching script listeners: a movie's two rectangles, each the
// node of a Sprite, under the movie's root Sprite on the stage, shown through a view
// with a content rectangle of its own. Records go in through `View::onTouch`, mouse
// input through `CorePlayer::dispatchMouseEvent`, on a clock the test sets.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/system/ClipboardObject.h"
#include "base/platform/PlatformTimer.h"
#include "display/list/ButtonTracking.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/input/PointerInput.h"
#include "player/input/TouchPointState.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/PasteDeadlineSeen.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::DisplayList;
using coreplayer::GestureEventData;
using coreplayer::SObject;
using coreplayer::TouchEventData;

// The movie is 200 x 100 pixels; the view's content 400 x 300.
constexpr int32_t kMovieWidth = 200;
constexpr int32_t kMovieHeight = 100;
constexpr Zunder::SRECT kContent = {0, 400, 0, 300};
constexpr int32_t kPointerFixedOne = 0x10000;

// A player on the test's clock that records the touch drags the view asks for.
class InputPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    int32_t getTimer() override { return now; }
    bool supportsCursor() override { return showsCursor; }
    bool updateTouchDrag(int32_t touchId, const Zunder::SPOINT* point) override {
        if (!recordsDrags) return CorePlayer::updateTouchDrag(touchId, point);
        drags.emplace_back(touchId, *point);
        return dragMoves;
    }
    int32_t now = 1000;
    bool showsCursor = true;
    bool dragMoves = true;
    bool recordsDrags = true;
    std::vector<std::pair<int32_t, Zunder::SPOINT>> drags;
};

class ContentClient final : public coreplayer::ViewClient {
public:
    using ViewClient::ViewClient;
    void getContentRect(Zunder::SRECT* rect) override { *rect = kContent; }
    void releaseMouse() override { ++releases; }
    int releases = 0;
};

sw::Shape square(uint16_t id) {
    sw::Shape shape = sw::solidShape(id, sw::Rgba{255, 0, 0, 255});
    shape.path.moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).lineTo(0, 1000).lineTo(0, 0);
    return shape;
}

// A: the square, 50 pixels a side, at the origin; B: the square at twice the size, at
// (100, 25) pixels, beside it.
std::vector<uint8_t> twoSquaresMovie(uint8_t version) {
    sw::MovieDescription movie;
    movie.version = version;
    movie.frameSize = sw::Rect{0, kMovieWidth * 20, 0, kMovieHeight * 20};
    sw::PlaceObject a;
    a.depth = 1;
    a.characterId = 1;
    sw::PlaceObject b;
    b.depth = 2;
    b.characterId = 1;
    b.matrix = sw::Matrix{2 * kPointerFixedOne, 0, 0, 2 * kPointerFixedOne, 2000, 500};
    movie.frames.push_back(sw::Frame{std::nullopt, {square(1), a, b}});
    return sw::writeMovie(movie);
}

class PointerDispatchTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        log() = ListenerLog{};
        movie = loadRootMovie(*this, *player, twoSquaresMovie(swfVersion()));
        player->movieLoaded = true;
        stageObject = stage();
        root = scriptObjectOf(movieRoot());
        a = scriptObjectOf(movieRoot()->childAtDepth(1));
        b = scriptObjectOf(movieRoot()->childAtDepth(2), keepsB());
        coreplayer::View* made = coreplayer::View::create(player.get(), &list());
        list().view = made;
        made->setClient(std::make_unique<ContentClient>(made));
        view = made;
        layOut(DisplayList::kShowAll, 1);
    }
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<InputPlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    virtual uint8_t swfVersion() const { return 16; }
    virtual bool keepsB() const { return true; }

    DisplayList& list() { return player->displayList; }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    ContentClient& client() { return static_cast<ContentClient&>(*view->getClient()); }
    void layOut(uint32_t flags, float contentScale) {
        list().layoutFlags = flags;
        list().scaleFactors.set(0, contentScale);
        list().recalculateViewLayout();
    }
    Atom stage() {
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        if (!playerCore->stage())
            playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        return keep(playerCore->stage()->toAtom());
    }
    SObject* movieRoot() { return movieRootOf(list()); }
    // A new Sprite whose own placeholder node is dropped, linked to the placed node.
    Atom scriptObjectOf(SObject* placed, bool kept = true) {
        Atom receiver[1] = {kNullObjectAtom};
        const Atom made = atomObject(definition("Sprite", "vantor.display"))->construct(0, receiver);
        if (kept) keep(made);
        auto* object = static_cast<DisplayObject*>(atomObject(made));
        SObject* placeholder = object->sobject();
        std::erase(player->detachedObjects, placeholder);
        placeholder->destroy();
        DisplayObject::setSObject(object, placed);
        return made;
    }
    void listen(Atom target, const std::vector<const char*>& types) {
        for (const char* type : types)
            call(target, "addEventListener", {text(type), listeners->listener("a")});
    }
    bool touch(uint8_t phases, int32_t id, double x, double y, bool primary = true) {
        TouchEventData data;
        data.id = id;
        data.primaryPoint = primary;
        data.x = float(x);
        data.y = float(y);
        data.contactX = data.contactY = data.pressure = 1.0f;
        data.stage = phases;
        return view->onTouch(&data);
    }
    bool mouse(int32_t kind, int32_t x, int32_t y,
               int32_t clickCount = coreplayer::CorePlayer::kClickCountByTiming) {
        return player->dispatchMouseEvent(&list(), kind, x, y, clickCount, nullptr);
    }
    // "type@name" for each event the listeners got, by the object whose listener got it.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < log().types.size(); ++i)
            out.push_back(log().types[i] + "@" + nameOf(log().currentTargets[i]));
        return out;
    }
    std::string nameOf(Atom target) const {
        if (target == a) return "a";
        if (target == b) return "b";
        if (target == root) return "root";
        if (button && target == button) return "button";
        if (target == stageObject) return "stage";
        if (target == kNullObjectAtom) return "null";
        return "?";
    }
    coreplayer::PointerInput& input() { return player->pointerInputState(); }

    std::unique_ptr<InputPlayer> player;
    std::unique_ptr<Listeners> listeners;
    coreplayer::ScriptPlayer* movie = nullptr;
    coreplayer::View* view = nullptr;
    Atom stageObject = 0, root = 0, a = 0, b = 0;
    Atom button = 0;
};

constexpr uint8_t kBegin = TouchEventData::kBegin;
constexpr uint8_t kMove = TouchEventData::kMove;
constexpr uint8_t kEnd = TouchEventData::kEnd;
constexpr uint8_t kPlatformBegin = kBegin | kMove;

constexpr uint32_t kTopLeft = DisplayList::kAlignTop | DisplayList::kAlignLeft;

// Where a view pixel lands, by scale mode, alignment and content scale: the object hit
// and the event's stage and local points. The movie's top left lands at the view's
// (0, 50) under showAll, its frame is scaled 2 x 3 under exactFit, 3 x 3 from (-100, 0)
// under noBorder, and shown unscaled (times the content scale) under noScale.
TEST_F(PointerDispatchTest, ATouchReachesTheObjectUnderItWithItsStageAndLocalPoints) {
    struct Case {
        uint32_t flags;
        float contentScale;
        int32_t viewX, viewY;
        const char* hit;
        double stageX, stageY, localX, localY;
    };
    const Case cases[] = {
        {DisplayList::kShowAll, 1, 40, 110, "a", 20, 30, 20, 30},
        {DisplayList::kShowAll, 2, 40, 110, "a", 20, 30, 20, 30},
        {DisplayList::kShowAll | kTopLeft, 1, 300, 120, "b", 150, 60, 25, 17.5},
        {DisplayList::kShowAll, 1, 300, 170, "b", 150, 60, 25, 17.5},
        {DisplayList::kExactFit, 1, 300, 180, "b", 150, 60, 25, 17.5},
        {DisplayList::kExactFit, 2, 40, 90, "a", 20, 30, 20, 30},
        {DisplayList::kNoBorder, 1, 350, 180, "b", 150, 60, 25, 17.5},
        {DisplayList::kNoBorder | kTopLeft, 1, 60, 90, "a", 20, 30, 20, 30},
        {DisplayList::kNoScale, 1, 250, 160, "b", 150, 60, 25, 17.5},
        {DisplayList::kNoScale | kTopLeft, 1, 20, 30, "a", 20, 30, 20, 30},
        {DisplayList::kNoScale, 2, 300, 170, "b", 150, 60, 25, 17.5},
        {DisplayList::kNoScale | kTopLeft, 2, 40, 60, "a", 20, 30, 20, 30},
        // Between the squares nothing is hit: the stage is the target.
        {DisplayList::kShowAll | kTopLeft, 1, 150, 20, "stage", 75, 10, 75, 10},
    };
    listen(stageObject, {"touchBegin"});
    int32_t id = 0;
    for (const Case& c : cases) {
        layOut(c.flags, c.contentScale);
        log() = ListenerLog{};
        const auto where = ::testing::Message() << "flags " << c.flags << " scale " << c.contentScale
                                                << " at (" << c.viewX << ", " << c.viewY << ")";
        EXPECT_TRUE(touch(kPlatformBegin, ++id, c.viewX, c.viewY)) << where;
        ASSERT_EQ(received().size(), 1u) << where;
        EXPECT_EQ(nameOf(log().targets[0]), c.hit) << where;
        EXPECT_DOUBLE_EQ(log().stagePoints[0].first, c.stageX) << where;
        EXPECT_DOUBLE_EQ(log().stagePoints[0].second, c.stageY) << where;
        EXPECT_DOUBLE_EQ(log().localPoints[0].first, c.localX) << where;
        EXPECT_DOUBLE_EQ(log().localPoints[0].second, c.localY) << where;
        EXPECT_EQ(log().touchPoints[0], std::make_pair(id, true)) << where;
    }
}

// Points the platform gives as NaN or infinite are 0 and the range's ends, never an
// integer conversion out of range: NaN lands where 0 does, and an infinite point hits
// nothing.
TEST_F(PointerDispatchTest, NaNAndInfinitePointsAreTakenAsZeroAndTheRangesEnds) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(stageObject, {"touchBegin"});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(touch(kPlatformBegin, 1, 0, 20));
    EXPECT_TRUE(touch(kPlatformBegin, 2, nan, 20));
    EXPECT_TRUE(touch(kPlatformBegin, 3, infinity, -infinity));
    ASSERT_EQ(log().targets.size(), 3u);
    EXPECT_EQ(log().targets[1], log().targets[0]);
    EXPECT_EQ(log().localPoints[1], log().localPoints[0]);
    EXPECT_EQ(nameOf(log().targets[2]), "stage");
}

// Two fingers: each keeps its own id and state; only the first is primary; a begin
// that carries the move bit sends no touchMove; the roll events follow the first move
// onto an object, and a touch's tap comes only where it began.
TEST_F(PointerDispatchTest, TwoFingersKeepTheirIdsPhasesAndTapsApart) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(a, {"touchBegin", "touchMove", "touchEnd", "touchTap", "touchOver", "touchOut", "touchRollOver",
               "touchRollOut"});
    listen(b, {"touchBegin", "touchMove", "touchEnd", "touchTap", "touchOver", "touchOut", "touchRollOver",
               "touchRollOut"});
    EXPECT_TRUE(touch(kPlatformBegin, 7, 20, 20, true));     // finger 7 on a
    EXPECT_TRUE(touch(kPlatformBegin, 9, 250, 100, false));  // finger 9 on b
    EXPECT_TRUE(touch(kMove, 7, 250, 100, true));            // 7 moves onto b
    EXPECT_TRUE(touch(kEnd, 9, 250, 100, false));            // 9 ends where it began: a tap
    EXPECT_TRUE(touch(kEnd, 7, 250, 100, true));             // 7 ends away from a: no tap
    const std::vector<std::string> expected = {
        "touchBegin@a", "touchRollOver@a", "touchOver@a",    "touchBegin@b",   "touchRollOver@b",
        "touchOver@b",  "touchMove@b",     "touchOut@a",     "touchRollOut@a", "touchRollOver@b",
        "touchOver@b",  "touchEnd@b",      "touchTap@b",     "touchOut@b",     "touchRollOut@b",
        "touchEnd@b",   "touchOut@b",      "touchRollOut@b",
    };
    EXPECT_EQ(received(), expected);
    const std::vector<std::pair<int32_t, bool>> ids = {
        {7, true}, {7, true}, {7, true},  {9, false}, {9, false}, {9, false}, {7, true}, {7, true}, {7, true},
        {7, true}, {7, true}, {9, false}, {9, false}, {9, false}, {9, false}, {7, true}, {7, true}, {7, true},
    };
    EXPECT_EQ(log().touchPoints, ids);
    EXPECT_EQ(input().touchPoints->count(), 0u);
}

// The samples and tool buttons of the platform's record reach every event it makes,
// each with a copy of its own. The samples are in the window space the stage matrix maps
// stage twips into; they come out as stage pixels, the third float unchanged. A record
// without samples or buttons gives none.
TEST_F(PointerDispatchTest, ARecordsSamplesAndToolButtonsReachItsEventsInStagePixels) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(b, {"touchBegin", "touchOver", "touchEnd"});
    Zunder::SPOINT first, second;
    list().stageMatrix.transformPoint(Zunder::SPOINT{150 * 20, 60 * 20}, first);
    list().stageMatrix.transformPoint(Zunder::SPOINT{125 * 20, 50 * 20}, second);
    std::vector<float> samples = {float(first.x), float(first.y), 0.5f, float(second.x), float(second.y), 1};
    TouchEventData data;
    data.id = 1;
    data.primaryPoint = true;
    data.x = 300;
    data.y = 120;
    data.samples = samples.data();
    data.samplesLength = uint32_t(samples.size());
    data.buttonsDown = 0b0000'0101;
    data.stage = kPlatformBegin;
    EXPECT_TRUE(view->onTouch(&data));
    const coreplayer::TouchPointState* kept = input().touchPoints->find(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data.samples, nullptr) << "the touch's state names no buffer of the platform's";
    EXPECT_EQ(kept->data.samplesLength, 0u);
    samples.assign(samples.size(), -1);  // the platform's buffer is its own again
    EXPECT_TRUE(touch(kEnd, 1, 300, 120));
    EXPECT_EQ(received(), (std::vector<std::string>{"touchBegin@b", "touchOver@b", "touchEnd@b"}));
    const std::vector<float> stagePixels = {150, 60, 0.5f, 125, 50, 1};
    EXPECT_EQ(log().touchSamples, (std::vector<std::vector<float>>{stagePixels, stagePixels, {}}));
    EXPECT_EQ(log().toolButtons, (std::vector<uint8_t>{0b101, 0b101, 0}));
}

// An unknown id's move or end sends nothing and keeps no state; a touch whose end never
// came is replaced by the next begin of its id.
TEST_F(PointerDispatchTest, UnknownIdsAndLostEndsLeaveNoStateBehind) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(a, {"touchBegin", "touchMove", "touchEnd", "touchTap"});
    bool prevented = true;
    TouchEventData data;
    data.id = 42;
    data.x = data.y = 20;
    for (uint8_t phases : {kMove, kEnd}) {
        data.stage = phases;
        EXPECT_TRUE(player->dispatchTouchEvent(&list(), data, &prevented));
        EXPECT_FALSE(prevented);
    }
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(input().touchPoints->count(), 0u);

    EXPECT_TRUE(touch(kPlatformBegin, 3, 20, 20));
    EXPECT_TRUE(touch(kPlatformBegin, 3, 20, 20));
    EXPECT_EQ(input().touchPoints->count(), 1u);
    EXPECT_TRUE(touch(kEnd, 3, 20, 20));
    EXPECT_EQ(input().touchPoints->count(), 0u);
}

// The view drops what no script could hear, and what comes while the player takes no
// input; a pure move is held back while scripts are held, an end is not.
TEST_F(PointerDispatchTest, TheViewDropsRecordsThePlayerCannotTakeNow) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    EXPECT_FALSE(touch(kPlatformBegin, 1, 20, 20)) << "no touch listener";
    EXPECT_EQ(input().touchPoints->count(), 0u);
    listen(a, {"touchBegin", "touchMove", "touchEnd"});
    EXPECT_FALSE(touch(0, 1, 20, 20)) << "a stationary touch";
    EXPECT_TRUE(touch(kPlatformBegin, 1, 20, 20));

    player->setScriptsSuspended(true);
    EXPECT_FALSE(touch(kMove, 1, 21, 20)) << "a pure move while scripts are held";
    EXPECT_TRUE(touch(kEnd, 1, 21, 20)) << "an end while scripts are held";
    player->setScriptsSuspended(false);

    player->movieLoaded = false;
    EXPECT_FALSE(touch(kPlatformBegin, 2, 20, 20)) << "content not running";
    player->movieLoaded = true;

    player->pauseState.pause();
    EXPECT_FALSE(touch(kPlatformBegin, 2, 20, 20)) << "paused";
    player->pauseState.resume();

    player->resourceLimitHit = true;
    EXPECT_FALSE(touch(kPlatformBegin, 2, 20, 20)) << "stopped after a resource limit";
    EXPECT_EQ(received(), (std::vector<std::string>{"touchBegin@a", "touchEnd@a"}));
}

// A pure move drags inside the content rectangle, its right and bottom edges included;
// an end drags to its point wherever it is, but only while a drag runs.
TEST_F(PointerDispatchTest, ATouchDragFollowsMovesInsideTheContentEdgesIncluded) {
    listen(a, {"touchBegin"});
    struct Case {
        uint8_t phases;
        int32_t x, y;
        bool dragRuns;
        bool drags;
    };
    const Case cases[] = {
        {kMove, 400, 300, false, true},  {kMove, 401, 300, false, false},
        {kMove, 400, 301, false, false}, {kMove, 0, 0, false, true},
        {kMove, -1, 0, false, false},    {kEnd, 900, 900, true, true},
        {kEnd, 900, 900, false, false},  {kPlatformBegin, 10, 10, false, false},
    };
    for (const Case& c : cases) {
        player->drags.clear();
        player->dragObject = c.dragRuns ? movieRoot() : nullptr;
        touch(c.phases, 5, c.x, c.y);
        EXPECT_EQ(player->drags.size(), c.drags ? 1u : 0u) << int(c.phases) << " at " << c.x << ", " << c.y;
    }
    player->dragObject = nullptr;
}

// The hovering pen: begin, move and end of its proximity, with its own roll events; a
// proximity move or end without a pen sends nothing.
TEST_F(PointerDispatchTest, ThePensProximityHasItsOwnPhasesAndRolls) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(a, {"proximityBegin", "proximityMove", "proximityEnd", "proximityOver", "proximityOut",
               "proximityRollOver", "proximityRollOut"});
    EXPECT_TRUE(touch(TouchEventData::kProximityMove, 1, 20, 20)) << "no pen yet";
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(touch(TouchEventData::kProximityBegin, 1, 20, 20));
    EXPECT_TRUE(touch(TouchEventData::kProximityMove, 1, 21, 20));
    EXPECT_TRUE(touch(TouchEventData::kProximityEnd, 1, 21, 20));
    EXPECT_EQ(received(), (std::vector<std::string>{
                              "proximityBegin@a", "proximityMove@a", "proximityRollOver@a", "proximityOver@a",
                              "proximityEnd@a", "proximityOut@a", "proximityRollOut@a"}));
    EXPECT_EQ(input().proximityPoint.get(), nullptr);
}

// A gesture stays with the object it began on while its samples continue it, wherever
// the fingers go; a sample that does not continue starts over where it is. The view
// hands gestures on while scripts are held, and drops them when nobody listens.
TEST_F(PointerDispatchTest, AGestureStaysWithTheObjectItBeganOn) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    coreplayer::GestureEventData gesture;
    gesture.init();
    gesture.type = core->internStringLatin1("gestureZoom");
    gesture.phase = coreplayer::GestureEventData::kBegin;
    gesture.x = gesture.y = 20;
    EXPECT_FALSE(view->onGesture(&gesture)) << "nobody listens";
    listen(a, {"gestureZoom"});
    listen(b, {"gestureZoom"});
    SObject* nodeA = movieRoot()->childAtDepth(1);
    SObject* nodeB = movieRoot()->childAtDepth(2);
    struct Case {
        int32_t x, y;
        bool continuing;
        SObject* target;
    };
    const Case cases[] = {
        {20, 20, false, nodeA}, {250, 100, true, nodeA}, {250, 100, false, nodeB}, {20, 20, true, nodeB}};
    player->setScriptsSuspended(true);
    for (const Case& c : cases) {
        gesture.x = c.x;
        gesture.y = c.y;
        gesture.continuing = c.continuing;
        EXPECT_TRUE(view->onGesture(&gesture)) << c.x << ", " << c.y;
        EXPECT_EQ(input().gestureTarget.get(), c.target) << c.x << ", " << c.y;
    }
    player->setScriptsSuspended(false);
}

// A transform record reaches its listener as a TransformGestureEvent with the record's
// phase, scale, rotation, offsets and velocity; a two-finger tap as a plain GestureEvent.
TEST_F(PointerDispatchTest, GestureRecordsArriveAsTheirEventClassesWithTheirPhase) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(a, {"gestureZoom", "gestureTwoFingerTap"});
    coreplayer::GestureEventData zoom;
    zoom.init();
    zoom.type = core->internStringLatin1("gestureZoom");
    zoom.x = zoom.y = 20;
    zoom.isTransform = 1;
    zoom.scaleX = zoom.scaleY = 1.5f;
    zoom.rotation = 30;
    zoom.offsetX = -2;
    zoom.offsetY = 4;
    zoom.velocity = 0;
    struct Case {
        uint16_t phase;
        uint8_t continuing;
    };
    for (const Case& c : {Case{GestureEventData::kBegin, 0}, Case{GestureEventData::kUpdate, 1},
                          Case{GestureEventData::kEnd, 1}}) {
        zoom.phase = c.phase;
        zoom.continuing = c.continuing;
        EXPECT_TRUE(view->onGesture(&zoom));
    }
    coreplayer::GestureEventData tap;
    tap.init();
    tap.type = core->internStringLatin1("gestureTwoFingerTap");
    tap.x = tap.y = 20;
    tap.phase = GestureEventData::kAll;
    EXPECT_TRUE(view->onGesture(&tap));
    EXPECT_EQ(received(), (std::vector<std::string>{"gestureZoom@a", "gestureZoom@a", "gestureZoom@a",
                                                    "gestureTwoFingerTap@a"}));
    EXPECT_EQ(log().gestures, (std::vector<std::string>{"Transform begin 1.5,1.5 30 -2,4 0",
                                                        "Transform update 1.5,1.5 30 -2,4 0",
                                                        "Transform end 1.5,1.5 30 -2,4 0", "Gesture all"}));
}

// ----- mouse

class MouseDispatchTest : public PointerDispatchTest {
protected:
    void SetUp() override {
        PointerDispatchTest::SetUp();
        layOut(DisplayList::kShowAll | kTopLeft, 1);
        set(a, "doubleClickEnabled", kTrueAtom);
    }
    static constexpr int32_t kAtA = 20, kAtB = 250;
    // Presses and releases on a at `time`.
    void clickA(int32_t time) {
        player->now = time;
        mouse(coreplayer::CorePlayer::kPrimaryDown, kAtA, kAtA);
        mouse(coreplayer::CorePlayer::kPrimaryUp, kAtA, kAtA);
    }
};

TEST_F(MouseDispatchTest, TwoClicksMakeADoubleClickUpTo499MsApartWithoutAMoveBetween) {
    listen(a, {"click", "doubleClick"});
    struct Case {
        int32_t gap;
        bool moveBetween;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {0, false, {"click@a", "doubleClick@a"}},
        {499, false, {"click@a", "doubleClick@a"}},
        {500, false, {"click@a", "click@a"}},
        {100, true, {"click@a", "click@a"}},
    };
    int32_t time = 10000;
    for (const Case& c : cases) {
        log() = ListenerLog{};
        time += 5000;
        clickA(time);
        if (c.moveBetween) mouse(coreplayer::CorePlayer::kMouseMoved, kAtA + 1, kAtA);
        clickA(time + c.gap);
        EXPECT_EQ(received(), c.events) << "gap " << c.gap << (c.moveBetween ? " with a move" : "");
    }
    // A third quick click after a double click is a plain click.
    log() = ListenerLog{};
    time += 5000;
    clickA(time);
    clickA(time + 10);
    clickA(time + 20);
    EXPECT_EQ(received(), (std::vector<std::string>{"click@a", "doubleClick@a", "click@a"}));
}

// The right and the middle button click where they were pressed, with no
// releaseOutside elsewhere.
TEST_F(MouseDispatchTest, RightAndMiddleButtonsClickWhereTheyWerePressed) {
    using Player = coreplayer::CorePlayer;
    struct Case {
        int32_t down, up;
        int32_t upX;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {Player::kRightDown, Player::kRightUp, kAtA, {"rightMouseDown@a", "rightMouseUp@a", "rightClick@a"}},
        {Player::kRightDown, Player::kRightUp, kAtB, {"rightMouseDown@a", "rightMouseUp@b"}},
        {Player::kMiddleDown,
         Player::kMiddleUp,
         kAtA,
         {"middleMouseDown@a", "middleMouseUp@a", "middleClick@a"}},
        {Player::kMiddleDown, Player::kMiddleUp, kAtB, {"middleMouseDown@a", "middleMouseUp@b"}},
    };
    for (Atom target : {a, b})
        listen(target, {"rightMouseDown", "rightMouseUp", "rightClick", "middleMouseDown", "middleMouseUp",
                        "middleClick", "releaseOutside"});
    for (const Case& c : cases) {
        log() = ListenerLog{};
        mouse(c.down, kAtA, kAtA, 1);
        mouse(c.up, c.upX, c.upX == kAtA ? kAtA : 100, 1);
        EXPECT_EQ(received(), c.events) << c.down << " then " << c.up << " at " << c.upX;
    }
}

class ReleaseOutsideTest : public MouseDispatchTest, public ::testing::WithParamInterface<int> {
protected:
    uint8_t swfVersion() const override { return uint8_t(GetParam()); }
};

// Pressing on a and releasing on b: b gets the mouseUp, a releaseOutside from SWF 16,
// nobody a click.
TEST_P(ReleaseOutsideTest, AReleaseAwayFromThePressIsOutsideFromSwf16) {
    listen(a, {"mouseUp", "releaseOutside", "click"});
    listen(b, {"mouseUp", "releaseOutside", "click"});
    mouse(coreplayer::CorePlayer::kPrimaryDown, kAtA, kAtA);
    mouse(coreplayer::CorePlayer::kPrimaryUp, kAtB, 100);
    std::vector<std::string> expected = {"mouseUp@b"};
    if (GetParam() >= 16) expected.push_back("releaseOutside@a");
    EXPECT_EQ(received(), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, ReleaseOutsideTest, ::testing::Values(15, 16));

// A release, and a touch's end, that began on a and ends on b: b clicks and taps only as a
// button-mode object that tracks as a menu.
TEST_F(MouseDispatchTest, AMenuButtonClicksAndTapsOnAReleaseThatBeganElsewhere) {
    listen(b, {"click", "touchTap"});
    set(b, "buttonMode", kTrueAtom);
    auto* objectB = static_cast<InteractiveObject*>(atomObject(b));
    for (bool menu : {false, true}) {
        log() = ListenerLog{};
        objectB->setLegacyBooleanProperty(InteractiveObject::LegacyProperty::TrackAsMenu, menu);
        mouse(coreplayer::CorePlayer::kPrimaryDown, kAtA, kAtA);
        mouse(coreplayer::CorePlayer::kPrimaryUp, kAtB, 100);
        touch(kBegin, 1, kAtA, kAtA);
        touch(kEnd, 1, kAtB, 100);
        const std::vector<std::string> clicked = {"click@b", "touchTap@b"};
        EXPECT_EQ(received(), menu ? clicked : std::vector<std::string>{}) << "trackAsMenu " << menu;
    }
}

class RollOrderTest : public MouseDispatchTest, public ::testing::WithParamInterface<int> {
protected:
    uint8_t swfVersion() const override { return uint8_t(GetParam()); }
};

// Moving from a onto b (siblings under the root) and then off every object: the root
// gets no roll while the pointer stays inside it; leaving it for nothing sends its
// roll-out, outermost first below SWF 10.
TEST_P(RollOrderTest, RollEventsRunInwardBelowSwf10AndOutwardFrom10) {
    for (Atom target : {root, a, b}) listen(target, {"mouseOver", "mouseOut", "rollOver", "rollOut"});
    mouse(coreplayer::CorePlayer::kMouseMoved, kAtA, kAtA);
    mouse(coreplayer::CorePlayer::kMouseMoved, kAtB, 100);
    mouse(coreplayer::CorePlayer::kMouseMoved, 150, 20);
    const bool inward = GetParam() < 10;
    std::vector<std::string> expected;
    // Onto a from nothing: always first to last.
    for (const char* e : {"rollOver@a", "rollOver@root", "mouseOver@a", "mouseOver@root"})
        expected.push_back(e);
    // a to b: out and roll-out, then the roll-over in the version's order.
    for (const char* e :
         {"mouseOut@a", "mouseOut@root", "rollOut@a", "rollOver@b", "mouseOver@b", "mouseOver@root"})
        expected.push_back(e);
    // b to nothing: mouseOut bubbles, the roll-outs in the version's order.
    expected.push_back("mouseOut@b");
    expected.push_back("mouseOut@root");
    if (inward) {
        expected.push_back("rollOut@root");
        expected.push_back("rollOut@b");
    } else {
        expected.push_back("rollOut@b");
        expected.push_back("rollOut@root");
    }
    EXPECT_EQ(received(), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, RollOrderTest, ::testing::Values(9, 10));

// Content that moves under a resting pointer: after a frame advance the object that
// left the pointer hears its out and roll-out, and the one that came under it its
// roll-over and over, as a move would have sent them. Each row: the pointer (a mouse, a
// touch screen's with or without a finger down, one never seen) and whether a press is
// tracked; only a known pointer without a tracked press is tested again.
TEST_F(MouseDispatchTest, ContentMovingUnderARestingPointerSendsItsRollEventsAtTheNextFrame) {
    using coreplayer::CorePlayer;
    for (Atom target : {a, b}) listen(target, {"mouseOver", "mouseOut", "rollOver", "rollOut"});
    struct Case {
        const char* name;
        bool showsCursor;
        int32_t buttonState;
        bool pressTracked;
        bool retested;
    };
    const Case cases[] = {
        {"a mouse", true, CorePlayer::kButtonUp, false, true},
        {"a touch screen without a finger", false, CorePlayer::kButtonUp, false, false},
        {"a touch screen's finger", false, CorePlayer::kButtonDown, false, true},
        {"a press held", true, CorePlayer::kButtonDown, true, false},
        {"a pointer never seen", true, CorePlayer::kPointerOutside, false, false},
    };
    // The touch screen is asked of the Mouse class, which a player without its core lacks.
    player->setAvmCore(static_cast<coreplayer::PlayerAvmCore*>(core));
    using Events = std::vector<std::string>;
    const Events none, leaving{"mouseOut@a", "rollOut@a"}, arriving{"rollOver@b", "mouseOver@b"};
    for (const Case& c : cases) {
        set(a, "x", number(0));
        set(b, "x", number(100));
        set(b, "y", number(25));
        player->showsCursor = true;
        view->onMouseMove(kAtA, kAtA, true, false);
        player->showsCursor = c.showsCursor;
        player->mouseButtonState = c.buttonState;
        player->pressTracked = c.pressTracked;
        log() = ListenerLog{};
        set(a, "x", number(300));
        player->advanceFrame();
        EXPECT_EQ(received(), c.retested ? leaving : none) << c.name;
        log() = ListenerLog{};
        set(b, "x", number(0));
        set(b, "y", number(0));
        player->advanceFrame();
        EXPECT_EQ(received(), c.retested ? arriving : none) << c.name;
        player->pressTracked = false;
        view->onMouseMove(kAtB, 100, true, false);
    }
    player->showsCursor = true;
    player->releaseAvmCore();
}

// The hovered object removed from the list, then a move: it still gets its mouseOut,
// and it and its former ancestors not shared with the new chain their roll-outs.
TEST_F(MouseDispatchTest, AHoveredObjectRemovedStillHearsItsOutAtTheNextMove) {
    listen(a, {"mouseOut", "rollOut"});
    listen(root, {"rollOut", "rollOver"});
    listen(b, {"rollOver"});
    mouse(coreplayer::CorePlayer::kMouseMoved, kAtA, kAtA);
    log() = ListenerLog{};
    call(root, "removeChild", {a});
    mouse(coreplayer::CorePlayer::kMouseMoved, kAtB, 100);
    EXPECT_EQ(received(), (std::vector<std::string>{"mouseOut@a", "rollOut@a", "rollOver@b"}));
    EXPECT_EQ(input().savedOverChain.length(), 0u);
}

// Input state holds the objects weakly: an object the pointer pressed, clicked, hovered
// and touched is collected once nothing else reaches it, and the state then reads null.
class WeakInputTest : public MouseDispatchTest {
protected:
    bool keepsB() const override { return false; }
    __attribute__((noinline)) void useAndDropB() {
        listen(b, {"click", "touchBegin"});
        player->now = 30000;
        mouse(coreplayer::CorePlayer::kPrimaryDown, kAtB, 100);
        mouse(coreplayer::CorePlayer::kPrimaryUp, kAtB, 100);
        mouse(coreplayer::CorePlayer::kMouseMoved, kAtB, 100);
        touch(kPlatformBegin, 1, kAtB, 100);
        ASSERT_EQ(received(), (std::vector<std::string>{"click@b", "touchBegin@b"}));
        player->removeObject(movieRoot()->childAtDepth(2), true);
        b = 0;
        log() = ListenerLog{};
    }
    void collectAndReap() {
        for (int i = 0; i < 3; ++i) {
            gc->collect(false, true);
            gc->zct().reap(false);
        }
    }
};

TEST_F(WeakInputTest, InputStateKeepsNoDisplayObjectAlive) {
    Zunder::GCWeakRef* node = gc->getWeakRef(movieRoot()->childAtDepth(2));
    keep(Atom(node));
    useAndDropB();
    EXPECT_NE(input().hoverObjectRef.get(), nullptr);
    collectAndReap();
    EXPECT_EQ(node->peek(), nullptr);
    EXPECT_EQ(input().hoverObjectRef.get(), nullptr);
    EXPECT_EQ(input().mouseOverTarget.get(), nullptr);
    ASSERT_NE(input().touchPoints->find(1), nullptr);
    EXPECT_EQ(input().touchPoints->find(1)->beginObject.get(), nullptr);
    EXPECT_EQ(input().touchPoints->find(1)->overObject.get(), nullptr);
}

// ----- the view's mouse and key entries

class TakingListener final : public coreplayer::View::EventListener {
public:
    bool onMouseDown(coreplayer::View*, int32_t, int32_t) override { return true; }
    bool onMouseMove(coreplayer::View*, int32_t, int32_t) override { return true; }
    bool onMouseUp(coreplayer::View*, int32_t, int32_t) override { return true; }
};

class ViewEntryTest : public MouseDispatchTest {
protected:
    // The process record holds the button state the entries keep.
    void SetUp() override {
        MouseDispatchTest::SetUp();
        player->attachGlobals(globals);
    }
    coreplayer::CoreGlobals globals;
    enum class Entry { kMove, kDown, kUp, kDoubleClick };
    // One entry at a's point, a new point for each move; an up follows a press the view
    // tracks.
    bool enter(Entry entry) {
        using E = Entry;
        switch (entry) {
            case E::kMove:
                return view->onMouseMove(kAtA + (++moves % 2), kAtA, false, false);
            case E::kDown:
                return view->onMouseDown(kAtA, kAtA, 1);
            case E::kUp:
                player->pressTracked = true;
                return view->onMouseUp(kAtA, kAtA, 1);
            case E::kDoubleClick:
                return view->onDoubleClick(kAtA, kAtA, 2);
        }
        return false;
    }
    bool buttonHeld() { return player->globals() && player->globals()->mouseButtonDown; }
    SObject* nodeA() { return movieRoot()->childAtDepth(1); }
    int moves = 0;
};

// Each entry passes or stops at the player's gate: nothing while paused, stopped or
// before the content runs; moves and downs not while scripts are held (an up and a
// double click still go); a native listener takes moves, downs and ups, never a double
// click. A down refused for held scripts still holds the button.
TEST_F(ViewEntryTest, TheMouseEntriesPassOnlyWhatThePlayerTakesNow) {
    listen(a, {"mouseMove", "mouseDown", "mouseUp", "doubleClick"});
    enum Gate { kOpen, kPaused, kSuspended, kNotRunning, kListenerTakes, kStopped };
    struct Case {
        Gate gate;
        const char* name;
        bool move, down, up, doubleClick;
    };
    const Case cases[] = {
        {kOpen, "open", true, true, true, true},
        {kPaused, "paused", false, false, false, false},
        {kSuspended, "scripts held", false, false, true, true},
        {kNotRunning, "content not running", false, false, false, false},
        {kListenerTakes, "a native listener takes it", false, false, false, true},
        {kStopped, "stopped after a resource limit", false, false, false, false},
    };
    TakingListener taker;
    const Entry entries[] = {Entry::kMove, Entry::kDown, Entry::kUp, Entry::kDoubleClick};
    const char* const names[] = {"mouseMove", "mouseDown", "mouseUp", "doubleClick"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gate == kPaused) player->pauseState.pause();
        if (c.gate == kSuspended) player->setScriptsSuspended(true);
        if (c.gate == kNotRunning) player->movieLoaded = false;
        if (c.gate == kListenerTakes) view->addListener(&taker);
        if (c.gate == kStopped) player->resourceLimitHit = true;
        const bool expected[] = {c.move, c.down, c.up, c.doubleClick};
        for (size_t i = 0; i < 4; ++i) {
            log() = ListenerLog{};
            EXPECT_EQ(enter(entries[i]), expected[i]) << names[i];
            const std::vector<std::string> heard = received();
            EXPECT_EQ(std::find(heard.begin(), heard.end(), std::string(names[i]) + "@a") != heard.end(),
                      expected[i])
                << names[i];
            if (entries[i] == Entry::kDown && c.gate == kSuspended) {
                EXPECT_TRUE(buttonHeld()) << "a refused down still holds the button";
            }
            if (entries[i] == Entry::kUp) {
                EXPECT_FALSE(buttonHeld());
            }
        }
        player->pauseState.resume();
        player->setScriptsSuspended(false);
        player->movieLoaded = true;
        if (c.gate == kListenerTakes) view->removeListener(&taker);
    }
}

// A move to the last point does nothing unless forced; a relative move is a move to
// the scripts. The pointer's view point and stage twips are kept.
TEST_F(ViewEntryTest, AMoveToTheLastPointIsHandledOnlyWhenForced) {
    listen(a, {"mouseMove"});
    EXPECT_TRUE(view->onMouseMove(30, 40, false, false));
    EXPECT_FALSE(view->onMouseMove(30, 40, false, false));
    EXPECT_TRUE(view->onMouseMove(30, 40, true, false));
    EXPECT_TRUE(view->onMouseMove(31, 40, false, true));
    EXPECT_EQ(received(), (std::vector<std::string>(3, "mouseMove@a")));
    EXPECT_EQ(player->mousePosition.x, 31);
    EXPECT_EQ(player->mousePosition.y, 40);
    EXPECT_EQ(player->mouseX, 310) << "view pixels are half stage pixels here";
    EXPECT_EQ(player->mouseY, 400);
}

// A down and its up are a click; an up without a down sends nothing but lets the button
// go; while the mouse is locked both land at (0, 0); a double click needs a count of 2.
TEST_F(ViewEntryTest, DownsAndUpsPairAndALockedMouseIsAtTheOrigin) {
    listen(a, {"doubleClick"});
    listen(b, {"mouseDown", "mouseUp", "click"});
    listen(stageObject, {"mouseDown"});
    EXPECT_TRUE(view->onMouseDown(kAtB, 100, 1));
    EXPECT_TRUE(buttonHeld());
    EXPECT_TRUE(view->onMouseUp(kAtB, 100, 1));
    EXPECT_FALSE(buttonHeld());
    EXPECT_FALSE(view->onMouseUp(kAtB, 100, 1)) << "no down waits for this up";
    view->mouseLocked = true;
    EXPECT_TRUE(view->onMouseDown(kAtB, 100, 1));
    EXPECT_FALSE(view->onMouseUp(kAtB, 100, 1)) << "nobody listens at the origin";
    view->mouseLocked = false;
    EXPECT_FALSE(view->onDoubleClick(kAtA, kAtA, 1));
    EXPECT_TRUE(view->onDoubleClick(kAtA, kAtA, 2));
    EXPECT_FALSE(player->userActionInProgress);
    EXPECT_EQ(received(), (std::vector<std::string>{"mouseDown@b", "mouseDown@stage", "mouseUp@b", "click@b",
                                                    "mouseDown@stage", "doubleClick@a"}));
    EXPECT_EQ(log().stagePoints[4], std::make_pair(0.0, 0.0)) << "the locked down is at the origin";
}

// Key codes (US layout) and the character codes the key events carry.
TEST(VantorKeyTest, KeysGiveTheirKeyAndCharacterCodes) {
    struct Case {
        int32_t code;
        bool special, numPad;
        int32_t keyCode;
        uint32_t charCode;
    };
    const Case cases[] = {
        {'a', false, false, 65, 'a'},    {'A', false, false, 65, 'A'},     {';', false, false, 186, ';'},
        {':', false, false, 186, ':'},   {'"', false, false, 222, '"'},    {')', false, false, 48, ')'},
        {'5', false, true, 101, '5'},    {'+', false, true, 107, '+'},     {'=', false, true, 0, '='},
        {19, false, false, 19, 19},      {0xE9, false, false, 0xE9, 0xE9}, {1, true, false, 37, 0},
        {6, true, false, 46, 127},       {13, true, false, 13, 13},        {18, true, false, 9, 9},
        {19, true, false, 27, 27},       {41, true, false, 112, 0},        {55, true, false, 126, 0},
        {59, true, false, 0x1000000, 0}, {104, true, false, 18, 0},        {20, true, false, -1, 0},
    };
    for (const Case& c : cases) {
        coreplayer::VantorKey key(c.code, c.special, false, false, false, false, c.numPad, false, false, 0);
        EXPECT_EQ(key.getKeyCode(), c.keyCode) << c.code << (c.special ? " special" : "");
        EXPECT_EQ(key.charCode(), c.charCode) << c.code << (c.special ? " special" : "");
        EXPECT_EQ(key.keyCode, c.keyCode) << "an unknown special id stays unknown";
    }
}

// A key's down and up reach the focused object, else the stage, with its key and
// character codes; the up carries the location of its down; a prevented down says so;
// newer content ignores an up no down waits for; nothing goes while paused.
TEST_F(ViewEntryTest, KeyDownsAndUpsReachTheFocusedObjectWithTheirCodes) {
    listen(stageObject, {"keyDown", "keyUp"});
    coreplayer::VantorKey letter('q', false, true, false, false, false, false, false, false, 2);
    coreplayer::VantorKey enterKey(13, true, false, false, false, false, false, false, false, 0);
    bool prevented = true;
    EXPECT_FALSE(view->onKeyUp(&letter)) << "no down waits for it";
    EXPECT_TRUE(view->onKeyDown(&letter, &prevented));
    EXPECT_FALSE(prevented);
    letter.location = 3;
    EXPECT_TRUE(view->onKeyUp(&letter));
    list().focusedObject = movieRoot()->childAtDepth(2);
    call(b, "addEventListener", {text("keyDown"), listeners->listener("preventer")});
    EXPECT_TRUE(view->onKeyDown(&enterKey, &prevented));
    EXPECT_TRUE(prevented);
    EXPECT_FALSE(player->userActionInProgress);
    player->pauseState.pause();
    EXPECT_FALSE(view->onKeyUp(&enterKey));
    player->pauseState.resume();
    EXPECT_EQ(view->keysDown, 0);
    list().focusedObject = nullptr;
    EXPECT_EQ(received(),
              (std::vector<std::string>{"keyDown@stage", "keyUp@stage", "keyDown@b", "keyDown@stage"}));
    EXPECT_EQ(log().keys,
              (std::vector<std::string>{"113 81 2 shift", "113 81 2 shift", "13 13 0", "13 13 0"}));
}

// A key press goes to the focused object: an edit command key as its event, any other
// key as the character it types (enter as a carriage return, space; a supplementary
// character as its pair), or nothing. A prevented event consumes the key; a special key
// that types nothing counts as handled unless it is one of the silent ones. The press
// after a prevented key down is dropped once unless forced.
TEST_F(ViewEntryTest, AKeyPressSendsItsCommandOrTextToTheFocusedObject) {
    struct Case {
        const char* name;
        int32_t code;
        bool special, noTextInput;
        const char* listener;
        bool result;
        const char* type;  // null: no event
        std::u16string text;
    };
    const Case cases[] = {
        {"letter", 'q', false, false, "a", false, "textInput", u"q"},
        {"letter, prevented", 'q', false, false, "preventer", true, "textInput", u"q"},
        {"supplementary", 0x1F600, false, false, "a", false, "textInput", u"\U0001F600"},
        {"enter", 13, true, false, "a", false, "textInput", u"\r"},
        {"space without text input", 32, true, true, "a", false, "textInput", u" "},
        {"letter without text input", 'q', false, true, "a", false, nullptr, u""},
        {"left arrow", 1, true, false, "a", true, nullptr, u""},
        {"a silent special", 0x4D, true, false, "a", false, nullptr, u""},
        {"copy", 10, true, false, "a", false, "copy", u""},
        {"paste, prevented", 11, true, false, "preventer", true, "paste", u""},
    };
    list().focusedObject = nodeA();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom listener = listeners->listener(c.listener);
        for (const char* type : {"textInput", "copy", "paste"})
            call(a, "addEventListener", {text(type), listener});
        log() = ListenerLog{};
        coreplayer::VantorKey key(c.code, c.special, false, false, false, c.noTextInput, false, false, false,
                                  0);
        int32_t out = 7;
        EXPECT_EQ(view->onKeyPress(&key, false, &out), c.result);
        EXPECT_EQ(out, 0);
        EXPECT_EQ(log().types, c.type ? std::vector<std::string>{c.type} : std::vector<std::string>{});
        if (c.type && std::string(c.type) == "textInput") {
            EXPECT_EQ(log().texts, std::vector<std::u16string>{c.text});
        }
        for (const char* type : {"textInput", "copy", "paste"})
            call(a, "removeEventListener", {text(type), listener});
    }
    listen(a, {"keyDown", "textInput"});
    call(a, "addEventListener", {text("keyDown"), listeners->listener("preventer")});
    coreplayer::VantorKey letter('q', false, false, false, false, false, false, false, false, 0);
    log() = ListenerLog{};
    view->onKeyDown(&letter, nullptr);
    EXPECT_FALSE(view->onKeyPress(&letter, false, nullptr)) << "dropped after the prevented down";
    view->onKeyPress(&letter, false, nullptr);
    view->onKeyDown(&letter, nullptr);
    view->onKeyPress(&letter, true, nullptr);
    EXPECT_EQ(log().types, (std::vector<std::string>{"keyDown", "keyDown", "textInput", "keyDown", "keyDown",
                                                     "textInput"}));
    list().focusedObject = nullptr;
    EXPECT_FALSE(view->onKeyPress(&letter, false, nullptr)) << "no focused object";
}

// The general clipboard may be read for 15 seconds from the start of a paste key's event;
// before and after the dispatch it may not.
TEST_F(ViewEntryTest, APasteKeyOpensTheGeneralClipboardForItsDispatchOnly) {
    list().focusedObject = nodeA();
    const Atom watcher = keep(construct(definition("DataHandlers", "test.clipboard")));
    call(a, "addEventListener", {text("paste"), get(watcher, "notePasteDeadline")});
    pasteDeadlineSeen = -1;
    const int64_t before = int64_t(Zunder::platformTimerMillis());
    coreplayer::VantorKey paste(11, true, false, false, false, false, false, false, false, 0);
    view->onKeyPress(&paste, false, nullptr);
    EXPECT_GE(pasteDeadlineSeen, before + int64_t(ClipboardObject::kPasteReadWindowMs));
    EXPECT_LE(pasteDeadlineSeen,
              int64_t(Zunder::platformTimerMillis()) + int64_t(ClipboardObject::kPasteReadWindowMs));
    EXPECT_EQ(player->pasteDeadline, -1);
    pasteDeadlineSeen = -1;
    coreplayer::VantorKey copy(10, true, false, false, false, false, false, false, false, 0);
    call(a, "addEventListener", {text("copy"), get(watcher, "notePasteDeadline")});
    view->onKeyPress(&copy, false, nullptr);
    EXPECT_EQ(pasteDeadlineSeen, -1) << "a copy key opens nothing";
    list().focusedObject = nullptr;
}

// startDrag then moves: without lock centre the object follows the pointer's movement,
// with it the object's origin goes under the pointer; bounds (in pixels) clamp the
// position, and a clamped drag moves back at once. View pixels are half stage pixels
// here; the drag starts with the pointer at view (20, 20), stage (200, 200) twips.
TEST_F(ViewEntryTest, ADragFollowsThePointerWithinItsBounds) {
    struct Case {
        const char* name;
        bool lockCenter;
        bool hasBounds;
        int32_t left, top, right, bottom;
        std::vector<std::pair<int32_t, int32_t>> moves;
        int32_t x, y;  // twips
    };
    const Case cases[] = {
        {"free", false, false, 0, 0, 0, 0, {{60, 40}}, 400, 200},
        {"centre locked", true, false, 0, 0, 0, 0, {{60, 40}}, 600, 400},
        {"clamped", false, true, 10, 5, 0, 0, {{60, 40}}, 200, 100},
        {"clamped, then back", false, true, 0, 0, 10, 5, {{60, 40}, {30, 20}}, 100, 0},
        {"centre locked and clamped", true, true, 0, 0, 10, 5, {{300, 200}}, 200, 100},
        {"outside the content", false, false, 0, 0, 0, 0, {{401, 40}}, 0, 0},
    };
    SObject* node = nodeA();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->matrix.tx = node->matrix.ty = 0;
        view->onMouseMove(20, 20, true, false);
        player->startDrag(node, c.lockCenter, {c.hasBounds, c.left, c.top, c.right, c.bottom});
        for (const auto& [x, y] : c.moves) view->onMouseMove(x, y, false, false);
        EXPECT_EQ(node->matrix.tx, c.x);
        EXPECT_EQ(node->matrix.ty, c.y);
        player->stopDrag();
    }
}

// Script bounds with NaN edges are 0 before they become twips, so the drag is held at the
// origin; a lock centre passes through.
TEST_F(ViewEntryTest, NaNDragBoundsHoldTheObjectAtTheOrigin) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Atom bounds =
        construct(definition("Rectangle", "vantor.geom"), {number(nan), number(0), number(10), number(nan)});
    view->onMouseMove(20, 20, true, false);
    call(a, "startDrag", {kTrueAtom, bounds});
    EXPECT_TRUE(view->onMouseMove(200, 150, false, false));
    EXPECT_EQ(nodeA()->matrix.tx, 0);
    EXPECT_EQ(nodeA()->matrix.ty, 0);
    call(a, "stopDrag");
}

// The pointer's movement is taken in stage units at each move, so a rescale of the stage
// between two moves keeps the grab point: the object stays under the pointer's stage
// point, and a locked centre goes to it.
TEST_F(ViewEntryTest, ADragAcrossAStageRescaleKeepsItsGrabPoint) {
    for (const bool lockCenter : {false, true}) {
        SCOPED_TRACE(lockCenter ? "centre locked" : "free");
        layOut(DisplayList::kShowAll | kTopLeft, 1);
        nodeA()->matrix.tx = nodeA()->matrix.ty = 0;
        view->onMouseMove(20, 20, true, false);
        player->startDrag(nodeA(), lockCenter, {});
        layOut(DisplayList::kNoScale | kTopLeft, 1);  // view pixels are stage pixels now
        EXPECT_TRUE(view->onMouseMove(30, 30, false, false));
        EXPECT_EQ(nodeA()->matrix.tx, lockCenter ? 600 : 400);
        EXPECT_EQ(nodeA()->matrix.ty, lockCenter ? 600 : 400);
        player->stopDrag();
    }
}

// A dragged object taken off the list ends its drag at the next move, which moves
// nothing; a touch drag ends the same way, and each moves while its object is on.
TEST_F(ViewEntryTest, ADraggedObjectTakenOffTheListEndsItsDrag) {
    view->onMouseMove(20, 20, true, false);
    player->startDrag(nodeA(), false, {});
    SObject* node = nodeA();
    call(root, "removeChild", {a});
    view->onMouseMove(60, 40, false, false);
    EXPECT_EQ(player->dragObject, nullptr);
    EXPECT_EQ(node->matrix.tx, 0);

    player->recordsDrags = false;
    SObject* nodeB = movieRoot()->childAtDepth(2);
    listen(b, {"touchBegin"});
    touch(kPlatformBegin, 4, kAtB, 100);
    coreplayer::TouchPointState* state = input().touchPoints->find(4);
    ASSERT_NE(state, nullptr);
    state->dragObject = nodeB;
    state->dragging = true;
    state->dragReference = Zunder::SPOINT{kAtB * 10, 1000};
    const int32_t startX = nodeB->matrix.tx;
    EXPECT_TRUE(touch(kMove, 4, kAtB + 10, 100));
    EXPECT_EQ(nodeB->matrix.tx, startX + 100);
    EXPECT_EQ(state->dragReference.x, kAtB * 10 + 100);
    EXPECT_EQ(player->dragObject, nullptr) << "the mouse drag is untouched";
    call(root, "removeChild", {b});
    EXPECT_FALSE(touch(kMove, 4, kAtB + 20, 100));
    EXPECT_EQ(state->dragObject.get(), nullptr);
    EXPECT_EQ(nodeB->matrix.tx, startX + 100);
}

class TouchTargetTest : public PointerDispatchTest, public ::testing::WithParamInterface<int> {
protected:
    uint8_t swfVersion() const override { return uint8_t(GetParam()); }
};

// A touch that lands on a large square goes to a small square near it when the small one
// lies inside the large one, is near enough and is much smaller: a is stretched to 200
// pixels, b shrunk to 10 at (100, 40), view pixels twice the stage's. From SWF 17 two
// siblings below the stage's top level never trade a touch.
TEST_P(TouchTargetTest, ATouchGoesToAMuchSmallerObjectNearItInsideTheOneItLandsOn) {
    const struct Case {
        const char* name;
        int32_t bScale;  // percent of the square's 50 pixels
        int32_t bX;      // stage pixels
        bool aVisible;
        int32_t viewX, viewY;
        const char* target;
        const char* fromSwf17;
    } cases[] = {
        {"on the large square beside the small one", 20, 100, true, 199, 80, "b", "a"},
        {"on the small square", 20, 100, true, 205, 85, "b", "b"},
        {"on the large square away from the small one", 20, 100, true, 170, 80, "a", "a"},
        {"beside a square not small enough", 100, 100, true, 199, 80, "a", "a"},
        {"beside a small square reaching out of the large one", 20, 196, true, 390, 80, "a", "a"},
        {"on nothing, near the small square", 20, 100, false, 199, 80, "b", "b"},
        {"on nothing, away from everything", 20, 100, false, 100, 80, "stage", "stage"},
    };
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(stageObject, {"touchBegin"});
    SObject* nodeA = movieRoot()->childAtDepth(1);
    SObject* nodeB = movieRoot()->childAtDepth(2);
    int32_t id = 0;
    for (const Case& c : cases) {
        Zunder::MATRIX large, small;
        large.setFixedScale(4 * kPointerFixedOne, 4 * kPointerFixedOne);
        small.setFixedScale(c.bScale * kPointerFixedOne / 100, c.bScale * kPointerFixedOne / 100);
        small.tx = c.bX * 20;
        small.ty = 40 * 20;
        nodeA->setMatrix(large);
        nodeB->setMatrix(small);
        set(a, "visible", c.aVisible ? kTrueAtom : kFalseAtom);
        log() = ListenerLog{};
        EXPECT_TRUE(touch(kPlatformBegin, ++id, c.viewX, c.viewY)) << c.name;
        ASSERT_EQ(received().size(), 1u) << c.name;
        EXPECT_EQ(nameOf(log().targets[0]), GetParam() >= 17 ? c.fromSwf17 : c.target) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, TouchTargetTest, ::testing::Values(16, 17));

// The touch target of one finger at one point is kept until the tree changes: a square
// moved under a kept point takes the next touch there.
TEST_F(PointerDispatchTest, AKeptTouchTargetEndsWhenTheTreeChanges) {
    layOut(DisplayList::kShowAll | kTopLeft, 1);
    listen(stageObject, {"touchBegin"});
    SObject* nodeB = movieRoot()->childAtDepth(2);
    EXPECT_TRUE(touch(kPlatformBegin, 1, 20, 20));
    Zunder::MATRIX moved = nodeB->matrix;
    moved.tx = moved.ty = 0;
    nodeB->setMatrix(moved);
    list().calc();
    EXPECT_TRUE(touch(kPlatformBegin, 1, 20, 20));
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(nameOf(log().targets[0]), "a");
    EXPECT_EQ(nameOf(log().targets[1]), "b");
}

// ----- a script button

// The view's pointer over a SimpleButton whose states are all a (so its hit area is a's
// square) and over b in button mode: the events each sequence sends, by the object
// hearing them at their target, the button state each step leaves, and the stage point
// of the last event. A drag off the button and a release outside end pressed outside and
// then idle, with releaseOutside instead of a click.
TEST_F(ViewEntryTest, AScriptButtonAndAButtonModeSpriteTrackThePointerAndClick) {
    button = keep(construct(definition("SimpleButton", "vantor.display"), {a, a, a, a}));
    call(root, "addChild", {button});
    set(b, "buttonMode", kTrueAtom);
    const std::vector<const char*> types = {"rollOver", "rollOut", "mouseDown",
                                            "mouseUp",  "click",   "releaseOutside"};
    listen(button, types);
    listen(b, types);
    SObject* buttonNode = static_cast<DisplayObject*>(atomObject(button))->sobject();
    enum Step { kMove, kDown, kUp };
    struct Point {
        Step step;
        int32_t x, y;
    };
    struct Case {
        const char* name;
        std::vector<Point> steps;
        std::vector<uint32_t> buttonStates;
        std::vector<std::string> events;
        std::pair<double, double> lastStage;
    };
    using coreplayer::kButtonDown, coreplayer::kButtonIdle, coreplayer::kButtonOver,
        coreplayer::kButtonPressedOutside;
    const Case cases[] = {
        {"a tap on the button",
         {{kMove, 20, 20}, {kDown, 20, 20}, {kUp, 20, 20}, {kMove, 150, 20}},
         {kButtonOver, kButtonDown, kButtonOver, kButtonIdle},
         {"rollOver@button", "mouseDown@button", "mouseUp@button", "click@button", "rollOut@button"},
         {75, 10}},
        {"a drag off the button and a release outside",
         {{kMove, 30, 40}, {kDown, 30, 40}, {kMove, 150, 20}, {kUp, 150, 20}},
         {kButtonOver, kButtonDown, kButtonPressedOutside, kButtonIdle},
         {"rollOver@button", "mouseDown@button", "rollOut@button", "releaseOutside@button"},
         {75, 10}},
        {"a tap on the button-mode sprite",
         {{kMove, 250, 100}, {kDown, 250, 100}, {kUp, 250, 100}},
         {kButtonIdle, kButtonIdle, kButtonIdle},
         {"rollOver@b", "mouseDown@b", "mouseUp@b", "click@b"},
         {125, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->onMouseMove(160, 30, false, false);
        log() = ListenerLog{};
        std::vector<uint32_t> states;
        for (const Point& p : c.steps) {
            if (p.step == kMove) view->onMouseMove(p.x, p.y, false, false);
            if (p.step == kDown) view->onMouseDown(p.x, p.y, 1);
            if (p.step == kUp) view->onMouseUp(p.x, p.y, 1);
            states.push_back(buttonNode->buttonState());
        }
        EXPECT_EQ(states, c.buttonStates);
        EXPECT_EQ(received(), c.events);
        EXPECT_EQ(log().phases, std::vector<uint32_t>(c.events.size(), 2u)) << "each at its target";
        ASSERT_FALSE(log().stagePoints.empty());
        EXPECT_EQ(log().stagePoints.back(), c.lastStage);
    }
}

// ----- a writer movie's click trace

// A script-3 writer movie on a stage view: a second-form button placed by the timeline,
// a sprite of the square put in button mode, and two containers each holding that
// sprite as "inner": "nest" passes the pointer to its child, "box" keeps it with
// mouseChildren false. Each object is 30 pixels square, in a row at 50-pixel steps, the
// inner sprites 5 pixels in; the view shows the stage at twice its size.
class ClickTraceTest : public PlayerStageWorld<InputPlayer> {
protected:
    void SetUp() override {
        PlayerStageWorld::SetUp();
        player->attachGlobals(globals);
        // A movie without a script block has no toplevel to construct its timeline's
        // objects in: it gets one here, and its nodes are queued again as at load.
        coreplayer::ScriptPlayer* movie = loadRootMovie(*this, *player, movieFile());
        playerCore()->playerToplevelForMovie(movie);
        queueSubtree(movieRoot());
        playerCore()->executeQueued();
        coreplayer::View* made = coreplayer::View::create(player.get(), &player->displayList);
        player->displayList.view = made;
        made->setClient(std::make_unique<ContentClient>(made));
        view = made;
        player->displayList.layoutFlags = DisplayList::kShowAll | kTopLeft;
        player->displayList.scaleFactors.set(0, 1);
        player->displayList.recalculateViewLayout();
    }
    void queueSubtree(SObject* node) {
        playerCore()->queueForConstruction(node);
        for (SObject* child = node->firstChild; child; child = child->nextSibling) queueSubtree(child);
    }
    virtual std::vector<uint8_t> movieFile() const { return clickMovie(); }
    // A script-3 movie of the stage's size, and the red 30-pixel square, character 1.
    static sw::MovieDescription stageMovie() {
        sw::MovieDescription movie;
        movie.version = 16;
        movie.fileAttributes = 0x08;
        movie.frameSize = sw::Rect{0, kMovieWidth * 20, 0, kMovieHeight * 20};
        return movie;
    }
    static sw::Shape redSquare() {
        sw::Shape shape = sw::solidShape(1, sw::Rgba{255, 0, 0, 255});
        shape.path.moveTo(0, 0).lineTo(600, 0).lineTo(600, 600).lineTo(0, 600).lineTo(0, 0);
        return shape;
    }
    static std::vector<uint8_t> clickMovie() {
        sw::MovieDescription movie = stageMovie();
        const sw::Shape shape = redSquare();
        sw::PlaceObject square;
        square.characterId = 1;
        sw::PlaceObject inner;
        inner.characterId = 2;
        inner.name = "inner";
        inner.matrix = sw::Matrix{kPointerFixedOne, 0, 0, kPointerFixedOne, 100, 100};
        sw::Button button;
        button.id = 4;
        button.records.push_back(sw::ButtonRecord{0x0F, 1, 1, {}, {}, std::nullopt});
        auto placed = [](uint16_t character, uint16_t depth, const char* name) {
            sw::PlaceObject place;
            place.characterId = character;
            place.depth = depth;
            place.name = name;
            place.matrix = sw::Matrix{kPointerFixedOne, 0, 0, kPointerFixedOne, (depth - 1) * 1000, 0};
            return place;
        };
        movie.frames.push_back(
            sw::Frame{std::nullopt,
                      {shape, sw::Sprite{2, {sw::Frame{std::nullopt, {square}}}},
                       sw::Sprite{3, {sw::Frame{std::nullopt, {inner}}}}, button, placed(4, 1, "button"),
                       placed(2, 2, "modeSprite"), placed(3, 3, "nest"), placed(3, 4, "box")}});
        return sw::writeMovie(movie);
    }
    SObject* movieRoot() { return movieRootOf(player->displayList); }
    Atom objectAt(const std::vector<const char*>& path) {
        SObject* node = movieRoot();
        for (const char* name : path) {
            SObject* child = node ? node->firstChild : nullptr;
            while (child && child->name != name) child = child->nextSibling;
            node = child;
        }
        if (!node || !node->getScriptObject()) return 0;
        return keep(node->getScriptObject()->toAtom());
    }
    // The object's names from the movie's root down, "root" for the root itself.
    std::string pathOf(Atom target) const {
        if (target == stage) return "stage";
        auto* object = isObjectAtom(target) ? dynamic_cast<DisplayObject*>(atomObject(target)) : nullptr;
        std::string path;
        for (SObject* node = object ? object->sobject() : nullptr; node; node = node->parent) {
            if (node == movieRootOf(player->displayList)) return path.empty() ? "root" : path;
            path = path.empty() ? node->name : node->name + "." + path;
        }
        return "?";
    }
    // "type target currentTarget phase stage(x,y) local(x,y)" for each event heard, the
    // local point in the target's pixels.
    std::vector<std::string> trace() const {
        const ListenerLog& log = ListenerLog::ofThisThread();
        std::vector<std::string> lines;
        auto point = [](std::pair<double, double> at) {
            std::ostringstream out;
            out << "(" << at.first << "," << at.second << ")";
            return out.str();
        };
        for (size_t i = 0; i < log.types.size(); ++i)
            lines.push_back(log.types[i] + " " + pathOf(log.targets[i]) + " " +
                            pathOf(log.currentTargets[i]) + " " + std::to_string(log.phases[i]) + " " +
                            point(log.stagePoints[i]) + " " + point(log.mouseLocalPoints[i]));
        return lines;
    }

    coreplayer::CoreGlobals globals;
    coreplayer::View* view = nullptr;
};

// Over each object in turn the pointer moves on, presses, releases and moves off to a
// blank point, 100 ms of virtual time a step. The button and the button-mode sprite are
// their events' targets; the nested sprite is the target inside "nest", its events
// bubbling through "nest" to the root; inside "box" the box is the target.
TEST_F(ClickTraceTest, ATapSequenceOverAWriterMovieLogsTheGoldenClickTrace) {
    const Atom button = objectAt({"button"}), modeSprite = objectAt({"modeSprite"});
    const Atom nest = objectAt({"nest"}), nested = objectAt({"nest", "inner"});
    const Atom box = objectAt({"box"}), boxed = objectAt({"box", "inner"}), root = objectAt({});
    for (Atom object : {button, modeSprite, nest, nested, box, boxed, root}) ASSERT_NE(object, 0u);
    ASSERT_NE(dynamic_cast<SimpleButtonObject*>(atomObject(button)), nullptr);
    set(modeSprite, "buttonMode", kTrueAtom);
    set(box, "mouseChildren", kFalseAtom);
    const std::vector<const char*> types = {"rollOver", "rollOut", "mouseDown", "mouseUp", "click"};
    for (Atom object : {button, modeSprite, nest, nested, box, boxed})
        for (const char* type : types)
            call(object, "addEventListener", {text(type), listeners->listener("a")});
    for (const char* type : {"mouseDown", "mouseUp", "click"})
        call(root, "addEventListener", {text(type), listeners->listener("a")});
    constexpr int32_t kBlankX = 30, kBlankY = 160;
    view->onMouseMove(kBlankX, kBlankY, false, false);
    ListenerLog::ofThisThread() = ListenerLog{};
    for (int32_t x : {30, 130, 230, 330}) {
        for (int step = 0; step < 4; ++step) {
            player->now += 100;
            if (step == 0) view->onMouseMove(x, 30, false, false);
            if (step == 1) view->onMouseDown(x, 30, 1);
            if (step == 2) view->onMouseUp(x, 30, 1);
            if (step == 3) view->onMouseMove(kBlankX, kBlankY, false, false);
        }
    }
    const std::vector<std::string> golden = {
        "rollOver button button 2 (15,15) (15,15)",
        "mouseDown button button 2 (15,15) (15,15)",
        "mouseDown button root 3 (15,15) (15,15)",
        "mouseUp button button 2 (15,15) (15,15)",
        "mouseUp button root 3 (15,15) (15,15)",
        "click button button 2 (15,15) (15,15)",
        "click button root 3 (15,15) (15,15)",
        "rollOut button button 2 (15,80) (15,80)",
        "rollOver modeSprite modeSprite 2 (65,15) (15,15)",
        "mouseDown modeSprite modeSprite 2 (65,15) (15,15)",
        "mouseDown modeSprite root 3 (65,15) (15,15)",
        "mouseUp modeSprite modeSprite 2 (65,15) (15,15)",
        "mouseUp modeSprite root 3 (65,15) (15,15)",
        "click modeSprite modeSprite 2 (65,15) (15,15)",
        "click modeSprite root 3 (65,15) (15,15)",
        "rollOut modeSprite modeSprite 2 (15,80) (-35,80)",
        "rollOver nest.inner nest.inner 2 (115,15) (10,10)",
        "rollOver nest nest 2 (115,15) (15,15)",
        "mouseDown nest.inner nest.inner 2 (115,15) (10,10)",
        "mouseDown nest.inner nest 3 (115,15) (10,10)",
        "mouseDown nest.inner root 3 (115,15) (10,10)",
        "mouseUp nest.inner nest.inner 2 (115,15) (10,10)",
        "mouseUp nest.inner nest 3 (115,15) (10,10)",
        "mouseUp nest.inner root 3 (115,15) (10,10)",
        "click nest.inner nest.inner 2 (115,15) (10,10)",
        "click nest.inner nest 3 (115,15) (10,10)",
        "click nest.inner root 3 (115,15) (10,10)",
        "rollOut nest.inner nest.inner 2 (15,80) (-90,75)",
        "rollOut nest nest 2 (15,80) (-85,80)",
        "rollOver box box 2 (165,15) (15,15)",
        "mouseDown box box 2 (165,15) (15,15)",
        "mouseDown box root 3 (165,15) (15,15)",
        "mouseUp box box 2 (165,15) (15,15)",
        "mouseUp box root 3 (165,15) (15,15)",
        "click box box 2 (165,15) (15,15)",
        "click box root 3 (165,15) (15,15)",
        "rollOut box box 2 (15,80) (-135,80)",
    };
    EXPECT_EQ(trace(), golden);
}

// One search answers both the object that takes the pointer and the button the tracking
// sees (a script button by its hit state, a sprite in button mode), over the writer
// movie's tree as scripts change it: flags that keep input from children or from an
// object itself, and a mask that does not cover the point.
TEST_F(ClickTraceTest, TheTargetSearchAnswersTheTargetAndTheButtonItIs) {
    const Atom modeSprite = objectAt({"modeSprite"}), nest = objectAt({"nest"});
    const Atom nested = objectAt({"nest", "inner"}), box = objectAt({"box"});
    auto pathAt = [&](SObject* node) {
        return node ? node->getScriptObject() ? pathOf(keep(node->getScriptObject()->toAtom())) : "?"
                    : "none";
    };
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t x, y;
        const char* target;
        const char* button;
    } cases[] = {
        {"script button", [] {}, 30, 30, "button", "button"},
        {"sprite in button mode", [&] { set(modeSprite, "buttonMode", kTrueAtom); }, 130, 30, "modeSprite",
         "modeSprite"},
        {"sprite", [] {}, 130, 30, "modeSprite", "none"},
        {"nested sprite", [] {}, 230, 30, "nest.inner", "none"},
        {"children kept", [&] { set(nest, "mouseChildren", kFalseAtom); }, 230, 30, "nest", "none"},
        {"nested sprite not enabled", [&] { set(nested, "mouseEnabled", kFalseAtom); }, 230, 30, "nest",
         "none"},
        {"neither enabled",
         [&] {
             set(nested, "mouseEnabled", kFalseAtom);
             set(nest, "mouseEnabled", kFalseAtom);
         },
         230, 30, "root", "none"},
        {"masked where the mask is not", [&] { set(nest, "mask", box); }, 230, 30, "none", "none"},
        {"masked where the mask is",
         [&] {
             set(box, "x", number(100));
             set(nest, "mask", box);
         },
         230, 30, "nest.inner", "none"},
        {"nothing drawn", [] {}, 30, 160, "none", "none"},
    };
    for (const auto& c : cases) {
        for (Atom object : {nest, nested}) {
            set(object, "mouseEnabled", kTrueAtom);
            set(object, "mouseChildren", kTrueAtom);
        }
        set(nest, "mask", kNullObjectAtom);
        set(box, "x", number(150));
        set(modeSprite, "buttonMode", kFalseAtom);
        c.change();
        DisplayList& list = player->displayList;
        EXPECT_EQ(pathAt(list.hitTestInput({c.x, c.y})), c.target) << c.name;
        EXPECT_EQ(pathAt(list.buttonAt({c.x, c.y})), c.button) << c.name;
    }
}

// The cursor over what the pointer tracks: the hand over the script button and the
// sprite in button mode, unless its `useHandCursor` is false; the arrow elsewhere. An
// object inside the sprite in button mode has a button-mode ancestor.
TEST_F(ClickTraceTest, TheCursorShowsTheHandOverWhatTracksAsAButton) {
    const Atom modeSprite = objectAt({"modeSprite"}), nest = objectAt({"nest"});
    set(modeSprite, "buttonMode", kTrueAtom);
    const struct {
        int32_t x;
        bool handCursor;
        int32_t cursor;
    } cases[] = {{30, true, coreplayer::View::kCursorHand},
                 {130, true, coreplayer::View::kCursorHand},
                 {130, false, coreplayer::View::kCursorArrow},
                 {230, true, coreplayer::View::kCursorArrow},
                 {0, true, coreplayer::View::kCursorArrow}};
    for (const auto& c : cases) {
        set(modeSprite, "useHandCursor", c.handCursor ? kTrueAtom : kFalseAtom);
        view->onMouseMove(c.x ? c.x : 30, c.x ? 30 : 160, false, false);
        EXPECT_EQ(view->updateCursor(), c.cursor) << "x " << c.x << " hand " << c.handCursor;
        view->onMouseMove(30, 170, false, false);
    }
    SObject* nested = movieRoot()->childAtDepth(3)->firstChild;
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->hasButtonModeAncestor());
    set(nest, "buttonMode", kTrueAtom);
    EXPECT_TRUE(nested->hasButtonModeAncestor());
}

// A touch's kept answer ends when a container starts keeping its children's input.
TEST_F(ClickTraceTest, AKeptTouchTargetEndsWhenAContainerKeepsItsChildrensInput) {
    const Atom nest = objectAt({"nest"});
    DisplayList& list = player->displayList;
    SObject* nested = list.touchInputTarget({230, 30}, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(pathOf(keep(nested->getScriptObject()->toAtom())), "nest.inner");
    set(nest, "mouseChildren", kFalseAtom);
    SObject* kept = list.touchInputTarget({230, 30}, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(pathOf(keep(kept->getScriptObject()->toAtom())), "nest");
}

// A sprite "row" at (10, 10) whose timeline places three 30-pixel squares, which take no
// pointer: "a" at 0, "b" at 20 over a's right third, "c" alone at 80.
class OverlapTraceTest : public ClickTraceTest {
protected:
    std::vector<uint8_t> movieFile() const override {
        sw::MovieDescription movie = stageMovie();
        const sw::Shape shape = redSquare();
        auto square = [](uint16_t depth, const char* name, int32_t x) {
            sw::PlaceObject place;
            place.characterId = 1;
            place.depth = depth;
            place.name = name;
            place.matrix = sw::Matrix{kPointerFixedOne, 0, 0, kPointerFixedOne, x * 20, 0};
            return place;
        };
        sw::PlaceObject row;
        row.characterId = 2;
        row.depth = 1;
        row.name = "row";
        row.matrix = sw::Matrix{kPointerFixedOne, 0, 0, kPointerFixedOne, 200, 200};
        movie.frames.push_back(sw::Frame{
            std::nullopt,
            {shape,
             sw::Sprite{
                 2, {sw::Frame{std::nullopt, {square(1, "a", 0), square(2, "b", 20), square(3, "c", 80)}}}},
             row}});
        return sw::writeMovie(movie);
    }
    // The path of the script object of a node, "none" for no node.
    std::string pathOfNode(SObject* node) {
        if (!node) return "none";
        return node->getScriptObject() ? pathOf(keep(node->getScriptObject()->toAtom())) : "?";
    }
};

// A touch on the sprite's squares: the square drawn there, the topmost where two overlap,
// or the square near the touch, makes the answer, and the sprite takes the touch for it.
// Far from every square there is no answer. Each point is asked twice over: the second
// time after a touch elsewhere, so no kept answer stands in for the search.
TEST_F(OverlapTraceTest, ATouchOnASpritesShapesFindsTheTopmostShapeDrawnThere) {
    const struct {
        int32_t x, y;
        const char* drawn;
        const char* target;
    } cases[] = {
        {15, 25, "row.a", "row"},  {35, 25, "row.b", "row"},  {50, 25, "row.b", "row"},
        {105, 25, "row.c", "row"}, {125, 25, "row.c", "row"}, {15, 80, "none", "none"},
    };
    DisplayList& list = player->displayList;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
            // The view shows the stage at twice its size.
            const Zunder::SPOINT at{2 * c.x, 2 * c.y};
            EXPECT_EQ(pathOfNode(list.findMouseTarget(at, 1)), c.drawn);
            EXPECT_EQ(pathOfNode(list.touchInputTarget(at, 1)), c.target);
        }
    }
}

}  // namespace
}  // namespace Quenvar
