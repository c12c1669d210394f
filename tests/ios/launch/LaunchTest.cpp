// The application's launch through the framework stand-ins, on virtual time: the demo
// application launches in the order of its callbacks, starts, and announces its start
// with the initial events, the first invoke event carrying the arguments after "--";
// a missing or malformed descriptor document ends the start with a log line that names
// the file and why; the drive of the delegate (the argument list, the message pump,
// the orientation mask, the local notification) and the touch script.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCallsPackage.vantor.events.h"
#include "api/ApiClassLookup.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "base/memory/GC.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "host/coremotion/CoreMotion.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSPropertyListSerialization.h"
#include "host/foundation/RunLoop.h"
#include "host/gamecontroller/GameController.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/run/TouchScript.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTDefaultImageViewController.h"
#include "ios/shell/view/CTPlatformWindow.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTStandaloneViewControllerSeam.h"
#include "ios/shell/view/CTWindow.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/PlatformWindow.h"
#include "player/view/View.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tests/ios/launch/LaunchWorld.h"
#include "tools/bundle/ApplicationContainer.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Utf8StringHolder.h"

namespace ios::testing {
namespace {

// A stand-in standalone view controller that answers an aspect ratio.
class AspectController final : public host::UIViewController, public CTStandaloneViewControllerSeam {
public:
    // The ratio is fixed at construction and handed back unchanged, so each case of the
    // orientation test builds its own controller with the number it wants to try.
    explicit AspectController(int32_t ratio) : m_ratio(ratio) {}
    int32_t aspectRatio() override { return m_ratio; }

private:
    int32_t m_ratio;
};

// A platform window that tells the launch's trace what the engine asks of it.
class TracedWindow final : public coreplayer::PlatformWindow {
public:
    // The window keeps a reference to the given lines and not a copy, so the vector has to outlive
    // the window. The launch test passes the fixture's own trace, which puts the window's entries
    // in one order with those of the launch callbacks.
    explicit TracedWindow(std::vector<std::string>& trace) : m_trace(trace) {}
    void activate() override { m_trace.push_back("platform window activate"); }
    bool isActive() override { return false; }
    void setTitle(const std::u16string& title) override {
        // Each UTF-16 unit is narrowed to one char, which keeps ASCII titles intact and would
        // garble others. It is enough for a trace compared with plain literals.
        m_trace.push_back("platform window title " + std::string(title.begin(), title.end()));
    }
    bool isClosed() override { return false; }
    void setReportsMoves(bool) override {}

private:
    std::vector<std::string>& m_trace;
};

// The bytes are copied out by the holder's length while the holder is still in scope, so the
// result does not depend on it afterwards. A null string gives the text "null", which a test
// cannot tell from a string with those four letters.
std::string utf8(Quenvar::String* text) {
    if (!text) return "null";
    Quenvar::Utf8StringHolder holder(text);
    return std::string(holder.data, size_t(holder.length));
}

// Every invoke event dispatched through the application object, as "reason argument
// ...", a null argument as "null".
std::vector<std::string> dispatchedInvokes(HeskRuntime& runtime) {
    namespace Api = abcblock::Api;
    // The class is looked up in the runtime's root toplevel, the one the content runs in. Without
    // the class or its singleton the result is an empty list, which looks the same to a caller as
    // an application that has queued nothing.
    auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
        Quenvar::apiClass(runtime.rootToplevel, Api::vantor_desktop_NativeApplication::classIndex));
    Quenvar::ApplicationObject* application = applicationClass ? applicationClass->singleton() : nullptr;
    if (!application) return {};
    // The events are read from the application object's private queue and left there, so the list
    // grows from call to call. A test that wants the effect of one step compares the size before
    // and after it.
    auto* queued = static_cast<Quenvar::ArrayObject*>(
        Api::vantor_desktop_NativeApplication::instance::get_private_queuedEvents(application));
    std::vector<std::string> invokes;
    for (uint32_t i = 0; i < queued->getLength(); ++i) {
        Quenvar::ScriptObject* event = Quenvar::atomObject(queued->getUintProperty(i));
        namespace Invoke = Api::vantor_events_InvokeEvent::instance;
        std::string line = utf8(Invoke::get_private_m_reason(event));
        auto* arguments = static_cast<Quenvar::ArrayObject*>(Invoke::get_private_m_argv(event));
        for (uint32_t j = 0; j < arguments->getLength(); ++j) {
            // A null atom is written out as "null" before any coercion, so a missing source
            // application or annotation still holds its place in the line.
            const Quenvar::Atom argument = arguments->getUintProperty(j);
            line +=
                " " + (argument == Quenvar::kNullObjectAtom ? std::string("null")
                                                            : utf8(runtime.core->coerceToString(argument)));
        }
        invokes.push_back(line);
    }
    return invokes;
}

// The whole trace is compared at once, so an added, missing or moved callback fails the test. The
// checks after it look at the state the launch leaves behind.
TEST_F(Launch, TheDemoLaunchesInItsOrderAndItsFirstInvokeEventHasTheArgumentsAfterTheSeparator) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    // The maker has to be in place before the launch, because the initial window asks for its
    // platform window while the launch is running. The golden trace shows that request right after
    // openInitialWindow.
    CTComponentFactory::setPlatformWindowMaker(
        [this](Quenvar::ScriptObject* window, coreplayer::WindowInitOptions*, coreplayer::DisplayList* list) {
            // The controller is fetched when the maker is called and not when it is set, since it
            // does not exist yet at that point. Comparing the address of the display list shows
            // that the initial window gets the player's main list and not a list of its own.
            trace.push_back(std::string("platform window of the ") +
                            (list == &controller()->runtime()->player->displayList ? "main" : "other") +
                            " display list");
            // The window is allocated with the collector that owns the script window, so no code
            // here deletes it.
            return new (Zunder::GC::gcOf(window)) TracedWindow(trace);
        });
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo", "-x", "--", "one", "two words"});
    // The entry is scheduled during the start and runs on a later turn, so
    // applicationDidBecomeActive comes before enterAVM. In the invoke line "-x" is missing because
    // it stands before the separator, and "one two words" is two arguments, "one" and "two words",
    // joined by a space.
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
    // The descriptor keeps the full list, with the program's path, "-x" and the separator itself.
    // Cutting off what precedes "--" is left to the code that builds the invoke event.
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().args(),
              (std::vector<std::string>{"/bin/Demo", "-x", "--", "one", "two words"}));
    // The launch screen was up until the stage is.
    ASSERT_NE(controller->defaultImageViewController(), nullptr);
    EXPECT_EQ(controller->window()->rootViewController(), controller->defaultImageViewController());
    // The document class ran: its life-cycle lines are logged in order, and its report
    // of the capabilities and locales comes right after its first line.
    std::vector<std::string> log = host::takeCapturedLog();
    // This one is an assertion that ends the test, because the next checks index the log up to
    // entry 4 and would read past the end of a shorter one.
    ASSERT_GE(log.size(), 5u);
    // Just the start of the report is compared, which leaves the rest of the capabilities line
    // free to differ.
    EXPECT_TRUE(log[1].starts_with("capabilities A=t&")) << log[1];
    EXPECT_TRUE(log[4].starts_with("locale ja-JP 1,234,567.891")) << log[4];
    // The other lines are removed after the checks by index, since removing them first would shift
    // the positions those checks rely on. What remains shows the order of the document class's own
    // lines. The logged point (512, 384) is the centre of the 1024 by 768 stage.
    std::erase_if(log, [](const std::string& line) { return !line.starts_with("demo "); });
    EXPECT_EQ(log, (std::vector<std::string>{"demo touchPoint (512, 384)", "demo invoke", "demo activate"}));
}

