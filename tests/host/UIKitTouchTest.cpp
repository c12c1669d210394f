/*
 * Drives a window's touch injection directly and checks which view is told, with which touch
 * objects, and what those say. A touch goes from its begin, which picks the view under the point,
 * to an end or cancel, which takes it out of the event; the test hands the returned object back
 * for the steps after the begin. Points go in as window coordinates with explicit times in
 * seconds, and the recording view keeps what it saw during each call. A last test covers the order
 * and ownership of subviews.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/uikit/UITouch.h"
#include "host/uikit/UITouchInjection.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"

namespace host {
namespace {

// What a view was told: the handler, the touch objects and what each said then.
struct Told {
    std::string handler;
    UITouchSet touches;
    // Copied during the call because the touch objects are shared and change: read after the end,
    // every entry's `touches` would report the ended phase and the last place.
    std::vector<UITouchPhase> phases;
    std::vector<CGPoint> locations;  // in the told view
    std::vector<int64_t> tapCounts;
    size_t touchesInEvent = 0;
    size_t touchesForView = 0;
};

class RecordingView : public UIView {
public:
    using UIView::UIView;
    std::vector<Told> told;

    void touchesBegan_withEvent(const UITouchSet& touches, const UIEvent* event) override {
        record("began", touches, event);
    }
    void touchesMoved_withEvent(const UITouchSet& touches, const UIEvent* event) override {
        record("moved", touches, event);
    }
    void touchesEnded_withEvent(const UITouchSet& touches, const UIEvent* event) override {
        record("ended", touches, event);
    }
    void touchesCancelled_withEvent(const UITouchSet& touches, const UIEvent* event) override {
        record("cancelled", touches, event);
    }

private:
    // Reads the event inside the handler, while an ending touch is still in it; once the injection
    // returns, that touch is gone. `event` is dereferenced unchecked and must not be null.
    void record(const char* handler, const UITouchSet& touches, const UIEvent* event) {
        Told entry{
            handler, touches, {}, {}, {}, event->allTouches().size(), event->touchesForView(this).size()};
        for (const auto& touch : touches) {
            entry.phases.push_back(touch->phase());
            entry.locations.push_back(touch->locationInView(this));
            entry.tapCounts.push_back(touch->tapCount());
        }
        told.push_back(entry);
    }
};

struct TouchScreen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 480}});
    // Covers window y 100 to 300, so a window point has 100 taken off its y in the stage: {10,
    // 110} becomes {10, 10}.
    std::shared_ptr<RecordingView> stage = std::make_shared<RecordingView>(CGRect{{0, 100}, {320, 200}});
    TouchScreen() {
        window->addSubview(stage);
        window->makeKeyAndVisible();
    }
};

TEST(UITouchInjection, ATouchIsOneObjectFromItsBeginToItsEndWithItsPhaseTimeAndPlace) {
    TouchScreen screen;
    UITouchInjection& inject = screen.window->touchInjection();
    const UITouchSet began = inject.begin({{10, 110}}, 1.0);
    ASSERT_EQ(began.size(), 1u);
    const std::shared_ptr<UITouch> touch = began[0];
    inject.move({{touch, {20, 130}}}, 1.1);
    inject.end({{touch, {25, 140}}}, 1.2);

    const auto& told = screen.stage->told;
    ASSERT_EQ(told.size(), 3u);
    const std::vector<std::string> handlers{"began", "moved", "ended"};
    const std::vector<UITouchPhase> phases{UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded};
    const std::vector<CGPoint> locations{{10, 10}, {20, 30}, {25, 40}};
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].handler, handlers[i]);
        ASSERT_EQ(told[i].touches.size(), 1u);
        EXPECT_EQ(told[i].touches[0], touch) << "the same object in every phase";
        EXPECT_EQ(told[i].phases[0], phases[i]);
        EXPECT_EQ(told[i].locations[0], locations[i]) << "in the stage view's coordinates";
        EXPECT_EQ(told[i].touchesInEvent, 1u) << "an ending touch is still in its event";
    }
    EXPECT_EQ(touch->timestamp(), 1.2);
    EXPECT_EQ(touch->view(), screen.stage);
    EXPECT_EQ(touch->locationInView(nullptr), (CGPoint{25, 140}));
    // The place before the last injected step, so the move's point and not the begin's.
    EXPECT_EQ(touch->previousLocationInView(nullptr), (CGPoint{20, 130}));
    EXPECT_TRUE(inject.event().allTouches().empty()) << "an ended touch leaves the event";
}

TEST(UITouchInjection, TwoFingersBeganTogetherAreToldInOneCallAndTheStillOneIsStationary) {
    TouchScreen screen;
    UITouchInjection& inject = screen.window->touchInjection();
    const UITouchSet fingers = inject.begin({{10, 110}, {200, 150}}, 2.0);
    ASSERT_EQ(screen.stage->told.size(), 1u);
    EXPECT_EQ(screen.stage->told[0].touches, fingers);
    EXPECT_EQ(screen.stage->told[0].touchesForView, 2u);
    // Moves one finger only. The other turns stationary but stays in the event, hence the two
    // touches counted there.
    inject.move({{fingers[1], {210, 160}}}, 2.1);
    EXPECT_EQ(fingers[0]->phase(), UITouchPhaseStationary);
    EXPECT_EQ(screen.stage->told.back().touchesInEvent, 2u);
    inject.cancel(fingers, 2.2);
    EXPECT_EQ(screen.stage->told.back().handler, "cancelled");
    EXPECT_EQ(screen.stage->told.back().phases,
              (std::vector<UITouchPhase>{UITouchPhaseCancelled, UITouchPhaseCancelled}));
    EXPECT_TRUE(inject.event().allTouches().empty());
}

// Taps counted by time since the last end and distance from where it ended.
TEST(UITouchInjection, TapsCloseInTimeAndPlaceCountUp) {
    struct Case {
        double secondsAfterEnd;
        CGPoint at;
        int64_t tapCount;
    };
    // The first tap ends at 5.1 at {10, 110}. A begin at 5.3, 2 points off each way, takes the
    // count to 2; one at 5.6 is too late and one 30 points to the right too far, so both start
    // again at 1.
    for (auto [after, at, tapCount] :
         {Case{0.2, {12, 112}, 2}, Case{0.5, {12, 112}, 1}, Case{0.2, {40, 112}, 1}}) {
        TouchScreen screen;
        UITouchInjection& inject = screen.window->touchInjection();
        auto first = inject.begin({{10, 110}}, 5.0)[0];
        inject.end({{first, {10, 110}}}, 5.1);
        auto second = inject.begin({at}, 5.1 + after)[0];
        EXPECT_EQ(first->tapCount(), 1);
        EXPECT_EQ(second->tapCount(), tapCount) << after << " s later at x " << at.x;
        inject.end({{second, at}}, 6.0);
        EXPECT_EQ(second->tapCount(), tapCount) << "fixed when the touch began";
    }
}

TEST(UITouchInjection, TheHitViewIsTheDeepestVisibleOneAndATransformedViewMapsItsPoints) {
    TouchScreen screen;
    // Added last and as large as the window, so it would take the points ahead of the stage and
    // the window if hidden views were not passed over.
    auto hidden = std::make_shared<RecordingView>(CGRect{{0, 0}, {320, 480}});
    hidden->setHidden(true);
    screen.window->addSubview(hidden);
    UITouchInjection& inject = screen.window->touchInjection();
    auto outside = inject.begin({{10, 400}}, 1.0)[0];
    EXPECT_EQ(outside->view(), screen.window) << "the window itself takes a point no subview takes";
    inject.end({{outside, {10, 400}}}, 1.0);
    EXPECT_TRUE(hidden->told.empty());

    // Moved up by 50 points through its transform: the same screen point is 50 points
    // lower in the view.
    screen.stage->setTransform(CGAffineTransformTranslate(CGAffineTransformIdentity, 0, -50));
    // Shifted, the stage covers y 50 to 250 and not 100 to 300. A hit test that ignored the
    // transform would find it at 280 and miss it at 60.
    auto touch = inject.begin({{10, 280}}, 2.0)[0];
    EXPECT_EQ(touch->view(), screen.window) << "y 280 is below the moved stage";
    inject.end({{touch, {10, 280}}}, 2.0);
    touch = inject.begin({{10, 60}}, 3.0)[0];
    EXPECT_EQ(touch->view(), screen.stage);
    // 60 less the shifted top of 50 gives 10.
    EXPECT_EQ(touch->locationInView(screen.stage.get()), (CGPoint{10, 10}));
    inject.end({{touch, {10, 60}}}, 3.0);
}

TEST(UIViewSubviews, AnInsertedViewTakesItsIndexAndLeavesItsOldSuperview) {
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 480}});
    auto front = std::make_shared<UIView>(CGRect{{0, 0}, {320, 480}});
    auto back = std::make_shared<UIView>(CGRect{{0, 0}, {320, 480}});
    auto last = std::make_shared<UIView>();
    auto elsewhere = std::make_shared<UIView>();
    window->addSubview(front);
    elsewhere->addSubview(back);
    // `back` still belongs to `elsewhere` here; the insert must take it out there, so that it is
    // not listed under two superviews.
    window->insertSubview_atIndex(back, 0);
    // Index 7 is past the two subviews present; it counts as the end, so `last` lands at index 2.
    window->insertSubview_atIndex(last, 7);
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<UIView>>{back, front, last}));
    EXPECT_TRUE(elsewhere->subviews().empty());
    EXPECT_EQ(back->superview(), window.get());
}

}  // namespace
}  // namespace host
