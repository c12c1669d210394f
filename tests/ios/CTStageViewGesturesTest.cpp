#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTGestureState.h"
#include "ios/shell/view/CTStageView.h"
#include "player/core/PlayerEntry.h"
#include "tests/ios/CTStageViewWorld.h"
#include "vm/core/String.h"

namespace ios::testing {
namespace {

using coreplayer::GestureEventData;
using host::CGPoint;
using host::UITouchSet;
using Kind = CTStageView::GestureKind;

// The key window's stage view on virtual time, so the two-finger timer fires when the
// test says.
class CTStageViewGesturesTest : public KeyWindowStageViewWorld {
protected:
    static void wait(double seconds) { host::RunLoop::current()->runUntil(host::RunLoop::now() + seconds); }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& gesture : view->gestures) out.push_back(gesture.kind);
        return out;
    }

    // The player's core, whose constant strings name the records' types.
    void makeCore() {
        CTPlayer& player = *view->player();
        coreplayer::enterPlayer(player, [&] { player.ensureAvmCore(); });
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed{clock};
};

constexpr uint16_t kBegin = GestureEventData::kBegin, kUpdate = GestureEventData::kUpdate,
                   kEnd = GestureEventData::kEnd, kAll = GestureEventData::kAll;

// One event the tracks expect: its kind, phase and the value of its kind (the scale of a
// zoom, the rotation of a rotate, the x offset of a pan).
struct Expected {
    Kind kind;
    uint16_t phase;
    float value;
};

float valueOf(const CallRecordingStageView::Gesture& gesture) {
    switch (gesture.kind) {
        case Kind::kZoom:
            return gesture.data.scaleX;
        case Kind::kRotate:
            return gesture.data.rotation;
        default:
            return gesture.data.offsetX;
    }
}

// Two fingers 100 points apart at (100, 200) and (200, 200) move through the given
// positions, one move call each, then the first lifts.
TEST_F(CTStageViewGesturesTest, TwoFingerTracksReportTheirTransformGesturesWithPhases) {
    // The positions a turn of `degrees` clockwise about (150, 200) at `radius` gives.
    const auto turned = [](double degrees, double radius) {
        const double a = (-90 + degrees) * M_PI / 180;
        return std::vector<CGPoint>{{150 + radius * std::sin(a), 200 - radius * std::cos(a)},
                                    {150 - radius * std::sin(a), 200 + radius * std::cos(a)}};
    };
    struct Case {
        const char* name;
        std::vector<std::vector<CGPoint>> moves;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"spread by 50 then 10 more",
         {{{75, 200}, {225, 200}}, {{70, 200}, {230, 200}}},
         {{Kind::kZoom, kBegin, 1.5f}, {Kind::kZoom, kUpdate, 1.1f}, {Kind::kZoom, kEnd, 1.0f}}},
        {"spread by 30, each finger 15: nothing starts", {{{85, 200}, {215, 200}}}, {}},
        {"moved together, then spread and turned: pan alone",
         {{{125, 200}, {225, 200}}, {{115, 200}, {245, 190}}, turned(40, 80)},
         {{Kind::kPan, kBegin, 25},
          {Kind::kPan, kUpdate, 20},
          {Kind::kPan, kUpdate, -56.28356f},
          {Kind::kPan, kEnd, 0}}},
        {"turned 30 degrees", {turned(30, 50)}, {{Kind::kRotate, kBegin, 30}, {Kind::kRotate, kEnd, 0}}},
        {"turned 30 degrees and spread by half",
         {turned(30, 75)},
         {{Kind::kZoom, kBegin, 1.5f},
          {Kind::kRotate, kBegin, 30},
          {Kind::kZoom, kEnd, 1},
          {Kind::kRotate, kEnd, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->gestures.clear();
        const UITouchSet fingers = inject().begin({{100, 200}, {200, 200}});
        for (const auto& at : c.moves) inject().move({{fingers[0], at[0]}, {fingers[1], at[1]}});
        const CGPoint last0 = c.moves.back()[0], last1 = c.moves.back()[1];
        inject().end({{fingers[0], last0}});
        inject().end({{fingers[1], last1}});
        wait(1);
        std::vector<Expected> transforms;
        for (const auto& gesture : view->gestures) {
            if (gesture.kind == Kind::kTwoFingerTap) continue;
            EXPECT_EQ(gesture.data.isTransform, 1);
            EXPECT_EQ(gesture.data.x, int32_t(scaled(150)));
            EXPECT_EQ(gesture.data.y, int32_t(scaled(200)));
            transforms.push_back({gesture.kind, gesture.data.phase, valueOf(gesture)});
        }
        ASSERT_EQ(transforms.size(), c.expected.size());
        for (size_t i = 0; i < transforms.size(); ++i) {
            EXPECT_EQ(transforms[i].kind, c.expected[i].kind) << i;
            EXPECT_EQ(transforms[i].phase, c.expected[i].phase) << i;
            EXPECT_NEAR(transforms[i].value, c.expected[i].value, 1e-3) << i;
        }
        EXPECT_EQ(view->currentTransformGesture(), kTransformGestureNull);
    }
}

// The events of one update share one record.
TEST_F(CTStageViewGesturesTest, ARotateAfterAZoomInOneUpdateCarriesTheZoomsScale) {
    const UITouchSet fingers = inject().begin({{100, 200}, {200, 200}});
    const double a = (-90 + 30) * M_PI / 180;
    inject().move({{fingers[0], {150 + 75 * std::sin(a), 200 - 75 * std::cos(a)}},
                   {fingers[1], {150 - 75 * std::sin(a), 200 + 75 * std::cos(a)}}});
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::kZoom, Kind::kRotate}));
    EXPECT_NEAR(view->gestures[1].data.scaleX, 1.5f, 1e-3);
    EXPECT_NEAR(view->gestures[1].data.scaleY, 1.5f, 1e-3);
}

