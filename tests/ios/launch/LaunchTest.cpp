// The application's launch through the framework stand-ins, on virtual time: the demo
// application launches in the order of its callbacks, starts, and announces its start
// with the initial events, the first invoke event carrying the arguments after "--";
// a missing or malformed descriptor document ends the start with a log line that names
// the file and why; the drive of the delegate (the argument list, the message pump,
// the orientation mask, the local notification) and the touch script.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/memory/GC.h"
#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/CTAppController.h"
#include "ios/shell/CTAppDescriptor.h"
#include "ios/shell/CTApplication.h"
#include "ios/shell/CTComponentFactory.h"
#include "ios/shell/CTDefaultImageViewController.h"
#include "ios/shell/CTPlatformWindow.h"
#include "ios/shell/CTPlayer.h"
#include "ios/shell/CTStageView.h"
#include "ios/shell/CTStageViewController.h"
#include "ios/shell/CTStandaloneViewController.h"
#include "ios/shell/CTStandaloneViewControllerSeam.h"
#include "ios/shell/HeskRuntime.h"
#include "ios/shell/TouchScript.h"
#include "player/PlatformWindow.h"
#include "player/PlayerAvmCore.h"
#include "player/ScriptPlayer.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tests/ios/launch/LaunchWorld.h"
#include "tools/bundle/ApplicationContainer.h"

namespace ios::testing {
namespace {

// A stand-in standalone view controller that answers an aspect ratio.
class AspectController final : public host::UIViewController, public CTStandaloneViewControllerSeam {
public:
    explicit AspectController(int64_t ratio) : m_ratio(ratio) {}
    int64_t aspectRatio() override { return m_ratio; }

private:
    int64_t m_ratio;
};

// A platform window that tells the launch's trace what the engine asks of it.
class TracedWindow final : public coreplayer::PlatformWindow {
public:
    explicit TracedWindow(std::vector<std::string>& trace) : m_trace(trace) {}
    void activate() override { m_trace.push_back("platform window activate"); }
    bool isActive() override { return false; }
    void setTitle(const std::u16string& title) override {
        m_trace.push_back("platform window title " + std::string(title.begin(), title.end()));
    }
    bool isClosed() override { return false; }
    void setReportsMoves(bool) override {}

private:
    std::vector<std::string>& m_trace;
};

TEST_F(Launch, TheDemoLaunchesInItsOrderAndItsFirstInvokeEventHasTheArgumentsAfterTheSeparator) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    CTComponentFactory::setPlatformWindowMaker(
        [this](Quenvar::ScriptObject* window, coreplayer::WindowInitOptions*, coreplayer::DisplayList* list) {
            trace.push_back(std::string("platform window of the ") +
                            (list == &controller()->runtime()->player->displayList ? "main" : "other") +
                            " display list");
            return new (Zunder::GC::gcOf(window)) TracedWindow(trace);
        });
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo", "-x", "--", "one", "two words"});
    const std::vector<std::string> golden = {
        "applicationDidFinishLaunching",
        "runtime start",
        "enterAVM scheduled",
        "applicationDidBecomeActive",
        "enterAVM",
        "readApplicationDescriptor",
        "setApplicationIdentity test.glimmerhop.Demo",
        "startApplication",
        "openInitialWindow app:/Demo.swf",
        "platform window of the main display list",
        "dispatchInitialEvents",
        "resize",
        "activate",
        "platform window activate",
        "status primary",
        "invoke standard one two words",
        "setActive",
    };
    EXPECT_EQ(trace, golden);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->haveEnteredAvm());
    EXPECT_FALSE(controller->openQueue().has_value());
    HeskRuntime* runtime = controller->runtime();
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(runtime->player, nullptr);
    EXPECT_EQ(CTApplication::sharedCTApplication()->platformPlayer(), runtime->player);
    EXPECT_EQ(runtime->player->launchStamp, controller->launchStamp());
    EXPECT_NE(HeskRuntime::initialWindow(), nullptr);
    EXPECT_TRUE(runtime->player->movieLoaded);
    EXPECT_EQ(runtime->applicationId(), "test.glimmerhop.Demo");
    EXPECT_EQ(runtime->applicationVersion(), "1.0");
    EXPECT_NE(runtime->applicationDescriptor().find("<application"), std::string::npos);
    // The content keeps its own sandbox while it runs in the runtime's toplevel.
    ASSERT_NE(runtime->contentSecurityContext, nullptr);
    EXPECT_EQ(runtime->rootMovie->securityContext, runtime->contentSecurityContext);
    EXPECT_EQ(runtime->core->playerToplevelForMovie(runtime->rootMovie), runtime->rootToplevel);
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().args(),
              (std::vector<std::string>{"/bin/Demo", "-x", "--", "one", "two words"}));
    // The launch screen was up until the stage is.
    ASSERT_NE(controller->defaultImageViewController(), nullptr);
    EXPECT_EQ(controller->window()->rootViewController(), controller->defaultImageViewController());
    // The document class ran: its trace is the one line logged.
    EXPECT_EQ(host::takeCapturedLog(),
              (std::vector<std::string>{"demo touchPoint (512, 384)", "demo invoke", "demo activate"}));
}