// Each case runs a complete launch with a bad descriptor document and expects the start to stop at
// the reading of it, with one log line as the only report.
TEST_F(Launch, AMissingOrMalformedDescriptorEndsTheStartAndTheLogNamesTheFileAndWhy) {
    struct Case {
        const char* name;
        // With no value the document is left out of the bundle, which is how the "missing" case
        // differs from the two whose text is present but is not XML. One of those has an attribute
        // without quotes, the other an end tag that does not match its start tag.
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
        // The trace stops at readApplicationDescriptor: no identity is set, no window opens and no
        // invoke event is sent, so the argument "ignored" goes nowhere. The setActive entry still
        // arrives because it follows from the application's becoming active and not from the
        // start's success.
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
        // Exactly one line is expected, so a failure reported twice is caught as well. The
        // assertion also guards the reads of the first entry below.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(container().bundle() + "/META-INF/Hesk/application.xml"), std::string::npos)
            << log[0];
        EXPECT_NE(log[0].find(c.why), std::string::npos) << log[0];
        // TearDown is called by hand so that the next case starts from a fresh world. The test
        // framework calls it once more after the body, so it has to bear being run twice in a row.
        TearDown();
    }
}

// The stored list and the invoke arguments are checked apart: the first is what the descriptor
// holds after the launch, the second what the controller's static helper cuts from such a list.
TEST_F(Launch,
       TheArgumentListDropsTheSystemEventsFlagOnlyInSecondPlaceAndTheInvokeTakesWhatFollowsTheSeparator) {
    struct Case {
        std::vector<std::string> process;
        std::vector<std::string> stored;
        std::vector<std::string> invoked;
    };
    // The flag is dropped at index 1, while the second case has it at index 2 and keeps it as an
    // ordinary argument. The first "--" is the separator and later ones are plain arguments, so
    // "-- -- c" gives "--" and "c". Without a separator, or with nothing after it, the invoke list
    // is empty.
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
        // The helper is given the expected list and not the descriptor's, so a wrong stored list
        // fails the check above without also upsetting this one.
        EXPECT_EQ(CTAppController::argumentsAfterSeparator(c.stored), c.invoked);
        TearDown();
    }
}

// Four threads ask for a run 100 times each, and the 400 requests have to fold into a single entry
// on the main loop. A flag tested and set without care for threads would show up here as extra
// runs.
TEST_F(Launch, MessageRequestsFromManyThreadsQueueOneRunWhichClearsThePendingFlag) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    // The launch's own entries are cleared, so the counts below are of message runs alone.
    trace.clear();
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            for (int j = 0; j < 100; ++j) controller->runtime()->player->wakeMainThread();
        });
    // All threads are joined before the flag is read. The main loop has not been run in the
    // meantime, so nothing can have cleared the flag and it must still be set.
    for (std::thread& poster : posters) poster.join();
    EXPECT_TRUE(controller->asyncNotificationPending());
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.001);
    EXPECT_FALSE(controller->asyncNotificationPending());
    EXPECT_EQ(trace, std::vector<std::string>{"processASyncMessages"});
    // Two more requests, now from the main thread, again make one run: the trace grows from one
    // entry to two. A flag left set by the first run would have swallowed both.
    controller->notifyASyncMessages();
    controller->notifyASyncMessages();
    EXPECT_TRUE(controller->asyncNotificationPending());
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.001);
    EXPECT_FALSE(controller->asyncNotificationPending());
    EXPECT_EQ(trace.size(), 2u);
    // The slice is the core's one budget: a third of the demo's 60 fps interval.
    EXPECT_EQ(CTAppController::messageBudget(*controller->runtime()->player), 5);
}

