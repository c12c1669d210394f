// The stage view controller's slide: the offset table (a rectangle above, below or
// inside the visible part, and the clamps), requests during an animation applied after
// it with the last one winning, the web view's own scroll, and the video view moving
// with the stage. Animations end on virtual time, on a run loop of their own thread.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/view/CTStageViewController.h"
#include "tests/support/TestTime.h"

namespace ios {
namespace {

using host::CGRect;

CGRect rectOf(double y, double height) {
    return {{0, y}, {320, height}};
}

TEST(CTStageViewController, TheOffsetCentresARectangleOutsideTheVisiblePartWithinTheView) {
    struct Case {
        CGRect rect, visible;
        double boundsHeight;
        double offset;
    };
    for (const auto& [rect, visible, boundsHeight, offset] : {
             Case{rectOf(100, 40), rectOf(0, 260), 480, 0},  // inside
             {rectOf(0, 260), rectOf(0, 260), 480, 0},       // exactly the visible part
             {rectOf(300, 40), rectOf(0, 260), 480, 190},    // below: 300 - (260 - 40) / 2
             {rectOf(240, 40), rectOf(0, 260), 480, 130},    // its bottom below
             {rectOf(460, 40), rectOf(0, 260), 480, 220},    // clamped to 480 - 260
             {rectOf(40, 40), rectOf(100, 260), 480, 0},     // above: -170, clamped to 0
             {rectOf(90, 40), rectOf(100, 300), 600, 0},     // top above by 10
             {rectOf(300, 40), rectOf(0, 260), 200, 0},      // a view shorter than its visible part
         })
        EXPECT_EQ(CTStageViewController::scrollOffsetFor(rect, visible, boundsHeight), offset)
            << rect.origin.y << " in " << visible.origin.y << "+" << visible.size.height;
}

// The controller and its animations live on a loop thread on a virtual clock; each
// step runs there and the test waits for it.
class StageSlideTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopThread = std::thread([this] {
            loop = host::RunLoop::current();
            loop.load()->run();
        });
        while (!loop.load()) std::this_thread::yield();
        onLoop([this] {
            window = std::make_shared<host::UIWindow>(CGRect{{0, 0}, {320, 480}});
            window->makeKeyAndVisible();
            controller = std::make_shared<CTStageViewController>();
            controller->view();
        });
    }
    void TearDown() override {
        onLoop([this] {
            controller.reset();
            window.reset();
        });
        loop.load()->stop();
        loopThread.join();
    }
    void onLoop(std::function<void()> step) {
        std::promise<void> done;
        loop.load()->perform([&] {
            step();
            done.set_value();
        });
        done.get_future().wait();
    }
    // Ends the running animation: its timer fires before the next step runs.
    void passAnimation() {
        clock.waitForSleepers(1);
        clock.advance(250 * kMillisecond);
    }
    double stageOffset() {
        double offset = 0;
        onLoop([&] { offset = -controller->view()->transform().ty; });
        return offset;
    }
    void scroll(double y) {
        onLoop([&] { controller->scrollRectIntoView_viewRect(rectOf(y, 40), rectOf(0, 260)); });
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed{clock};
    std::thread loopThread;
    std::atomic<host::RunLoop*> loop{nullptr};
    std::shared_ptr<host::UIWindow> window;
    std::shared_ptr<CTStageViewController> controller;
};

TEST_F(StageSlideTest, TheStageViewIsMadeFromTheKeyWindowsBoundsInItsRestingPlace) {
    onLoop([&] {
        EXPECT_EQ(controller->view()->frame(), (CGRect{{0, 0}, {320, 480}}));
        EXPECT_EQ(controller->pendingTransform(), host::CGAffineTransformIdentity);
        EXPECT_FALSE(controller->isTextFieldTransforming());
        EXPECT_FALSE(controller->stageWebViewScrolled());
        EXPECT_EQ(controller->videoView(), nullptr);
    });
}

TEST_F(StageSlideTest, RequestsDuringAnAnimationAreAppliedAfterItTheLastOneWinning) {
    scroll(300);
    EXPECT_EQ(stageOffset(), 190);
    scroll(240);
    scroll(280);
    EXPECT_EQ(stageOffset(), 190) << "requests during the animation wait";
    passAnimation();
    EXPECT_EQ(stageOffset(), 170) << "only the last request: 280 - 110";
    passAnimation();
    onLoop([&] {
        EXPECT_FALSE(controller->isTextFieldTransforming());
        EXPECT_EQ(host::UIView::committedAnimations().size(), 2u);
        EXPECT_EQ(host::UIView::committedAnimations().back(), CTStageViewController::kScrollAnimationName);
    });
}

TEST_F(StageSlideTest, AFieldAlreadyVisibleSlidesTheStageBackAndARequestForTheSamePlaceAnimatesNothing) {
    scroll(300);
    passAnimation();
    scroll(100);
    EXPECT_EQ(stageOffset(), 0);
    passAnimation();
    scroll(100);
    onLoop([&] {
        EXPECT_FALSE(controller->isTextFieldTransforming());
        EXPECT_EQ(host::UIView::committedAnimations().size(), 2u);
    });
}

TEST_F(StageSlideTest, AWebViewThatScrolledItselfIsLeftAlone) {
    onLoop([&] { controller->setStageWebViewScrolled(true); });
    scroll(300);
    EXPECT_EQ(stageOffset(), 0);
    onLoop([&] { EXPECT_FALSE(controller->isTextFieldTransforming()); });
}

TEST_F(StageSlideTest, TheVideoViewMovesWithTheStageWhileItExists) {
    auto video = std::make_shared<host::UIView>();
    onLoop([&] { controller->setVideoView(video); });
    scroll(300);
    EXPECT_EQ(video->transform().ty, -190);
    passAnimation();
    video.reset();
    onLoop([&] { EXPECT_EQ(controller->videoView(), nullptr); });
    scroll(100);
    EXPECT_EQ(stageOffset(), 0);
}

TEST_F(StageSlideTest, TheShellsFactoryMakesTheStageView) {
    CTStageViewController* madeFor = nullptr;
    auto made = std::make_shared<host::UIView>();
    onLoop([&] {
        CTStageViewController::setStageViewFactory([&](CGRect frame, CTStageViewController& owner) {
            madeFor = &owner;
            made->setFrame(frame);
            return made;
        });
        auto other = std::make_shared<CTStageViewController>();
        EXPECT_EQ(other->view(), made);
        EXPECT_EQ(madeFor, other.get());
        EXPECT_EQ(made->frame(), (CGRect{{0, 0}, {320, 480}}));
        CTStageViewController::setStageViewFactory(nullptr);
    });
}

}  // namespace
}  // namespace ios