TEST_F(Launch, AMissingOrMalformedDescriptorEndsTheStartAndTheLogNamesTheFileAndWhy) {
    struct Case {
        const char* name;
        std::optional<std::string> document;
        const char* why;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "could not be read: No such file or directory"},
        {"unquoted",
         std::string("<application xmlns=urn:glimmerhop:application:2.7><id>x</id></application>"),
         "is not well-formed"},
        {"mismatched", std::string("<application><id>x</name></application>"), "is not well-formed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        installDemoLike(c.document);
        launch({"/bin/Demo", "--", "ignored"});
        const std::vector<std::string> expected = {"applicationDidFinishLaunching",
                                                   "runtime start",
                                                   "enterAVM scheduled",
                                                   "applicationDidBecomeActive",
                                                   "enterAVM",
                                                   "readApplicationDescriptor",
                                                   "setActive"};
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(HeskRuntime::initialWindow(), nullptr);
        const std::vector<std::string> log = host::takeCapturedLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(container().bundle() + "/META-INF/Hesk/application.xml"), std::string::npos)
            << log[0];
        EXPECT_NE(log[0].find(c.why), std::string::npos) << log[0];
        TearDown();
    }
}

TEST_F(Launch,
       TheArgumentListDropsTheSystemEventsFlagOnlyInSecondPlaceAndTheInvokeTakesWhatFollowsTheSeparator) {
    struct Case {
        std::vector<std::string> process;
        std::vector<std::string> stored;
        std::vector<std::string> invoked;
    };
    const Case cases[] = {
        {{"/bin/Demo", "-RegisterForSystemEvents", "--", "a", "b"},
         {"/bin/Demo", "--", "a", "b"},
         {"a", "b"}},
        {{"/bin/Demo", "x", "-RegisterForSystemEvents"}, {"/bin/Demo", "x", "-RegisterForSystemEvents"}, {}},
        {{"/bin/Demo", "x"}, {"/bin/Demo", "x"}, {}},
        {{"/bin/Demo", "--"}, {"/bin/Demo", "--"}, {}},
        {{"/bin/Demo", "--", "--", "c"}, {"/bin/Demo", "--", "--", "c"}, {"--", "c"}},
    };
    for (const Case& c : cases) {
        host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
        launch(c.process);
        EXPECT_EQ(CTAppDescriptor::activeDescriptor().args(), c.stored);
        EXPECT_EQ(CTAppController::argumentsAfterSeparator(c.stored), c.invoked);
        TearDown();
    }
}

TEST_F(Launch, MessageRequestsFromManyThreadsQueueOneRunWhichClearsThePendingFlag) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    trace.clear();
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            for (int j = 0; j < 100; ++j) controller->runtime()->player->wakeMainThread();
        });
    for (std::thread& poster : posters) poster.join();
    EXPECT_TRUE(controller->asyncNotificationPending());
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.001);
    EXPECT_FALSE(controller->asyncNotificationPending());
    EXPECT_EQ(trace, std::vector<std::string>{"processASyncMessages"});
    controller->notifyASyncMessages();
    controller->notifyASyncMessages();
    EXPECT_TRUE(controller->asyncNotificationPending());
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.001);
    EXPECT_FALSE(controller->asyncNotificationPending());
    EXPECT_EQ(trace.size(), 2u);
    // The slice is the core's one budget: a third of the demo's 60 fps interval.
    EXPECT_EQ(CTAppController::messageBudget(*controller->runtime()->player), 5);
}