// A message the player's queue holds for an operation; its handling is noted.
class NotedMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    // The callback is moved into the message and called when the message is handled, so whatever
    // it captures by reference must live until then.
    explicit NotedMessage(std::function<void()> noted) : m_noted(std::move(noted)) {}
    void handle(Zunder::NetworkASync*) override { m_noted(); }

private:
    std::function<void()> m_noted;
};

// A file read on a thread posts its chunks faster than a slice of the pump delivers
// them: a run whose slice is spent leaves the rest and asks for another run while it is
// itself still going. That request must queue the next run, since nothing else delivers
// before the movie has loaded (the player is paused here, so no frame delivers either).
TEST_F(Launch, ARunWhoseSliceIsSpentQueuesTheNextForTheRest) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    CTPlayer& player = *controller->runtime()->player;
    // A paused player plays no frames, which leaves the pump's own runs as the way for the
    // messages to be delivered. With frames running, a pump that failed to queue its next run
    // could go unnoticed.
    player.pause();
    // The budget is in whole milliseconds and the clock counts nanoseconds. At 60 frames a second
    // an interval is about 16.7 ms, a third of it about 5.6 ms, cut to 5, which makes 5,000,000
    // ns.
    const uint64_t budgetNanos = uint64_t(CTAppController::messageBudget(player)) * 1'000'000;
    auto* operation = new Zunder::NetworkASync(*player.globals()->asyncManager, &player.asyncMessageOwner);
    std::vector<int> handled;
    trace.clear();
    // All three messages are in the queue before the loop runs. Each handler moves the clock on by
    // twice the budget, 10 ms against a slice of 5 ms, so one message is enough to use up a slice
    // and the next has to wait for another run.
    for (int chunk = 1; chunk <= 3; ++chunk)
        operation->postMessage(new NotedMessage([&, chunk] {
            handled.push_back(chunk);
            clock.advance(2 * budgetNanos);
        }));
    // The handlers move the clock by 30 ms between them, which fits into the 50 ms given here. A
    // shorter span could end before the third run.
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.05);
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(controller->asyncNotificationPending());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "processASyncMessages"), 3) << "one run a chunk";
    // The operation is cancelled while the locals that its messages' callbacks refer to are still
    // alive.
    operation->cancel();
}

// The two timers are tried one after the other, each with a span of virtual time longer than its
// delay, so no real time passes while the test waits.
TEST_F(Launch, TheRedrawTimerFiresOnceAndStaysUntilStoppedAndAMemoryWarningIsLogged) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    host::takeCapturedLog();
    EXPECT_FALSE(controller->hasPlayerTimer());
    controller->startRedrawTimer(250);
    // The 250 ms have passed after 0.3 s and the controller still holds the timer. Holding a
    // redraw timer therefore does not mean that a redraw is still to come, and stopRedrawTimer is
    // what lets go of it.
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.3);
    EXPECT_TRUE(controller->hasRedrawTimer());
    controller->stopRedrawTimer();
    EXPECT_FALSE(controller->hasRedrawTimer());
    controller->startPlayerTimer(20);
    EXPECT_TRUE(controller->hasPlayerTimer());
    // The span is five times the 20 ms asked for, so the player timer has been due before it is
    // stopped.
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    controller->stopPlayerTimer();
    EXPECT_FALSE(controller->hasPlayerTimer());
    // Whatever was logged while the timers ran is thrown away, since the next check compares the
    // whole log with the warning alone.
    host::takeCapturedLog();
    controller->applicationDidReceiveMemoryWarning(host::UIApplication::sharedApplication());
    EXPECT_EQ(host::takeCapturedLog(), std::vector<std::string>{CTAppController::kMemoryWarningMessage});
}

// The mask is a union: each source adds the orientations it allows and none takes any away. In
// UIKit's masks the two portrait orientations are 2 and 4, together 6, and the two landscape ones
// 8 and 16, together 24, so 30 is all four.
TEST_F(Launch, TheOrientationMaskJoinsTheAspectRatioTheStatusBarAndTheStandaloneController) {
    struct Case {
        std::optional<std::string> aspect;
        int64_t statusBar;
        bool window;
        int64_t controllerRatio;  // 0: a controller that answers none
        uint64_t mask;
    };
    // With the aspect "portrait" (6) and the status bar at 3, a landscape orientation (24), the
    // result is 6 | 24 = 30; with the bar at 1 it stays 6. No aspect in the Info.plist gives 30 by
    // itself, and so does a status bar at 0 beside "landscape". A controller ratio of 1 adds the
    // portrait pair, 2 the landscape pair, 3 leads to 30 and 4 adds nothing.
    const Case cases[] = {
        {"portrait", 3, true, 0, 30},  {"portrait", 1, false, 0, 6},    {"landscape", 3, true, 0, 24},
        {"landscape", 1, true, 0, 30}, {std::nullopt, 1, false, 0, 30}, {"landscape", 0, true, 0, 30},
        {"landscape", 3, true, 1, 30}, {"portrait", 1, true, 2, 30},    {"portrait", 1, true, 3, 30},
        {"portrait", 1, true, 4, 6},
    };
    for (const Case& c : cases) {
        Info info;
        // Without a value the key is left out of the Info.plist altogether, which is a different
        // case from an empty string.
        if (c.aspect) info.push_back({"CTAspectRatio", *c.aspect});
        installBundle(info);
        // No launch is needed, as the mask is asked of a bare controller. The bundle is installed
        // first, so its aspect ratio is in place whenever the controller reads it, and a new
        // controller for each case carries nothing over.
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
    // The bundle is still the last case's, which asks for portrait. On this system version the
    // full mask of 30 is expected all the same, from a controller without interface objects and
    // with no window given.
    host::UIDevice::currentDevice().setSystemVersion("7.1");
    CTAppController controller;
    host::UIApplication application;
    EXPECT_EQ(controller.application_supportedInterfaceOrientationsForWindow(application, nullptr), 30u);
}

// The controller is used without a launch, so the notification has to be posted without a runtime
// or a player behind it.
TEST_F(Launch, ALocalNotificationIsPostedWithTheControllerAndTheNotificationInItsUserInfo) {
    auto controller = std::make_shared<CTAppController>();
    std::vector<host::NSNotification> posted;
    // With a null object the observer hears the name from any sender, so a wrong sender still
    // arrives here and is caught by the check of the object below.
    const auto token = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        CTAppController::kLocalNotificationName, nullptr,
        [&](const host::NSNotification& notification) { posted.push_back(notification); });
    host::PropertyListDictionary notification;
    notification.set("alertBody", "wake up");
    host::UIApplication application;
    controller->application_didReceiveLocalNotification(application, notification);
    // The observer is removed before the assertions, since a failed one returns from the test at
    // once. The block would then stay registered with a reference to a vector that is gone.
    host::NSNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, controller.get());
    const host::PropertyListValue* held = posted[0].userInfo.find("notification");
    ASSERT_NE(held, nullptr);
    // The value is checked to be a dictionary before it is dereferenced, because a property list
    // value may hold another kind.
    ASSERT_NE(held->dictionary(), nullptr);
    EXPECT_EQ(*held->dictionary(), notification);
}