TEST_F(CTStageViewGesturesTest, OneFingerSwipesOnceWhenItTravelsFarAndStraightEnough) {
    makeCore();
    struct Case {
        CGPoint to;
        bool swipes;
        float offsetX, offsetY;
    };
    const Case cases[] = {
        {{170, 210}, true, 1, 0}, {{30, 190}, true, -1, 0},  {{105, 120}, true, 0, -1},
        {{100, 280}, true, 0, 1}, {{170, 240}, false, 0, 0}, {{150, 200}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.to.x << ", " << c.to.y);
        view->gestures.clear();
        const UITouchSet finger = inject().begin({{100, 200}});
        wait(0.25);
        inject().move({{finger[0], c.to}});
        if (c.swipes) inject().move({{finger[0], {c.to.x * 2 - 100, c.to.y * 2 - 200}}});
        inject().end({{finger[0], c.to}});
        wait(1);
        if (!c.swipes) {
            EXPECT_TRUE(view->gestures.empty());
            continue;
        }
        ASSERT_EQ(kinds(), std::vector<Kind>{Kind::kSwipe}) << "once per touch";
        const GestureEventData& swipe = view->gestures[0].data;
        ASSERT_NE(swipe.type, nullptr);
        EXPECT_TRUE(swipe.type->equalsLatin1("gestureSwipe"));
        EXPECT_EQ(swipe.phase, kAll);
        EXPECT_EQ(swipe.isTransform, 1);
        EXPECT_EQ(swipe.offsetX, c.offsetX);
        EXPECT_EQ(swipe.offsetY, c.offsetY);
        EXPECT_EQ(swipe.x, int32_t(scaled(100)));
        EXPECT_EQ(swipe.y, int32_t(scaled(200)));
        const double travel = c.offsetX != 0 ? c.to.x - 100 : c.to.y - 200;
        EXPECT_NEAR(swipe.velocity, std::fabs(travel) / 0.25, 1e-6);
    }
}