TEST_F(Launch, TheRedrawTimerFiresOnceAndStaysUntilStoppedAndAMemoryWarningIsLogged) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    host::takeCapturedLog();
    EXPECT_FALSE(controller->hasPlayerTimer());
    controller->startRedrawTimer(250);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.3);
    EXPECT_TRUE(controller->hasRedrawTimer());
    controller->stopRedrawTimer();
    EXPECT_FALSE(controller->hasRedrawTimer());
    controller->startPlayerTimer(20);
    EXPECT_TRUE(controller->hasPlayerTimer());
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    controller->stopPlayerTimer();
    EXPECT_FALSE(controller->hasPlayerTimer());
    host::takeCapturedLog();
    controller->applicationDidReceiveMemoryWarning(host::UIApplication::sharedApplication());
    EXPECT_EQ(host::takeCapturedLog(), std::vector<std::string>{CTAppController::kMemoryWarningMessage});
}

TEST_F(Launch, TheOrientationMaskJoinsTheAspectRatioTheStatusBarAndTheStandaloneController) {
    struct Case {
        std::optional<std::string> aspect;
        int64_t statusBar;
        bool window;
        int64_t controllerRatio;  // 0: a controller that answers none
        uint64_t mask;
    };
    const Case cases[] = {
        {"portrait", 3, true, 0, 30},  {"portrait", 1, false, 0, 6},    {"landscape", 3, true, 0, 24},
        {"landscape", 1, true, 0, 30}, {std::nullopt, 1, false, 0, 30}, {"landscape", 0, true, 0, 30},
        {"landscape", 3, true, 1, 30}, {"portrait", 1, true, 2, 30},    {"portrait", 1, true, 3, 30},
        {"portrait", 1, true, 4, 6},
    };
    for (const Case& c : cases) {
        Info info;
        if (c.aspect) info.push_back({"CTAspectRatio", *c.aspect});
        installBundle(info);
        CTAppController controller;
        controller.setMainInterfaceObjects(nullptr, std::make_shared<AspectController>(c.controllerRatio));
        host::UIApplication application;
        application.setStatusBarOrientation(c.statusBar);
        host::UIWindow window;
        EXPECT_EQ(controller.application_supportedInterfaceOrientationsForWindow(
                      application, c.window ? &window : nullptr),
                  c.mask)
            << c.aspect.value_or("none") << " " << c.statusBar << " " << c.controllerRatio;
    }
    host::UIDevice::currentDevice().setSystemVersion("7.1");
    CTAppController controller;
    host::UIApplication application;
    EXPECT_EQ(controller.application_supportedInterfaceOrientationsForWindow(application, nullptr), 30u);
}

TEST_F(Launch, ALocalNotificationIsPostedWithTheControllerAndTheNotificationInItsUserInfo) {
    auto controller = std::make_shared<CTAppController>();
    std::vector<host::NSNotification> posted;
    const auto token = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        CTAppController::kLocalNotificationName, nullptr,
        [&](const host::NSNotification& notification) { posted.push_back(notification); });
    host::PropertyListDictionary notification;
    notification.set("alertBody", "wake up");
    host::UIApplication application;
    controller->application_didReceiveLocalNotification(application, notification);
    host::NSNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, controller.get());
    const host::PropertyListValue* held = posted[0].userInfo.find("notification");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->dictionary(), nullptr);
    EXPECT_EQ(*held->dictionary(), notification);
}

// The demo on the standalone view controller's stage view, on a landscape screen of
// 256 by 192 points with the stage filling it; the stage view's frames go to `frames`.
class LaunchOnTheStageView : public Launch {
protected:
    void SetUp() override {
        Launch::SetUp();
        host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
        host::UIScreen::mainScreen().setBounds({{0, 0}, {256, 192}});
        host::UIScreen::mainScreen().setScale(1);
        CTStageViewController::setStageViewFactory(
            [make = CTStageView::stageViewFactory(), this](host::CGRect frame,
                                                           CTStageViewController& controller) {
                std::shared_ptr<host::UIView> view = make(frame, controller);
                static_cast<CTStageView&>(*view).setFrameSink(
                    [this](const host::PresentedFrame& presented) { frames.push_back(presented); });
                return view;
            });
        CTComponentFactory::setPlatformWindowMaker(CTPlatformWindow::maker());
        statusBarOrientation = 3;
        statusBarHidden = true;
        delegate = launch({"/bin/Demo"}, standalone);
        if (standalone->container())
            m_stage = std::dynamic_pointer_cast<CTStageView>(standalone->container()->stageUIView());
    }