// The first half opens a URL from the callback that runs before the runtime is entered and looks
// for it in the descriptor and the first invoke. The second half opens URLs in the running
// application and reads the events they queue.
TEST_F(Launch, AURLOpenedBeforeTheEntryWaitsForTheFirstInvokeAndOneOpenedAfterItIsAnInvokeOfItsOwn) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    host::UIApplication& application = host::UIApplication::sharedApplication();
    host::PropertyListDictionary note;
    // The ampersand has to be escaped in XML, so a descriptor that merely pasted the text into its
    // annotation would fail the comparison with the serialised note.
    note.set("from", "a & b");
    const host::NSURL first = *host::NSURL::URLWithString("demo://open/first");
    const std::shared_ptr<CTAppController> controller =
        launch({"/bin/Demo"}, nullptr, [&](CTAppController& c) {
            EXPECT_TRUE(c.application_openURL_sourceApplication_annotation(application, first, "test.source",
                                                                           host::PropertyListValue(note)));
        });
    const CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    EXPECT_EQ(descriptor.urlToOpen(), "demo://open/first");
    EXPECT_EQ(descriptor.sourceApp(), "test.source");
    EXPECT_EQ(descriptor.annotation(), host::xmlPropertyListText(note));
    // The demo's API version is below the one with reasons.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "invoke standard demo://open/first"), trace.end());
    HeskRuntime& runtime = *controller->runtime();
    // The first invoke appears in the trace but not in the application object's queue, so the
    // counts in the cases below start from nothing.
    EXPECT_TRUE(dispatchedInvokes(runtime).empty());

    const host::NSURL later = *host::NSURL::URLWithString("demo://open/later");
    // The two activities have the same URL and differ in their type alone, so the type must be
    // what decides whether an invoke event follows.
    const host::NSUserActivity web{host::NSUserActivityTypeBrowsingWeb,
                                   host::NSURL::URLWithString("demo://page")};
    const host::NSUserActivity handoff{"test.activity.edit", host::NSURL::URLWithString("demo://page")};
    const auto openWithNote = [&] {
        return controller->application_openURL_sourceApplication_annotation(application, later, "test.source",
                                                                            host::PropertyListValue("note"));
    };
    // An annotation that is no property list and a missing source application both have to end up
    // as null arguments, and the URL must still be delivered.
    const auto openWithObject = [&] {
        return controller->application_openURL_sourceApplication_annotation(application, later, std::nullopt,
                                                                            std::any(42));
    };
    const auto handle = [&] { return controller->application_handleOpenURL(application, later); };
    const auto browse = [&] {
        // The restoration handler reports a failure if it is called, because opening a URL
        // restores no user interface objects.
        return controller->application_continueUserActivity_restorationHandler(
            application, web, [](const std::vector<std::any>&) { ADD_FAILURE() << "restored"; });
    };
    const auto edit = [&] {
        // The handler here is an empty function. Calling it would throw, so the case also shows
        // that an activity which is not for browsing leaves it alone.
        return controller->application_continueUserActivity_restorationHandler(application, handoff, {});
    };
    struct Case {
        const char* name;
        int32_t apiVersion;
        std::function<bool()> open;
        // No value means that the call still answers true but queues no event, as with the
        // activity of another type.
        std::optional<std::string> invoke;
    };
    // From API version 25 on the reason is "openUrl", and the source and annotation follow the
    // URL, as null when absent. Below that the reason is "standard" and the URL is the sole
    // argument. A web activity has the newer reason too, but brings its URL alone.
    const Case cases[] = {
        {"annotated", 25, openWithNote,
         "openUrl demo://open/later test.source " +
             host::xmlPropertyListText(host::PropertyListValue("note"))},
        {"annotated below 25", 24, openWithNote, "standard demo://open/later"},
        {"no property list", 25, openWithObject, "openUrl demo://open/later null null"},
        {"handled", 25, handle, "openUrl demo://open/later null null"},
        {"handled below 25", 24, handle, "standard demo://open/later"},
        {"web activity", 25, browse, "openUrl demo://page"},
        {"web activity below 25", 24, browse, "standard demo://page"},
        {"other activity", 25, edit, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The version is changed on the running player and applies to the next event, so one
        // launch serves all the cases.
        runtime.player->apiVersion = c.apiVersion;
        const size_t before = dispatchedInvokes(runtime).size();
        EXPECT_TRUE(c.open());
        const std::vector<std::string> invokes = dispatchedInvokes(runtime);
        // The count must grow by one or stay as it was. It is an assertion because the last
        // element is read next, and an empty list has none.
        ASSERT_EQ(invokes.size(), before + (c.invoke ? 1 : 0));
        if (c.invoke) {
            EXPECT_EQ(invokes.back(), *c.invoke);
        }
    }
    EXPECT_EQ(descriptor.urlToOpen(), "demo://open/first") << "what came later is not stored";
}

