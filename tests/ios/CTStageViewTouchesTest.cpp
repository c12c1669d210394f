#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UITouchInjection.h"
#include "ios/shell/view/CTStageView.h"
#include "tests/ios/CTStageViewWorld.h"

namespace ios::testing {
namespace {

using host::CGPoint;
using host::UITouchInjection;
using host::UITouchSet;
using Entries = std::vector<std::string>;

class CTStageViewTouchesTest : public KeyWindowStageViewWorld {};

TEST_F(CTStageViewTouchesTest, OneFingerPressesMovesAndReleasesTheMouseBeforeEachTouchRecord) {
    const UITouchSet touches = inject().begin({{10, 20}}, 1.0);
    inject().move({{touches[0], {30, 40}}}, 1.1);
    inject().end({{touches[0], {30, 40}}}, 1.2);

    EXPECT_EQ(view->entries(), (Entries{"mouse down", "touch 3 primary", "mouse move", "touch 1 primary",
                                        "mouse up", "touch 4 primary"}));
    const auto& calls = view->calls;
    EXPECT_DOUBLE_EQ(calls[0].x, scaled(10));
    EXPECT_DOUBLE_EQ(calls[0].y, scaled(20));
    EXPECT_DOUBLE_EQ(calls[1].x, scaled(10));
    EXPECT_DOUBLE_EQ(calls[3].x, scaled(30));
    EXPECT_DOUBLE_EQ(calls[3].y, scaled(40));
    EXPECT_DOUBLE_EQ(calls[4].x, scaled(30));
    EXPECT_EQ(calls[1].id, calls[3].id);
    EXPECT_EQ(calls[3].id, calls[5].id);
    EXPECT_TRUE(view->touchInfo().empty());
    EXPECT_EQ(view->mouseTouchInfo(), nullptr);
    EXPECT_EQ(view->activeTouchCount(), 0);
}

TEST_F(CTStageViewTouchesTest, OnlyTheFirstOfTwoFingersIsTheMouseAndEachKeepsItsIdAcrossItsPhases) {
    const UITouchSet first = inject().begin({{10, 10}}, 1.0);
    const UITouchSet second = inject().begin({{100, 100}}, 1.1);
    inject().move({{second[0], {110, 100}}}, 1.2);
    inject().move({{first[0], {20, 10}}}, 1.3);
    inject().end({{first[0], {20, 10}}}, 1.4);
    inject().move({{second[0], {120, 100}}}, 1.5);
    inject().end({{second[0], {120, 100}}}, 1.6);

    EXPECT_EQ(view->entries(),
              (Entries{"mouse down", "touch 3 primary", "touch 3", "touch 1", "mouse move", "touch 1 primary",
                       "mouse up", "touch 4 primary", "touch 1", "touch 4"}));
    const auto& calls = view->calls;
    const int32_t firstId = calls[1].id, secondId = calls[2].id;
    EXPECT_NE(firstId, secondId);
    for (size_t i : {5u, 7u}) EXPECT_EQ(calls[i].id, firstId) << i;
    for (size_t i : {3u, 8u, 9u}) EXPECT_EQ(calls[i].id, secondId) << i;
    EXPECT_DOUBLE_EQ(calls[9].x, scaled(120));

    // A new touch is a new record with a new id, and the mouse again once all are gone.
    const UITouchSet third = inject().begin({{50, 50}}, 2.0);
    inject().end({{third[0], {50, 50}}}, 2.1);
    ASSERT_EQ(view->calls.size(), 14u);
    EXPECT_EQ(view->calls[11].entry, "touch");
    EXPECT_TRUE(view->calls[11].primary);
    EXPECT_GT(view->calls[11].id, secondId);
}

TEST_F(CTStageViewTouchesTest, TwoFingersBegunTogetherAreTakenInTimestampOrder) {
    const UITouchSet both = inject().begin({{10, 10}, {200, 200}}, 1.0);
    EXPECT_EQ(view->entries(), (Entries{"mouse down", "touch 3 primary", "touch 3"}));
    EXPECT_EQ(view->activeTouchCount(), 2);
    ASSERT_EQ(view->touchInfo().size(), 2u);
    EXPECT_TRUE(view->touchInfo()[0]->isMouse());
    EXPECT_FALSE(view->touchInfo()[1]->isMouse());
    inject().end({{both[0], {10, 10}}, {both[1], {200, 200}}}, 1.1);
    EXPECT_EQ(view->activeTouchCount(), 0);
    EXPECT_TRUE(view->touchInfo().empty());
}

TEST_F(CTStageViewTouchesTest, ASecondQuickTapReleasesThenDoubleClicksThenEndsItsRecord) {
    const UITouchSet tap = inject().begin({{40, 40}}, 1.0);
    inject().end({{tap[0], {40, 40}}}, 1.05);
    view->calls.clear();
    const UITouchSet again = inject().begin({{42, 41}}, 1.2);
    ASSERT_EQ(again[0]->tapCount(), 2);
    inject().end({{again[0], {42, 41}}}, 1.25);
    EXPECT_EQ(view->entries(),
              (Entries{"mouse down", "touch 3 primary", "mouse up", "double click", "touch 4 primary"}));
    EXPECT_DOUBLE_EQ(view->calls[3].x, scaled(42));
    EXPECT_DOUBLE_EQ(view->calls[3].y, scaled(41));
}

TEST_F(CTStageViewTouchesTest, ACancelledTouchEndsAsAnEndedOneDoes) {
    const UITouchSet touches = inject().begin({{10, 20}, {60, 70}}, 1.0);
    inject().cancel(touches, 1.1);
    EXPECT_EQ(view->entries(), (Entries{"mouse down", "touch 3 primary", "touch 3", "mouse up",
                                        "touch 4 primary", "touch 4"}));
    EXPECT_TRUE(view->touchInfo().empty());
    EXPECT_EQ(view->activeTouchCount(), 0);
}

TEST_F(CTStageViewTouchesTest, AnEndWithNoActiveTouchChangesNothingAndLeavesTheDepthAtRest) {
    const UITouchSet touches = inject().begin({{10, 20}}, 1.0);
    inject().end({{touches[0], {10, 20}}}, 1.1);
    view->calls.clear();
    view->touchesEnded_withEvent(touches, &inject().event());
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(view->touchesEndedRecursionDepth(), -1);
    EXPECT_EQ(view->activeTouchCount(), 0);

    const UITouchSet next = inject().begin({{30, 30}}, 2.0);
    inject().end({{next[0], {30, 30}}}, 2.1);
    EXPECT_EQ(view->entries(), (Entries{"mouse down", "touch 3 primary", "mouse up", "touch 4 primary"}));
}

TEST_F(CTStageViewTouchesTest, AFingerAtRestKeepsItsStagePointWhileTheViewIsMoved) {
    const UITouchSet touches = inject().begin({{50, 150}}, 1.0);
    view->setTransform(host::CGAffineTransformTranslate(host::CGAffineTransformIdentity, 0, -100));
    inject().move({{touches[0], {50, 150}}}, 1.1);
    ASSERT_EQ(view->calls.size(), 4u);
    EXPECT_DOUBLE_EQ(view->calls[3].x, scaled(50));
    EXPECT_DOUBLE_EQ(view->calls[3].y, scaled(150));
    inject().end({{touches[0], {50, 150}}}, 1.2);
    view->setTransform(host::CGAffineTransformIdentity);
}

TEST_F(CTStageViewTouchesTest, StagePointsAreDividedByTheLayersScaleAndNeverLeaveTheFloatRange) {
    view->setContentSize({160, 240});
    EXPECT_EQ(view->_scaledPoint({100, 50}), (CGPoint{scaled(50), scaled(25)}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    const CGPoint saturated = view->_scaledPoint({huge, -huge});
    EXPECT_EQ(saturated.x, double(std::numeric_limits<float>::max()));
    EXPECT_EQ(saturated.y, -double(std::numeric_limits<float>::max()));
    EXPECT_EQ(view->_scaledPoint({nan, 1}).x, 0);
}

// A delegate that claims every primary touch for hover.
class Hovering : public CTStageViewDelegate {
public:
    bool touchMayHover(const host::UITouch&) override { return true; }
    void touchDidHover(const host::UITouch&) override { ++hovered; }
    int hovered = 0;
};

TEST_F(CTStageViewTouchesTest, AHoverClaimHoldsThePressBackUntilTheEndOrForeverOnceItHovers) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    Hovering delegate;
    view->setDelegate(&delegate);

    const UITouchSet quick = inject().begin({{10, 10}});
    EXPECT_TRUE(view->hoverPending());
    inject().end({{quick[0], {10, 10}}});
    EXPECT_EQ(view->entries(), (Entries{"touch 3 primary", "mouse down", "mouse up", "touch 4 primary"}));
    EXPECT_FALSE(view->hoverPending());

    view->calls.clear();
    host::RunLoop::current()->runUntil(host::RunLoop::now() + 1.0);  // not a second tap
    const UITouchSet held = inject().begin({{10, 10}});
    host::RunLoop::current()->runUntil(host::RunLoop::now() + CTStageView::kHoverDelay + 0.1);
    EXPECT_EQ(delegate.hovered, 1);
    inject().move({{held[0], {20, 10}}});
    inject().end({{held[0], {20, 10}}});
    EXPECT_EQ(view->entries(),
              (Entries{"touch 3 primary", "mouse move", "touch 1 primary", "mouse up", "touch 4 primary"}));
    view->setDelegate(nullptr);
}

TEST_F(CTStageViewTouchesTest, AViewThatGoesWhileAHoverIsPendingIsNeverToldOfIt) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    Hovering delegate;
    auto other = makeRecordingView({{0, 0}, {320, 480}});
    other->setDelegate(&delegate);
    window->addSubview(other);
    inject().begin({{10, 10}});
    ASSERT_TRUE(other->hoverPending());
    other->removeFromSuperview();
    letGo(other);
    other.reset();
    host::RunLoop::current()->runUntil(host::RunLoop::now() + CTStageView::kHoverDelay + 0.1);
    EXPECT_EQ(delegate.hovered, 0);
}

TEST_F(CTStageViewTouchesTest, AViewWithoutAPlayerTracksNothing) {
    CTPlayer* player = view->player();
    view->setPlayer(nullptr);
    const UITouchSet touches = inject().begin({{10, 10}}, 1.0);
    EXPECT_TRUE(view->touchInfo().empty());
    EXPECT_EQ(view->activeTouchCount(), 0);
    inject().end({{touches[0], {10, 10}}}, 1.1);
    EXPECT_TRUE(view->calls.empty());
    view->setPlayer(player);
}

TEST_F(CTStageViewTouchesTest, TwoFingersThatMoveFarEnoughBecomeTransformInputUntilOneLifts) {
    const UITouchSet touches = inject().begin({{100, 100}, {200, 100}}, 1.0);
    inject().move({{touches[0], {110, 100}}, {touches[1], {215, 100}}}, 1.1);
    EXPECT_FALSE(view->touchInfo()[0]->isTransformGestureInput()) << "15 points is not far enough";
    inject().move({{touches[0], {75, 100}}, {touches[1], {225, 100}}}, 1.2);
    EXPECT_TRUE(view->touchInfo()[0]->isTransformGestureInput());
    EXPECT_TRUE(view->touchInfo()[1]->isTransformGestureInput());
    inject().end({{touches[1], {225, 100}}}, 1.3);
    ASSERT_EQ(view->touchInfo().size(), 1u);
    EXPECT_FALSE(view->touchInfo()[0]->isTransformGestureInput());
    inject().end({{touches[0], {75, 100}}}, 1.4);
}

}  // namespace
}  // namespace ios::testing
