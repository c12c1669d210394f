// The launched demo through the application's life cycle: what its document class hears
// of each sequence of the system's calls, with the Info.plist's background modes, the
// application's wish to run in the background and the sounds playing, and where the
// player ends up (paused, throttled, holding a background task); termination with its
// exit code; and the platform players' answers to the life-cycle player events.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/script/PlayerEventListeners.h"
#include "tests/ios/launch/LaunchWorld.h"

namespace ios::testing {
namespace {

enum class Call { Resign, Background, Foreground, Active, Expire, Terminate };
using Lines = std::vector<std::string>;

// What the document class hears when the application resigns without a sound playing.
Lines resignLines() {
    return {"deactivate", "throttle throttle"};
}

class LaunchLifecycle : public Launch {
protected:
    // The demo's bundle with `modes` as its background modes (none when empty) and the
    // extra Info.plist keys given.
    std::shared_ptr<CTAppController> launchDemo(const std::vector<std::string>& modes, Info extra = {}) {
        Info info = demoInfo();
        if (!modes.empty()) info.push_back({"UIBackgroundModes", modes});
        info.insert(info.end(), extra.begin(), extra.end());
        installBundle(
            info,
            {{"Demo.swf", fileBytes(DEMO_BUNDLE_PATH "/Demo.swf")},
             {"META-INF/Hesk/application.xml", fileBytes(DEMO_BUNDLE_PATH "/META-INF/Hesk/application.xml")}},
            "Demo");
        std::shared_ptr<CTAppController> launched = launch({"/bin/Demo"});
        host::takeCapturedLog();
        trace.clear();
        return launched;
    }

    static void apply(CTAppController& controller, Call call) {
        host::UIApplication& application = host::UIApplication::sharedApplication();
        switch (call) {
            case Call::Resign:
                return controller.applicationWillResignActive(application);
            case Call::Background:
                return controller.applicationDidEnterBackground(application);
            case Call::Foreground:
                return controller.applicationWillEnterForeground(application);
            case Call::Active:
                return controller.applicationDidBecomeActive(application);
            case Call::Expire:
                return application.expireBackgroundTasks();
            case Call::Terminate:
                return controller.applicationWillTerminate(application);
        }
    }