// The cases launch with files opened early, and the part after them opens files in a running
// application, where the process arguments no longer matter.
TEST_F(Launch, FilesOpenedBeforeTheEntryWaitOnlyWithAProcessSerialNumberAndLaterOnesAreInvokesOfTheirOwn) {
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    host::UIApplication& application = host::UIApplication::sharedApplication();
    // The second path has a space in it, so splitting a joined list at spaces would show in the
    // stored arguments as an extra entry.
    const std::vector<std::string> paths = {"/docs/a.txt", "/docs/b c.txt"};
    struct Case {
        std::vector<std::string> process;
        std::vector<std::string> stored;
    };
    // With "-psn_0_42" the serial number is dropped and the two paths take its place after the
    // program's path. With another argument or none the early files are not stored, though the
    // call still answers true.
    const Case cases[] = {
        {{"/bin/Demo", "-psn_0_42"}, {"/bin/Demo", "/docs/a.txt", "/docs/b c.txt"}},
        {{"/bin/Demo", "-x"}, {"/bin/Demo", "-x"}},
        {{"/bin/Demo"}, {"/bin/Demo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process.back());
        host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
        launch(c.process, nullptr,
               [&](CTAppController& early) { EXPECT_TRUE(early.application_openFiles(application, paths)); });
        EXPECT_EQ(CTAppDescriptor::activeDescriptor().args(), c.stored);
        TearDown();
    }
    host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
    const std::shared_ptr<CTAppController> controller = launch({"/bin/Demo"});
    EXPECT_TRUE(controller->application_openFiles(application, paths));
    // An empty list of files still makes an invoke event, one without arguments, which appears
    // below as "standard" with nothing after it.
    EXPECT_TRUE(controller->application_openFiles(application, {}));
    EXPECT_EQ(dispatchedInvokes(*controller->runtime()),
              (std::vector<std::string>{"standard /docs/a.txt /docs/b c.txt", "standard"}));
    EXPECT_FALSE(controller->lastInvokeEventCancelled()) << "an invoke event cannot be cancelled";
}

// The demo on the standalone view controller's stage view, on a landscape screen of
// 256 by 192 points with the stage filling it; the stage view's frames go to `frames`.
class LaunchOnTheStageView : public Launch {
protected:
    // The base class sets up its world first, then the status bar is chosen, and the launch comes
    // last because it uses both. A test that wants another status bar has to repeat these steps
    // itself.
    void SetUp() override {
        Launch::SetUp();
        statusBarOrientation = 3;
        statusBarHidden = true;
        launchOnTheStageView();
    }

    // Launches with the status bar as `statusBarOrientation` and `statusBarHidden` ask.
    void launchOnTheStageView() {
        // A launch before this one lets go of its controllers first: they watch the stage's load.
        delegate = nullptr;
        standalone = nullptr;
        // The frames are cleared after the former controllers have been let go, so the list holds
        // what the new launch's stage view presents.
        frames.clear();
        host::NSBundle::setMainBundlePath(DEMO_BUNDLE_PATH);
        // A quarter of the demo's 1024 by 768 stage in each direction gives the same proportions,
        // so the stage fills the screen without borders and one point stands for four stage
        // pixels. With a scale of 1 a presented frame has as many pixels as the screen has points.
        host::UIScreen::mainScreen().setBounds({{0, 0}, {256, 192}});
        host::UIScreen::mainScreen().setScale(1);
        // The usual factory is captured when the wrapper is built, and the wrapper calls it to
        // make the real view before adding the frame sink. It has to be set before the launch,
        // during which the stage view is made.
        CTStageViewController::setStageViewFactory(
            [make = CTStageView::stageViewFactory(), this](host::CGRect frame,
                                                           CTStageViewController& controller) {
                std::shared_ptr<host::UIView> view = make(frame, controller);
                // The cast is unchecked and holds because the wrapped factory is CTStageView's
                // own. The sink refers to the fixture, which has to outlive the view.
                static_cast<CTStageView&>(*view).setFrameSink(
                    [this](const host::PresentedFrame& presented) { frames.push_back(presented); });
                return view;
            });
        CTComponentFactory::setPlatformWindowMaker(CTPlatformWindow::maker());
        standalone = std::make_shared<CTStandaloneViewController>();
        delegate = launch({"/bin/Demo"}, standalone);
        // The container can be absent and the cast gives null for a view of another class, which
        // is why the tests on this fixture assert the stage before they use it.
        if (standalone->container())
            m_stage = std::dynamic_pointer_cast<CTStageView>(standalone->container()->stageUIView());
    }

    std::shared_ptr<CTStandaloneViewController> standalone;
    std::shared_ptr<CTAppController> delegate;
    // The frames are in the order of presentation, so the last one is the latest picture on the
    // stage.
    std::vector<host::PresentedFrame> frames;
};

// The test checks the links between player, stage view and window right after the launch, then
// runs the loop until the stage has loaded and frames have been presented.
TEST_F(LaunchOnTheStageView, TheStageViewPresentsTheDemosFramesOnceTheStageHasLoaded) {
    ASSERT_NE(m_stage, nullptr);
    CTPlayer* player = delegate->runtime()->player;
    EXPECT_EQ(player->getStageView(), m_stage.get());
    EXPECT_EQ(m_stage->player(), player);
    EXPECT_EQ(delegate->window()->rootViewController(), standalone);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.2);
    EXPECT_TRUE(standalone->isStageLoaded());
    EXPECT_EQ(delegate->defaultImageViewController(), nullptr);
    // Without a graphics context nothing is drawn, so the rest is skipped and not failed. The
    // checks above have been made by then.
    if (!player->glContext) GTEST_SKIP() << "no OpenGL ES 1 context";
    // At 60 frames a second 0.2 s has room for 12 frames. Asking for five leaves a margin for the
    // time before the stage has loaded.
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames.back().width, 256);
    EXPECT_EQ(frames.back().height, 192);
    // The ground's green fills the bottom rows, the night sky the top ones.
    EXPECT_NE(frames.back().pixel(128, 190), frames.back().pixel(128, 2));
}