    std::shared_ptr<CTStandaloneViewController> standalone = std::make_shared<CTStandaloneViewController>();
    std::shared_ptr<CTAppController> delegate;
    std::vector<host::PresentedFrame> frames;
};

TEST_F(LaunchOnTheStageView, TheStageViewPresentsTheDemosFramesOnceTheStageHasLoaded) {
    ASSERT_NE(m_stage, nullptr);
    CTPlayer* player = delegate->runtime()->player;
    EXPECT_EQ(player->getStageView(), m_stage.get());
    EXPECT_EQ(m_stage->player(), player);
    EXPECT_EQ(delegate->window()->rootViewController(), standalone);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.2);
    EXPECT_TRUE(standalone->isStageLoaded());
    EXPECT_EQ(delegate->defaultImageViewController(), nullptr);
    if (!player->glContext) GTEST_SKIP() << "no OpenGL ES 1 context";
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames.back().width, 256);
    EXPECT_EQ(frames.back().height, 192);
    // The ground's green fills the bottom rows, the night sky the top ones.
    EXPECT_NE(frames.back().pixel(128, 190), frames.back().pixel(128, 2));
}

// A window point is four stage pixels: the demo's stage is 1024 by 768. The touch ids come
// from a process-wide counter.
TEST_F(LaunchOnTheStageView, TouchesOnTheWindowReachTheDocumentClassAtTheirStagePoints) {
    ASSERT_NE(m_stage, nullptr);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    TouchScriptPlayer touches(delegate->window());
    ::testing::internal::CaptureStderr();
    for (const TouchScriptEvent& event : parseTouchScript("0 began 1 20 20\n0 moved 1 150 100\n"
                                                          "0 moved 1 170 110\n0 ended 1 170 110\n"))
        touches.play(event);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    const std::string out = ::testing::internal::GetCapturedStderr();
    for (const char* ballAt : {" (600, 400)\n", " (680, 440)\n"}) {
        const size_t line = out.find(ballAt);
        ASSERT_NE(line, std::string::npos) << out;
        EXPECT_EQ(out.rfind("touchMove ", line), out.rfind('\n', line) + 1) << out;
    }
}

TEST(LaunchDirectories, TheContentDirectoryIsTheInitialContentsFolderOrATestApplicationsFolder) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"/apps/Demo.app", "Demo.swf"}, "/apps/Demo.app"},
        {{"/apps/Demo.app/", "Demo.swf"}, "/apps/Demo.app"},
        {{"/apps/Demo.app", "content/main.swf"}, "/apps/Demo.app/content"},
        {{"/apps", "http://example.com/main.swf"}, "/apps/Hesk.app/TestApps/URL"},
        {{"/", "main.swf"}, "/"},
    };
    for (const auto& [given, folder] : cases)
        EXPECT_EQ(CTAppController::contentDirectoryFor(given.first, given.second), folder) << given.second;
}

TEST(TouchScript, LinesBecomeEventsAndAMalformedLineIsNamed) {
    using Phase = TouchScriptEvent::Phase;
    const std::vector<TouchScriptEvent> events = parseTouchScript(
        "# a tap\n0.5 began 1 10 20\n\n  0.6 moved 1 12.5 21\n0.7 ended 1 12.5 21\n"
        "0.8 cancelled 2 0 0\n1 resign\n2 background\n3 foreground\n4 active\n5 terminate\n");
    const std::vector<TouchScriptEvent> expected = {{0.5, Phase::Began, 1, 10, 20},
                                                    {0.6, Phase::Moved, 1, 12.5, 21},
                                                    {0.7, Phase::Ended, 1, 12.5, 21},
                                                    {0.8, Phase::Cancelled, 2, 0, 0},
                                                    {1, Phase::Resign},
                                                    {2, Phase::Background},
                                                    {3, Phase::Foreground},
                                                    {4, Phase::Active},
                                                    {5, Phase::Terminate}};
    EXPECT_EQ(events, expected);
    for (const char* bad : {"0.5 began 1 10", "0.5 pressed 1 10 20", "x began 1 10 20", "0.5 began 1 10 20 9",
                            "-1 began 1 10 20", "1 resign 1", "1 began", "-1 active"}) {
        try {
            parseTouchScript(std::string("# first\n") + bad + "\n");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace ios::testing
