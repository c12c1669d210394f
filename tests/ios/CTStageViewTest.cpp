#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CAEAGLLayer.h"
#include "host/quartzcore/CALayer.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/SWFPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "tests/ios/CTStageViewWorld.h"

namespace ios::testing {
namespace {

using host::CGPoint;
using host::CGRect;
using host::CGSize;

class CTStageViewTest : public CTStageViewWorld {};

TEST_F(CTStageViewTest, TheLayerTakesTheContentSizeCentredAndScaledToTheBoundsWhileAutoScaling) {
    struct Case {
        const char* label;
        CGSize bounds, content;
        bool autoScales;
        CGPoint scale;  // of the layer's transform; NaN: the transform set before stays
    };
    const double kept = std::nan("");
    for (const Case& row : {
             Case{"double size", {960, 640}, {480, 320}, true, {2, 2}},
             Case{"not scaling", {960, 640}, {480, 320}, false, {kept, kept}},
             Case{"same size", {320, 480}, {320, 480}, true, {1, 1}},
             Case{"unequal axes", {300, 400}, {600, 100}, true, {0.5, 4}},
             Case{"no content size yet", {960, 640}, {0, 0}, true, {1, 1}},
             Case{"no content height", {960, 640}, {480, 0}, true, {2, 1}},
             Case{"no bounds", {0, 0}, {480, 320}, true, {1, 1}},
         }) {
        auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, row.bounds}, nullptr);
        const host::CATransform3D before = host::CATransform3DScale(host::CATransform3DIdentity, 7, 7, 1);
        view->layer()->setTransform(before);
        view->setAutoScalesContent(row.autoScales);
        view->setContentSize(row.content);

        const host::CALayer& layer = *view->layer();
        EXPECT_EQ(layer.bounds(), (CGRect{{0, 0}, row.content})) << row.label;
        EXPECT_EQ(layer.position(), (CGPoint{row.bounds.width / 2, row.bounds.height / 2})) << row.label;
        EXPECT_EQ(view->bounds(), (CGRect{{0, 0}, row.bounds})) << row.label;
        if (std::isnan(row.scale.x)) {
            EXPECT_EQ(layer.transform().m11, 7) << row.label;
            EXPECT_EQ(layer.transform().m22, 7) << row.label;
        } else {
            EXPECT_EQ(layer.transform().m11, row.scale.x) << row.label;
            EXPECT_EQ(layer.transform().m22, row.scale.y) << row.label;
            EXPECT_EQ(layer.transform().m33, 1) << row.label;
        }
        const CGPoint factor = view->_scaleFactor();
        EXPECT_TRUE(std::isfinite(factor.x) && std::isfinite(factor.y)) << row.label;
        const CGPoint stage = view->_scaledPoint({100, 100});
        EXPECT_TRUE(std::isfinite(stage.x) && std::isfinite(stage.y)) << row.label;
    }
}

TEST_F(CTStageViewTest, TheLayerIsAGLLayerAndAFrameOrADidLoadLaysItOutAgain) {
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    EXPECT_NE(dynamic_cast<host::CAEAGLLayer*>(view->layer().get()), nullptr);
    EXPECT_TRUE(view->layer()->isOpaque());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    view->setContentSize({160, 240});
    EXPECT_EQ(view->layer()->transform().m11, 2);

    view->setFrame({{0, 0}, {480, 960}});
    EXPECT_EQ(view->layer()->transform().m11, 2) << "the frame is not the bounds";
    view->UIView::setBounds({{0, 0}, {480, 960}});
    int posted = 0;
    const auto token = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        CTStageView::kDidLoadNotification, static_cast<const void*>(view.get()),
        [&](const host::NSNotification&) { ++posted; });
    view->didLoad();
    host::NSNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(view->layer()->transform().m11, 3);
    EXPECT_EQ(view->layer()->transform().m22, 4);
    EXPECT_EQ(view->layer()->position(), (CGPoint{240, 480}));
}