// The window is the screen whether the status bar shows or not, in either orientation
// family: the bar lies over the top of the window's content.
TEST_F(LaunchOnTheStageView, TheWindowAndTheStageViewFillTheScreenWithOrWithoutTheStatusBar) {
    struct Case {
        bool hidden;
        int64_t orientation;
    };
    for (const Case& c : {Case{true, 3}, Case{false, 3}, Case{false, 4}, Case{false, 1}}) {
        SCOPED_TRACE(std::string(c.hidden ? "hidden" : "shown") + " in " + std::to_string(c.orientation));
        // The world from SetUp or from the pass before is taken down, and the base class's SetUp
        // is called instead of the fixture's own, which would launch with its fixed status bar.
        // The two settings must be made before the launch. The last pass's world is left to the
        // framework's TearDown.
        TearDown();
        Launch::SetUp();
        statusBarOrientation = c.orientation;
        statusBarHidden = c.hidden;
        launchOnTheStageView();
        ASSERT_NE(m_stage, nullptr);
        host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.2);
        const host::CGRect screen = host::UIScreen::mainScreen().bounds();
        EXPECT_EQ(delegate->window()->frame(), screen);
        // The size alone is compared here, while the window's check above includes its place on
        // the screen.
        EXPECT_EQ(m_stage->bounds().size, screen.size);
    }
}

// A window point is four stage pixels: the demo's stage is 1024 by 768. The touch ids come
// from a process-wide counter.
TEST_F(LaunchOnTheStageView, TouchesOnTheWindowReachTheDocumentClassAtTheirStagePoints) {
    ASSERT_NE(m_stage, nullptr);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    TouchScriptPlayer touches(delegate->window());
    ::testing::internal::CaptureStderr();
    // The events are played one after another before the loop runs again. The moves to (150, 100)
    // and (170, 110) become the stage points (600, 400) and (680, 440) when multiplied by four,
    // and the start at (20, 20) is well away from both.
    for (const TouchScriptEvent& event : parseTouchScript("0 began 1 20 20\n0 moved 1 150 100\n"
                                                          "0 moved 1 170 110\n0 ended 1 170 110\n"))
        touches.play(event);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    const std::string out = ::testing::internal::GetCapturedStderr();
    for (const char* ballAt : {" (600, 400)\n", " (680, 440)\n"}) {
        const size_t line = out.find(ballAt);
        ASSERT_NE(line, std::string::npos) << out;
        // The last "touchMove " before the point must stand at the beginning of the point's own
        // line, which leaves the touch id between them out of the comparison. If that is the first
        // line of the output, the search for a line break gives npos, and adding one wraps it to
        // 0, the right start.
        EXPECT_EQ(out.rfind("touchMove ", line), out.rfind('\n', line) + 1) << out;
    }
}

// The document class listens on the stage; a touch over an object of the demo's timeline
// reaches it through the object's walk up to the stage. Each touch is played whole before
// the next: the ball follows the one before.
TEST_F(LaunchOnTheStageView, TouchesOverTheDemosTimelineObjectsReachTheStagesListeners) {
    ASSERT_NE(m_stage, nullptr);
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
    struct Case {
        const char* over;
        const char* script;
        std::vector<std::string> traced;  // without the touch ids
    };
    // The expected points are the scripted ones times four: the ball's touch at (128, 96) is (512,
    // 384) on the stage and its move to (130, 98) is (520, 392). Each script uses a touch number
    // of its own, so no case continues the touch of another.
    const Case cases[] = {
        {"the ball",
         "0 began 1 128 96\n0 moved 1 130 98\n0 ended 1 132 100\n",
         {"touchBegin (512, 384)", "touchMove (520, 392)", "touchEnd (528, 400)"}},
        {"the block",
         "0 began 2 30 30\n0 moved 2 40 40\n0 ended 2 50 50\n",
         {"touchBegin (120, 120)", "touchMove (160, 160)", "touchEnd (200, 200)"}},
        {"the ground",
         "0 began 3 100 160\n0 moved 3 110 170\n0 ended 3 120 180\n",
         {"touchBegin (400, 640)", "touchMove (440, 680)", "touchEnd (480, 720)"}},
    };
    TouchScriptPlayer touches(delegate->window());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        ::testing::internal::CaptureStderr();
        for (const TouchScriptEvent& event : parseTouchScript(c.script)) touches.play(event);
        host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.1);
        // Fetching the text also ends the capture, so each pass sees its own output and the next
        // can start a new capture.
        std::istringstream out(::testing::internal::GetCapturedStderr());
        std::vector<std::string> traced;
        for (std::string line; std::getline(out, line);) {
            // The id is cut out between the first space and the opening bracket: "touchBegin 7
            // (512, 384)" becomes "touchBegin (512, 384)". Lines that do not start with "touch" or
            // lack a point are passed over, so other output on the error stream does not disturb
            // the comparison.
            const size_t id = line.find(' ');
            const size_t point = line.find(" (");
            if (line.compare(0, 5, "touch") == 0 && id != std::string::npos && point != std::string::npos)
                traced.push_back(line.substr(0, id) + line.substr(point));
        }
        EXPECT_EQ(traced, c.traced);
    }
}

