#pragma once
// The application delegate: where the platform's callbacks cross into the engine.
//
// Launch (CTAppController.cpp): `application_didFinishLaunchingWithOptions` keeps the
// options and runs `applicationDidFinishLaunching`, which configures the page heap
// (once per process), starts the runtime host on the application and content
// directories, schedules `enterAVM` for the next turn of the main run loop, frames the
// content window and puts up the launch screen. Until `enterAVM` has run
// (`haveEnteredAvm`), launch arguments are stored in the descriptor; afterwards the VM
// has been entered for good.
//
// Drive (CTAppControllerDrive.cpp): every call into the player goes through
// `enterPlayer`; the VM is first entered by `enterAVM`, which reads the application
// descriptor document and starts the application, then activates the player. The
// asynchronous-message pump keeps at most one `processASyncMessages` queued: the
// pending flag is an atomic test-and-set on the posting threads and is cleared on the
// main thread only as a run enters the heap, before it takes a message, so a request
// made while the run delivers queues the next run and none is lost. Every slice of messages has the player
// core's one budget (a third of the root movie's frame interval).
//
// Start (CTApplicationStart.cpp): the descriptor document, the identity, the initial
// window on the root content, and once the content is ready the initial events:
// "resize" on the stage, the window's activation, status "primary" and the first
// invoke event, whose arguments are the process arguments after "--". A missing or
// malformed document ends the start with a log line naming the file and why, and so does
// an error the start raises; the start-failure callback is told the same line.
//
// Opened (CTAppControllerOpen.cpp): URLs, web activities and files the system hands
// over are stored for the first invoke event until `enterAVM` has run, and become
// invoke events of their own afterwards; files opened before it are kept only for a
// process the system started with a process serial number. When the initial window
// closes and no window is left open, a cancelable "exiting" decides between clearing
// the system's exit and recording exit code 0.
// Life cycle (CTAppControllerLifecycle.cpp): the delegate is `inResignation` from the
// first resignation to the next activation, which alone undoes it; a background task is
// held (`isBackgroundTaskRunning`) from the background until the activation ends it or
// its expiry suspends the player; termination is handled once, and always ends with the
// application's exit and the exit code, whether or not its entry into the player ran.
//
// The delegate, the content window and the standalone view controller come from the
// main interface (`setMainInterfaceObjects`); no code of the shell creates them. Main
// thread only, but for `notifyASyncMessages`.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSURL.h"
#include "host/foundation/NSUserActivity.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/app/CTLaunchOrientationRecorder.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageViewSeam.h"

namespace host {
class UIViewController;
class UIWindow;
}  // namespace host

namespace coreplayer {
class Window;
}