TEST_F(CTStageViewTest, FullScreenLetterboxesTheSourceRectangleCentredInTheWindow) {
    struct Case {
        const char* label;
        CGRect windowRect;
        CGSize windowSize;
        Zunder::SRECT source;  // xmin, xmax, ymin, ymax
        bool hasSource;
        CGRect frame;
    };
    const Zunder::SRECT none{};
    for (const Case& row : {
             Case{"same aspect",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {0, 400, 0, 300},
                  true,
                  {{0, 0}, {1024, 768}}},
             Case{"square source",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {0, 400, 0, 400},
                  true,
                  {{128, 0}, {768, 768}}},
             Case{"tall source",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {0, 300, 0, 600},
                  true,
                  {{320, 0}, {384, 768}}},
             Case{"wide source",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {0, 800, 0, 300},
                  true,
                  {{0, 192}, {1024, 384}}},
             Case{"offset source",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {50, 450, 20, 420},
                  true,
                  {{128, 0}, {768, 768}}},
             Case{"moved window rect",
                  {{10, 20}, {1024, 768}},
                  {1024, 768},
                  {0, 400, 0, 400},
                  true,
                  {{138, 20}, {768, 768}}},
             Case{"rounds to even", {{0, 0}, {5, 2}}, {5, 2}, {0, 5, 0, 4}, true, {{1.5, 0}, {2, 2}}},
             Case{"no source", {{0, 0}, {1024, 768}}, {1024, 768}, none, false, {{0, 0}, {1024, 768}}},
             Case{
                 "empty source",
                 {{0, 0}, {1024, 768}},
                 {1024, 768},
                 {Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty},
                 true,
                 {{0, 0}, {1024, 768}}},
             Case{"source without width",
                  {{0, 0}, {1024, 768}},
                  {1024, 768},
                  {10, 10, 0, 300},
                  true,
                  {{0, 0}, {1024, 768}}},
         }) {
        const CGRect frame = CTStageView::fullScreenHostFrame(row.windowRect, row.windowSize,
                                                              row.hasSource ? &row.source : nullptr);
        EXPECT_EQ(frame, row.frame) << row.label;
    }
}

// The application delegate's controller hosts the stage; its view lays itself out again.
class HostView : public host::UIView, public CTStageHostLayout {
public:
    using UIView::UIView;
    void updateLayout(bool force) override { layouts.push_back(force); }
    std::vector<bool> layouts;
};

class HostingDelegate : public host::UIApplicationDelegate, public CTApplicationControllerOwner {
public:
    std::shared_ptr<host::UIViewController> stageHostController() override { return hostController; }
    std::shared_ptr<host::UIViewController> hostController = std::make_shared<host::UIViewController>();
};

TEST_F(CTStageViewTest, OutsideFullScreenTheHostViewTakesTheKeyWindowsBoundsThroughTheViewsTransform) {
    auto window = std::make_shared<host::UIWindow>(CGRect{{0, 0}, {320, 480}});
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<HostingDelegate>();
    auto hostView = std::make_shared<HostView>(CGRect{{0, 0}, {10, 10}});
    delegate->hostController->setView(hostView);
    host::UIApplication::sharedApplication().setDelegate(delegate);

    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    view->setTransform(host::CGAffineTransformTranslate(host::CGAffineTransformIdentity, 0, -100));
    view->updateFullScreenRect();
    host::UIApplication::sharedApplication().setDelegate({});

    EXPECT_EQ(hostView->frame(), (CGRect{{0, -100}, {320, 480}}));
    EXPECT_EQ(hostView->layouts, std::vector<bool>{true});
}

// ---- Frame clock ---------------------------------------------------------------------------

TEST_F(CTStageViewTest, TheDisplayLinkPlaysOneFramePerRefreshAndTheInactiveClockFourPerSecond) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    host::RunLoop* loop = host::RunLoop::current();
    auto view = makeRecordingView({{0, 0}, {320, 480}});
    ASSERT_NE(view->displayLink(), nullptr) << "the clock starts with the view";
    EXPECT_EQ(view->displayLink()->preferredFramesPerSecond(), 60);

    loop->runUntil(host::RunLoop::now() + 1.0);
    EXPECT_EQ(view->ticks, 60);

    view->displayLink()->setPaused(true);
    loop->runUntil(host::RunLoop::now() + 0.5);
    EXPECT_EQ(view->ticks, 60) << "a paused link plays nothing";
    view->displayLink()->setPaused(false);

    const std::shared_ptr<host::CADisplayLink> first = view->displayLink();
    view->_startAnimation(CTStageView::kAnimationInactiveTimer);
    EXPECT_EQ(view->displayLink(), first) << "a second start keeps the first clock";
    EXPECT_EQ(view->animationTimer(), nullptr);

    view->_restartAnimation(CTStageView::kAnimationInactiveTimer);
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(view->displayLink(), nullptr);
    view->ticks = 0;
    loop->runUntil(host::RunLoop::now() + 1.0);
    EXPECT_EQ(view->ticks, 4);

    view->_restartAnimation(CTStageView::kAnimationDisplayLink);
    EXPECT_EQ(view->animationTimer(), nullptr);
    view->_stopAnimation();
    view->ticks = 0;
    loop->runUntil(host::RunLoop::now() + 1.0);
    EXPECT_EQ(view->ticks, 0) << "a stopped clock plays nothing";
}

TEST_F(CTStageViewTest, BeforeSystemTenTheDisplayLinkFiresEveryRefreshByItsFrameInterval) {
    host::UIDevice::currentDevice().setSystemVersion("9.3");
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    ASSERT_NE(view->displayLink(), nullptr);
    EXPECT_EQ(view->displayLink()->preferredFramesPerSecond(), 0);
    EXPECT_EQ(view->displayLink()->frameInterval(), 1);
}