    // What the document class traced of the life cycle.
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        for (std::string& line : host::takeCapturedLog())
            if (line.starts_with("demo ")) lines.push_back(line.substr(5));
        return lines;
    }
};

// Off screen the player without a sound is throttled; a sound keeps it unthrottled. In
// the background it is suspended and paused unless a background mode or a background
// task keeps it running; back on screen the throttle ends, scripts hear "activate" and
// an invoke event without arguments, and a paused player resumes.
TEST_F(LaunchLifecycle, EachSequenceOfTheSystemsCallsTellsScriptsItsEventsAndLeavesThePlayerInItsState) {
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<std::string> modes;
        bool executeInBackground;
        int sounds;
        Lines events;
        bool paused, throttled, backgroundTask;
    };
    const Lines resign = resignLines();
    auto then = [](Lines first, const Lines& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    const Case cases[] = {
        {"resign twice, then active",
         {Call::Resign, Call::Resign, Call::Active},
         {},
         false,
         0,
         then(resign, {"throttle resume", "activate", "invoke"}),
         false,
         false,
         false},
        {"active right after the launch", {Call::Active}, {}, false, 0, {}, false, false, false},
        {"resign with a sound playing", {Call::Resign}, {}, false, 1, {"deactivate"}, false, false, false},
        {"background: location then audio, a sound playing",
         {Call::Background},
         {"location", "audio"},
         false,
         1,
         {"deactivate"},
         false,
         false,
         false},
        {"background: audio without a sound",
         {Call::Background},
         {"audio"},
         false,
         0,
         then(resign, {"suspend", "throttle pause"}),
         true,
         true,
         false},
        {"background and back",
         {Call::Background, Call::Foreground, Call::Active},
         {"audio"},
         false,
         0,
         then(resign, {"suspend", "throttle pause", "throttle resume", "activate", "invoke"}),
         false,
         false,
         false},
        {"background with a background task", {Call::Background}, {}, true, 0, resign, false, true, true},
        {"the background task expires",
         {Call::Background, Call::Expire},
         {},
         true,
         0,
         then(resign, {"suspend", "throttle pause"}),
         true,
         true,
         false},
        {"back before the background task expires",
         {Call::Background, Call::Active, Call::Expire},
         {},
         true,
         0,
         then(resign, {"throttle resume", "activate", "invoke"}),
         false,
         false,
         false},
        {"background twice",
         {Call::Background, Call::Background},
         {},
         false,
         0,
         then(resign, {"suspend", "throttle pause", "suspend", "throttle pause"}),
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<CTAppController> controller = launchDemo(c.modes);
        ASSERT_NE(controller, nullptr);
        CTPlayer* player = controller->runtime()->player;
        player->executeInBackground = c.executeInBackground;
        for (int i = 0; i < c.sounds; ++i) player->activity.setSoundActive(true);
        for (Call call : c.calls) apply(*controller, call);
        EXPECT_EQ(heard(), c.events);
        EXPECT_EQ(player->isPaused(), c.paused);
        EXPECT_EQ(player->isThrottled(), c.throttled);
        EXPECT_EQ(controller->isBackgroundTaskRunning(), c.backgroundTask);
        EXPECT_EQ(host::UIApplication::sharedApplication().runningBackgroundTasks(),
                  c.backgroundTask ? 1u : 0u);
        TearDown();
    }
}

// The application's moves tell the delegate what the system would on the way.
TEST_F(LaunchLifecycle, TheApplicationsMovesTellTheDelegateTheSystemsCallsOnTheWay) {
    const std::shared_ptr<CTAppController> controller = launchDemo({});
    host::UIApplication& application = host::UIApplication::sharedApplication();
    application.enterBackground();
    application.enterBackground();
    application.becomeActive();
    application.resignActive();
    application.becomeActive();
    EXPECT_EQ(trace,
              (Lines{"applicationWillResignActive", "applicationWillResignActive",
                     "applicationDidEnterBackground", "suspend", "applicationWillEnterForeground",
                     "applicationDidBecomeActive", "setActive", "invoke", "applicationDidBecomeActive",
                     "applicationWillResignActive", "applicationDidBecomeActive", "setActive", "invoke"}));
    EXPECT_EQ(application.applicationState(), host::UIApplication::State::Active);
}

// Termination runs once: scripts hear "exiting", the runtime host is gone and the run
// ends with the exit code the runtime host's exit recorded.
TEST_F(LaunchLifecycle, TerminationTellsScriptsOnceAndEndsTheRunWithTheRecordedExitCode) {
    for (const std::optional<int32_t> recorded : {std::optional<int32_t>(), std::optional<int32_t>(3)}) {
        SCOPED_TRACE(recorded.value_or(-1));
        const std::shared_ptr<CTAppController> controller = launchDemo({});
        if (recorded) controller->runtime()->exit(*recorded);
        apply(*controller, Call::Terminate);
        apply(*controller, Call::Terminate);
        EXPECT_EQ(heard(), Lines{"exiting"});
        EXPECT_EQ(host::UIApplication::sharedApplication().exitStatus(), recorded.value_or(0));
        EXPECT_EQ(HeskRuntime::existingInstance(), nullptr);
        EXPECT_EQ(controller->runtime(), nullptr);
        const double before = host::RunLoop::now();
        host::RunLoop::mainRunLoop()->runUntil(before + 1);
        EXPECT_EQ(host::RunLoop::now(), before) << "the main loop's run ends at once";
        TearDown();
    }
}

// The descriptor reads the Info.plist once per process, so this case runs in a process
// of its own: with exitsOnSuspend the background only resigns.
TEST_F(LaunchLifecycle, ExitingOnSuspendTheBackgroundOnlyResigns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::shared_ptr<CTAppController> controller =
                launchDemo({"audio"}, {{"UIApplicationExitsOnSuspend", true}});
            apply(*controller, Call::Background);
            const bool resignedOnly = heard() == resignLines() &&
                                      !controller->runtime()->player->isPaused() &&
                                      !controller->isBackgroundTaskRunning();
            std::_Exit(resignedOnly ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ios::testing