// The initial window closes on a later turn; a further window stands for one of
// another display list.
TEST_F(LaunchOnTheStageView, TheInitialWindowsClosingRecordsTheExitOnlyOnceNoWindowIsLeftOpen) {
    ASSERT_NE(m_stage, nullptr);
    CTPlayer* player = delegate->runtime()->player;
    auto* initial = static_cast<CTWindow*>(player->getWindow());
    ASSERT_NE(initial, nullptr);
    // The window gets a display list of its own, added to the player's manager and linked back to
    // the window, and the same close handler as the initial one. That handler therefore runs for
    // each window here and has to find out for itself whether others are still open.
    const auto furtherWindow = [player](bool withView) {
        coreplayer::DisplayList* list = coreplayer::DisplayList::create(player);
        player->displayListManager.add(list);
        CTWindow* window =
            CTWindow::create(player, withView ? coreplayer::View::create(player, list) : nullptr,
                             &CTAppController::onInitialWindowClosed);
        list->window = window;
        return window;
    };
    const auto managedLists = [player] {
        int count = 0;
        coreplayer::DisplayListIterator lists(player->displayListManager, false);
        while (lists.next()) ++count;
        return count;
    };
    // Closing takes effect on a later turn of the loop, so the loop is run for 10 ms before the
    // window is asked whether it is closed.
    const auto closeAndRun = [](CTWindow* window) {
        window->close();
        host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.01);
        EXPECT_TRUE(window->isClosed());
    };
    CTWindow* viewed = furtherWindow(true);
    CTWindow* bare = furtherWindow(false);
    // A code other than 0 is set beforehand, so it shows whether the close handler has recorded an
    // exit: the value stays 5 until the last window closes and is 0 after that.
    delegate->setExitCode(5);
    ASSERT_NE(HeskRuntime::initialWindow(), nullptr);

    closeAndRun(initial);
    EXPECT_EQ(HeskRuntime::initialWindow(), nullptr) << "the player told the start's handler";
    EXPECT_EQ(delegate->exitCode(), 5) << "further windows are still open";
    EXPECT_EQ(managedLists(), 2) << "the main list is not among them";

    closeAndRun(viewed);
    EXPECT_EQ(managedLists(), 1) << "the closed window's own list goes";
    // The window without a view is still open, so the exit code stays as it was even though the
    // initial window is long gone.
    EXPECT_EQ(delegate->exitCode(), 5);

    // With the flag set the last window closes within the call, and the checks follow without a
    // run of the loop. The handler then records 0 over the 5 and the flag is down again
    // afterwards.
    delegate->setInSystemInitiatedExitSequence(true);
    bare->close();
    EXPECT_TRUE(bare->isClosed()) << "at once while the system ends the process";
    EXPECT_EQ(delegate->exitCode(), 0);
    EXPECT_FALSE(delegate->inSystemInitiatedExitSequence());
}