// Two fingers down together make a tap when the second lifts within the window after the
// first; a single finger's tap is no gesture.
TEST_F(CTStageViewGesturesTest, TwoFingersLiftedWithinTheWindowTapAtTheirInitialMidpoint) {
    makeCore();
    struct Case {
        double apart;
        bool taps;
    };
    for (const Case& c : {Case{0.49, true}, Case{0.51, false}, Case{0, true}}) {
        SCOPED_TRACE(c.apart);
        view->gestures.clear();
        const UITouchSet fingers = inject().begin({{100, 201}, {151, 300}});
        wait(2);
        inject().move({{fingers[0], {105, 205}}});
        inject().end({{fingers[0], {105, 205}}});
        wait(c.apart);
        inject().end({{fingers[1], {151, 300}}});
        if (!c.taps) {
            EXPECT_TRUE(view->gestures.empty());
            continue;
        }
        ASSERT_EQ(kinds(), std::vector<Kind>{Kind::kTwoFingerTap});
        const GestureEventData& tap = view->gestures[0].data;
        ASSERT_NE(tap.type, nullptr);
        EXPECT_TRUE(tap.type->equalsLatin1("gestureTwoFingerTap"));
        EXPECT_EQ(tap.phase, kAll);
        EXPECT_EQ(tap.isTransform, 0);
        EXPECT_EQ(tap.x, int32_t(scaled(125)));
        EXPECT_EQ(tap.y, int32_t(scaled(250)));
        EXPECT_FALSE(view->twoFingerTapPending());
        wait(1);
    }
    view->gestures.clear();
    const UITouchSet one = inject().begin({{10, 10}});
    inject().end({{one[0], {10, 10}}});
    wait(1);
    EXPECT_TRUE(view->gestures.empty());
}

// A timer left over from an ended transform gesture is replaced when a new finger comes
// down; were it not invalidated then, its firing would clear the newer tap's window.
TEST_F(CTStageViewGesturesTest, AReplacedTwoFingerTimerNeverClearsANewerTap) {
    const UITouchSet pinch = inject().begin({{100, 200}, {200, 200}});
    inject().move({{pinch[0], {75, 200}}, {pinch[1], {225, 200}}});
    inject().end({{pinch[0], {75, 200}}});
    EXPECT_TRUE(view->twoFingerTapPending()) << "the ended gesture's timer";
    wait(0.1);
    inject().end({{pinch[1], {225, 200}}});
    view->gestures.clear();
    wait(0.1);
    const UITouchSet first = inject().begin({{100, 100}});
    wait(0.1);
    const UITouchSet second = inject().begin({{200, 100}});
    wait(0.1);
    inject().end({{first[0], {100, 100}}});
    wait(0.2);  // past the first timer's end
    inject().end({{second[0], {200, 100}}});
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::kTwoFingerTap});
}

// The direction of the first point seen from the midpoint, clockwise from straight up
// on the screen, whose y axis points down.
TEST(CTGestureStateTest, AnglesAreDegreesClockwiseFromStraightUp) {
    struct Case {
        CGPoint p0, p1;
        float degrees;
    };
    const Case cases[] = {
        {{10, 0}, {10, 20}, 0},   {{20, 10}, {0, 10}, 90}, {{10, 20}, {10, 0}, 180},
        {{0, 10}, {20, 10}, -90}, {{20, 0}, {0, 20}, 45},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angleOfLineFormedByPoints(c.p0, c.p1, 480), c.degrees, 1e-4) << c.p0.x << ", " << c.p0.y;
    EXPECT_DOUBLE_EQ(CTStageView::_radiansForDegrees(180), M_PI);
}

TEST(CTGestureStateTest, NamesTheTransformGestureCodes) {
    EXPECT_STREQ(stringForTransformGesture(0), "CTTransformGestureNull");
    EXPECT_STREQ(stringForTransformGesture(1), "CTTransformGestureZoom");
    EXPECT_STREQ(stringForTransformGesture(2), "CTTransformGestureRotate");
    EXPECT_STREQ(stringForTransformGesture(4), "CTTransformGesturePan");
    for (int32_t other : {3, 5, 8, 16, -1})
        EXPECT_STREQ(stringForTransformGesture(other), "CTTransformGesture<?>");
}

}  // namespace
}  // namespace ios::testing