namespace ios {

class CTAppDescriptor;
class CTDefaultImageViewController;
class CTPlayer;

class CTAppController : public host::UIApplicationDelegate,
                        public CTLaunchOrientationRecorder,
                        public HeskExitDelegate,
                        public CTApplicationControllerSeam,
                        public CTApplicationControllerOwner,
                        public std::enable_shared_from_this<CTAppController> {
public:
    static constexpr uint64_t kInitialHeapPages = 256;
    static constexpr const char* kDescriptorDirectory = "META-INF/Hesk";
    static constexpr const char* kDescriptorFileName = "application.xml";
    static constexpr const char* kRegisterForSystemEventsArgument = "-RegisterForSystemEvents";
    static constexpr const char* kArgumentsSeparator = "--";
    static constexpr const char* kLocalNotificationName = "application:didReceiveLocalNotification:";
    static constexpr const char* kMemoryWarningMessage =
        "Application received a memory warning from the system.";
    static constexpr const char* kRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr int64_t kPortraitMask = 6;
    static constexpr int64_t kLandscapeMask = 24;
    static constexpr int64_t kAllOrientationsMask = 30;
    static constexpr uint64_t kBackgroundTaskInvalid = 0;

    // Each step of the launch, the start and the initial events as it happens, for a
    // reader of the launch's order.
    using LaunchTrace = std::function<void(const std::string& step)>;
    // Why the start left the application without content, in the words the log gets: the
    // descriptor document could not be read or parsed, or the start raised an error (a
    // root movie newer than the descriptor's SWF version allows, say).
    using StartFailure = std::function<void(const std::string& why)>;

    CTAppController();
    ~CTAppController() override;

    // The delegate of the shared application when it is one of this class, else null.
    static std::shared_ptr<CTAppController> sharedController();

    // What the main interface connects.
    void setMainInterfaceObjects(std::shared_ptr<host::UIWindow> window,
                                 std::shared_ptr<host::UIViewController> standaloneViewController);
    void setLaunchTrace(LaunchTrace trace) { m_trace = std::move(trace); }
    void setStartFailure(StartFailure failure) { m_startFailure = std::move(failure); }

    // ---- launch
    bool application_didFinishLaunchingWithOptions(host::UIApplication& application,
                                                   const host::UIApplicationLaunchOptions& options) override;
    void applicationDidFinishLaunching(host::UIApplication& application);
    CTAppController& initApp_debugBuiltin(bool debuggerMode, bool debugBuiltin);
    std::shared_ptr<host::UIWindow> window() override { return m_contentWindow; }
    const std::shared_ptr<host::UIViewController>& controller() const { return m_standaloneViewController; }
    // Null when the main interface's controller is no standalone view controller.
    std::shared_ptr<CTStandaloneViewController> controller() override;
    std::shared_ptr<host::UIViewController> stageHostController() override {
        return m_standaloneViewController;
    }
    void setExitCode(int32_t code) override { m_exitCode = code; }
    int32_t exitCode() const { return m_exitCode; }
    bool inSystemInitiatedExitSequence() const { return m_inSystemInitiatedExitSequence; }
    bool inSystemInitiatedExitSequence() override { return m_inSystemInitiatedExitSequence; }
    void setInSystemInitiatedExitSequence(bool value) override { m_inSystemInitiatedExitSequence = value; }
    void storeLaunchOrientation(int64_t orientation) override { m_launchOrientation = orientation; }
    int64_t orientationAtLaunchEnd() const { return m_launchOrientation; }
    int64_t orientationAtLaunchEnd() override { return m_launchOrientation; }
    void stopListeningForLaunchRotation() override;
    void _stageLoaded();
    void stageLoaded() override { _stageLoaded(); }
    uint64_t application_supportedInterfaceOrientationsForWindow(host::UIApplication& application,
                                                                 host::UIWindow* window) override;
    void applicationDidBecomeActive(host::UIApplication& application) override;
    const host::UIApplicationLaunchOptions& getLaunchOptions() const { return m_launchOptions; }
    void application_didReceiveLocalNotification(host::UIApplication& application,
                                                 const host::PropertyListDictionary& notification);
    // The system's answers about remote notifications go to the player.
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        host::UIApplication& application, const std::vector<uint8_t>& deviceToken) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(host::UIApplication& application,
                                                                      const std::string& error) override;
    void application_didReceiveRemoteNotification(host::UIApplication& application,
                                                  const host::PropertyListDictionary& payload) override;

    // ---- drive (CTAppControllerDrive.cpp)
    void startPlayerTimer(uint32_t milliseconds);
    void stopPlayerTimer();
    void _playerTimerAction();
    void startRedrawTimer(uint32_t milliseconds);
    void stopRedrawTimer();
    void redrawTimerAction();
    // Any thread.
    void notifyASyncMessages();
    void processASyncMessages();
    void enterAVM();
    void applicationDidReceiveMemoryWarning(host::UIApplication& application);
    // The slice of the player's queued messages: the core's budget for its root movie.
    static int32_t messageBudget(const CTPlayer& player);

    // ---- start (CTApplicationStart.cpp)
    void readApplicationDescriptor(const std::vector<std::string>& arguments, HeskRuntime& runtime);
    void startApplication(CTAppDescriptor& descriptor);
    // The player core's notice that the initial content is ready.
    void dispatchInitialEvents();
    // The folder of the root content: the application directory joined with the initial
    // content (a test application's URL content stands for its folder's descriptor),
    // less the last component.
    static std::string contentDirectoryFor(const std::string& applicationDirectory,
                                           const std::string& initialWindowContent);
    // The arguments of the first invoke event: those after the first "--".
    static std::vector<std::string> argumentsAfterSeparator(const std::vector<std::string>& arguments);