TEST_F(CTStageViewTest, AViewWithoutAPlayerMakesOneOnItsFirstTickAndLetsItGoWithItself) {
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    EXPECT_EQ(view->player(), nullptr);
    CTPlayer* made = view->_player();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(view->player(), made);
    EXPECT_EQ(view->_player(), made);
    EXPECT_EQ(made->getStageView(), static_cast<CTStageViewLink*>(view.get()));
    EXPECT_EQ(made->runLoop, host::RunLoop::current());
    ASSERT_NE(made->getStringProperty(), nullptr);
    EXPECT_STREQ(made->getStringProperty(), "");
    view->unloadMovie();
    EXPECT_EQ(view->player(), nullptr);
}

TEST_F(CTStageViewTest, ThePlatformApplicationsPlayerIsLeftToItWhenTheViewLetsGo) {
    SWFPlayer* application = SWFPlayer::getInstance(false);
    CTPlayer* player = application->getPlayer();
    ASSERT_NE(player, nullptr);
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    view->setPlayer(player);
    player->setStageView(view.get());
    view->unloadMovie();
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_EQ(application->getPlayer(), player);
    EXPECT_EQ(player->getStageView(), nullptr) << "the view that went is not the player's any more";
    delete application;
}

// ---- Responder chain -----------------------------------------------------------------------

class FullScreenHost : public host::UIView, public CTFullScreenChaining, public CTOrientationChaining {
public:
    using UIView::UIView;
    bool isFullScreen() override { return fullScreen; }
    void setFullScreen(bool value) override { fullScreen = value; }
    int64_t orientation() override { return 4; }
    void setOrientation(int64_t value) override { orientationSet = value; }
    bool autoOrients() override { return true; }
    void setAutoOrients(bool) override {}
    int32_t aspectRatio() override { return kAspectLandscape; }
    void setAspectRatio(int32_t) override {}
    bool isReorienting() override { return true; }
    int64_t pendingOrientation() override { return 3; }
    bool fullScreen = false;
    int64_t orientationSet = 0;
};

TEST_F(CTStageViewTest, OrientationAndFullScreenComeFromTheFirstResponderUpTheChainThatAnswersThem) {
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, nullptr);
    EXPECT_EQ(view->aspectRatio(), CTOrientationChaining::kAspectAny);
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_FALSE(view->autoOrients());
    EXPECT_EQ(view->orientation(), 0);
    EXPECT_EQ(view->pendingOrientation(), 0);
    EXPECT_FALSE(view->isReorienting());
    view->setFullScreen(true);  // nobody to tell

    auto host = std::make_shared<FullScreenHost>(CGRect{{0, 0}, {320, 480}});
    auto plain = std::make_shared<host::UIView>(CGRect{{0, 0}, {320, 480}});
    host->addSubview(plain);
    plain->addSubview(view);
    view->setFullScreen(true);
    EXPECT_TRUE(host->fullScreen);
    EXPECT_TRUE(static_cast<const CTStageViewLink&>(*view).isFullScreen());
    view->setOrientation(2);
    EXPECT_EQ(host->orientationSet, 2);
    EXPECT_EQ(view->orientation(), 4);
    EXPECT_EQ(view->aspectRatio(), CTOrientationChaining::kAspectLandscape);
    EXPECT_TRUE(view->isReorienting());
    EXPECT_EQ(view->pendingOrientation(), 3);
    plain->removeFromSuperview();
}

class AnsweringController : public CTStageViewController, public CTFullScreenChaining {
public:
    bool isFullScreen() override { return true; }
    void setFullScreen(bool) override {}
};

TEST_F(CTStageViewTest, TheRootViewOfAControllerAsksTheControllerNext) {
    auto controller = std::make_shared<AnsweringController>();
    auto view = std::make_shared<CTStageView>(CGRect{{0, 0}, {320, 480}}, controller.get());
    EXPECT_FALSE(view->isFullScreen()) << "not its root view yet";
    controller->setView(view);
    EXPECT_EQ(view->owningController(), controller.get());
    EXPECT_TRUE(view->isFullScreen());
    controller->setView(nullptr);
}

TEST_F(CTStageViewTest, TheControllersFactoryMakesTheStageViewForItsController) {
    auto window = std::make_shared<host::UIWindow>(CGRect{{0, 0}, {320, 480}});
    window->makeKeyAndVisible();
    CTStageViewController::setStageViewFactory(CTStageView::stageViewFactory());
    auto controller = std::make_shared<CTStageViewController>();
    auto* view = dynamic_cast<CTStageView*>(controller->view().get());
    CTStageViewController::setStageViewFactory(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->controller(), controller.get());
    EXPECT_EQ(view->frame(), (CGRect{{0, 0}, {320, 480}}));
}

}  // namespace
}  // namespace ios::testing