TEST(LaunchDirectories, TheContentDirectoryIsTheInitialContentsFolderOrATestApplicationsFolder) {
    // A slash at the end of the bundle's path is dropped, and the folder part of the content's
    // path is appended, so "content/main.swf" adds "/content". Content given as an http URL has no
    // local folder and gets one below the given directory. For "/" the slash stays, as removing it
    // would leave an empty path.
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
    // The comment, the empty line and the spaces at the start of a line must all be accepted, and
    // coordinates may have fractions.
    const std::vector<TouchScriptEvent> events = parseTouchScript(
        "# a tap\n0.5 began 1 10 20\n\n  0.6 moved 1 12.5 21\n0.7 ended 1 12.5 21\n"
        "0.8 cancelled 2 0 0\n1 resign\n2 background\n3 foreground\n4 active\n5 terminate\n");
    // The life-cycle steps name a time and a phase, so their id and coordinates are expected to
    // keep the values of a fresh event.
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
    // The lines fail for different reasons: a coordinate missing, an unknown phase, a time that is
    // no number, a field too many, a negative time, an id after a life-cycle step and a touch
    // without its id and point.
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

TEST(TouchScript, DeviceLinesBecomeEventsAndAMalformedOneIsNamedWithWhatIsWrong) {
    using Phase = TouchScriptEvent::Phase;
    // Events are built field by field from a fresh one, so a field that a step does not use is
    // compared with its default and stray values are noticed.
    auto event = [](double time, Phase phase) {
        TouchScriptEvent made;
        made.time = time;
        made.phase = phase;
        return made;
    };
    TouchScriptEvent sample = event(0.5, Phase::Accelerometer);
    sample.x = 0.25;
    sample.y = -0.5;
    sample.z = -1;
    TouchScriptEvent connect = event(1, Phase::ControllerConnect);
    // The script has extra spaces around this name. Those at its ends are trimmed, while the one
    // inside the name stays.
    connect.name = "Glimmer Pad";
    TouchScriptEvent press = event(1.5, Phase::ControllerPress);
    press.name = "rightTrigger";
    press.value = 0.5;
    const std::vector<TouchScriptEvent> expected = {sample, connect, press,
                                                    event(2, Phase::ControllerDisconnect)};
    EXPECT_EQ(parseTouchScript("0.5 accelerometer 0.25 -0.5 -1\n1 controller connect  Glimmer Pad \n"
                               "1.5 controller press rightTrigger 0.5\n2 controller disconnect\n"),
              expected);
    // Each step must be a device step and not a life-cycle one, so code that sorts events by these
    // two questions finds a single answer.
    for (const TouchScriptEvent& step : expected) EXPECT_TRUE(step.isDeviceStep() && !step.isLifecycleStep());

    // Each line is paired with a part of the message it must cause, so a rejection for the wrong
    // reason fails too. An unknown action such as "attach" gets the usage of connect, an unknown
    // button gets a list of the known ones, and values outside 0 to 1 are refused on both sides.
    const std::pair<const char*, const char*> bad[] = {
        {"0.5 accelerometer 0 0", "expected TIME accelerometer X Y Z"},
        {"0.5 accelerometer 0 0 1 2", "expected TIME accelerometer X Y Z"},
        {"-1 accelerometer 0 0 1", "expected TIME PHASE ID X Y or TIME STEP"},
        {"1 controller connect", "expected TIME controller connect NAME"},
        {"1 controller connect \xff\xfe", "UTF-8"},
        {"1 controller attach Pad", "expected TIME controller connect NAME"},
        {"1 controller press buttonA", "TIME controller press BUTTON VALUE"},
        {"1 controller press buttonA high", "TIME controller press BUTTON VALUE"},
        {"1 controller press buttonZ 1", "no button buttonZ to press (buttonA, "},
        {"1 controller press buttonA 1.5", "values are 0 to 1"},
        {"1 controller press buttonA -0.5", "values are 0 to 1"},
        {"1 controller disconnect now", "TIME controller disconnect"},
    };
    for (const auto& [line, why] : bad) {
        try {
            parseTouchScript(std::string("# first\n") + line + "\n");
            ADD_FAILURE() << line;
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            // The place and the reason are looked for separately, which leaves the wording between
            // them free.
            EXPECT_NE(what.find("touch script line 2: "), std::string::npos) << what;
            EXPECT_NE(what.find(why), std::string::npos) << what;
        }
    }
}

// The services are the process's own: each case starts from none connected.
TEST(TouchScript, DeviceLinesDriveTheMotionAndControllerServicesWithOneControllerAtATime) {
    host::GCControllerService& controllers = host::GCControllerService::shared();
    controllers.reset();
    host::CMMotionManager motion;
    std::vector<std::pair<double, double>> samples;  // (time, x)
    // The handler is given no queue, and the test runs no loop before it reads the samples, so
    // they have to arrive while the step is being played.
    motion.startAccelerometerUpdatesToQueue_withHandler(nullptr, [&](const host::CMAccelerometerData& data) {
        samples.push_back({data.timestamp, data.acceleration.x});
    });
    {
        // Device steps need no window, so none is given. The surrounding block ends the player's
        // life before the last checks, which look at what its destruction does.
        TouchScriptPlayer player(nullptr);
        // The press and the disconnect come first, with no controller connected, and must pass
        // without effect. The accelerometer line then gives one sample with the script's time as
        // its timestamp.
        for (const TouchScriptEvent& event :
             parseTouchScript("0.5 controller press buttonA 1\n0.5 controller disconnect\n"
                              "0.75 accelerometer 0.25 -0.5 -1\n1 controller connect Glimmer Pad\n1 "
                              "controller connect Other\n"))
            player.play(event);
        EXPECT_EQ(samples, (std::vector<std::pair<double, double>>{{0.75, 0.25}}));
        ASSERT_EQ(controllers.connected().size(), 1u) << "the second connect is dropped";
        const std::shared_ptr<host::GCController> pad = controllers.connected().front();
        EXPECT_EQ(pad->vendorName(), std::u16string(u"Glimmer Pad"));
        ASSERT_NE(pad->extendedGamepad(), nullptr);
        std::vector<float> heard;
        // The handler is set on this one button, so the later press of leftTrigger must not reach
        // it. That press is checked through the button's value instead.
        pad->gamepad()->buttonNamed("buttonA")->setValueChangedHandler(
            [&](host::GCControllerButtonInput*, float value, bool) { heard.push_back(value); });
        for (const TouchScriptEvent& event :
             parseTouchScript("1.5 controller press buttonA 1\n1.6 controller press leftTrigger 0.25\n"))
            player.play(event);
        EXPECT_EQ(heard, std::vector<float>{1});
        EXPECT_EQ(pad->extendedGamepad()->buttonNamed("leftTrigger")->value(), 0.25f);
        player.play(parseTouchScript("2 controller disconnect\n").front());
        EXPECT_TRUE(controllers.connected().empty());
        // Once the first controller is gone another can be connected. It is left connected on
        // purpose, for the end of the block to clear away.
        player.play(parseTouchScript("3 controller connect Last Pad\n").front());
        EXPECT_EQ(controllers.connected().size(), 1u);
    }
    EXPECT_TRUE(controllers.connected().empty()) << "the player disconnects the controller it leaves";
    // The service is shared by the whole process, so it is also reset at the end and the next test
    // does not start with what this one set up.
    controllers.reset();
}

}  // namespace
}  // namespace ios::testing