    // ---- opened URLs and files (CTAppControllerOpen.cpp); each answers YES
    // An annotation that is no property list (or none: an empty object) gives no text.
    bool application_openURL_sourceApplication_annotation(host::UIApplication& application,
                                                          const host::NSURL& url,
                                                          const std::optional<std::string>& sourceApplication,
                                                          const std::any& annotation);
    bool application_handleOpenURL(host::UIApplication& application, const host::NSURL& url);
    // Only a web-browsing activity counts, as its page's URL opened.
    bool application_continueUserActivity_restorationHandler(
        host::UIApplication& application, const host::NSUserActivity& activity,
        const std::function<void(const std::vector<std::any>&)>& restorationHandler);
    bool application_openFiles(host::UIApplication& application, const std::vector<std::string>& paths);
    bool lastInvokeEventCancelled() const { return m_lastInvokeEventCancelled; }
    // The player's window-closed callback, installed by the start.
    static void onInitialWindowClosed(coreplayer::Window* closed);
    // ---- life cycle (CTAppControllerLifecycle.cpp)
    void applicationWillResignActive(host::UIApplication& application) override;
    void applicationDidEnterBackground(host::UIApplication& application) override;
    void applicationWillEnterForeground(host::UIApplication& application) override;
    void applicationWillTerminate(host::UIApplication& application) override;
    bool inResignation() const { return m_inResignation; }
    void dispatchSuspendEvent();
    // The background task's end: its expiry, or scripts switching background execution off.
    void endBackgroundTask();
    bool isBackgroundTaskRunning() const { return m_bgTask != kBackgroundTaskInvalid; }
    bool IsAudioAllowedInBackground();
    // No geolocation source exists, so no location update keeps the application running.
    bool isLocationUpdateEnabled() { return false; }

    // ---- state the launch's readers see
    HeskRuntime* runtime() const { return m_runtime; }
    bool haveEnteredAvm() const { return m_haveEnteredAvm; }
    bool debuggerMode() const { return m_debuggerMode; }
    bool asyncNotificationPending() const { return m_asyncNotificationPending.load(); }
    const std::shared_ptr<CTDefaultImageViewController>& defaultImageViewController() const {
        return m_defaultImageViewController;
    }
    const std::optional<std::vector<std::string>>& openQueue() const { return m_openQueue; }
    bool hasPlayerTimer() const { return m_playerTimer != nullptr; }
    bool hasRedrawTimer() const { return m_redrawTimer != nullptr; }
    uint64_t launchStamp() const { return m_launchStamp; }

private:
    void trace(const std::string& step) {
        if (m_trace) m_trace(step);
    }
    // Logs why the start failed and tells the start-failure callback.
    void startFailed(const std::string& why);
    CTPlayer* player() const;
    void openURL(const host::NSURL& url, const std::optional<std::string>& sourceApplication,
                 const std::optional<std::string>& annotation, bool withSourceAndAnnotation);
    void frameContentWindow();
    void installRootViewController();
    std::shared_ptr<host::RunLoopTimer> scheduleTimer(uint32_t milliseconds, bool repeats,
                                                      void (CTAppController::*action)());
    static void invalidateTimer(std::shared_ptr<host::RunLoopTimer>& timer);

    HeskRuntime* m_runtime = nullptr;
    std::shared_ptr<host::UIWindow> m_contentWindow;
    std::shared_ptr<host::UIViewController> m_standaloneViewController;
    // Paths queued for the first invoke event; gone once the VM has been entered.
    std::optional<std::vector<std::string>> m_openQueue;
    std::shared_ptr<host::RunLoopTimer> m_playerTimer;
    std::shared_ptr<host::RunLoopTimer> m_redrawTimer;
    bool m_haveEnteredAvm = false;
    bool m_debuggerMode = false;
    bool m_debugBuiltin = false;
    bool m_lastInvokeEventCancelled = false;
    bool m_inSystemInitiatedExitSequence = false;
    int32_t m_exitCode = 0;
    bool m_autoExited = false;
    bool m_inResignation = false;
    bool m_playerWasPaused = false;
    std::shared_ptr<CTDefaultImageViewController> m_defaultImageViewController;
    int64_t m_launchOrientation = 1;
    host::UIApplicationLaunchOptions m_launchOptions;
    std::atomic<bool> m_asyncNotificationPending{false};
    uint64_t m_bgTask = kBackgroundTaskInvalid;
    uint64_t m_launchStamp = 0;
    LaunchTrace m_trace;
    StartFailure m_startFailure;
    // The application's termination runs once.
    bool m_terminationHandled = false;
    // Dispatches a plain event of `type` on the NativeApplication object, inside an entry.
    void dispatchApplicationEvent(const char* type);
    // The activation's invoke event, without arguments and without reason.
    void dispatchPlainInvoke();
    // The stage view lets the player go before the runtime host deletes it.
    void releaseStageViewPlayer();
};

// The one alert of a process that a movie carries script code not compiled ahead of
// time, which is not run; the player's handler of such blocks in a debugger player.
void showUncompiledScriptAlert();

}  // namespace ios
