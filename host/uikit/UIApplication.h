#pragma once
// The application object, as far as the shell reads it: its delegate (held weakly) and
// the status bar, whose interface orientation (1 portrait, 2 upside down, 3 landscape
// right, 4 landscape left) and hidden state the headless run, a test or the
// application sets, starting in portrait and shown. The status bar's frame follows
// them: none while hidden, else `kStatusBarThickness` points along the top edge of the
// screen in every orientation, since the screen's bounds are those of the interface's
// orientation.
//
// The shared application is the object `UIApplicationMain` made from the main
// interface (the principal class's), or a plain one before that. The status bar may
// be read from any thread; the rest is main thread only.
//
// The life cycle: the application is active, inactive or in the background, starting
// active. Each move (`resignActive`, `enterBackground`, `enterForeground`,
// `becomeActive`, `terminate`) tells the delegate what the system would on the way, so
// going to the background from active resigns first and becoming active from the
// background enters the foreground first; a move to the state it is in says nothing.
// Background tasks are numbered from 1 (`kBackgroundTaskInvalid` is none); a task is
// running from its begin to its end, and `expireBackgroundTasks` runs the expiration
// handlers of the running ones, as the system does when their time is up. `exit` records
// the status and stops the main run loop instead of ending the process.
//
// Remote notifications: a registration is answered with the token or the error a test
// or the headless run chose, delivered to the delegate as the system would, and a
// notification's payload arrives when the run says so (`receiveRemoteNotification`).
//
// Opening a URL outside the application (`openURL`) never opens anything: the
// application records the URL with the window name the player asked for, in order,
// and writes one log line for each, so a headless run shows what would have opened.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/CGGeometry.h"
#include "host/foundation/PropertyList.h"

namespace host {

class UIApplicationDelegate;

class UIApplication {
public:
    static constexpr double kStatusBarThickness = 20;
    static constexpr double kStatusBarOrientationAnimationDuration = 0.3;

    UIApplication() = default;
    virtual ~UIApplication() = default;
    UIApplication(const UIApplication&) = delete;
    UIApplication& operator=(const UIApplication&) = delete;

    static UIApplication& sharedApplication();
    // Makes `application` the shared one (null goes back to the plain one).
    static void setSharedApplication(std::shared_ptr<UIApplication> application);

    std::shared_ptr<UIApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    int64_t statusBarOrientation() const { return m_statusBarOrientation.load(); }
    void setStatusBarOrientation(int64_t orientation) { m_statusBarOrientation.store(orientation); }
    // Nothing animates here: the orientation takes its value at once.
    void setStatusBarOrientation_animated(int64_t orientation, bool /*animated*/) {
        setStatusBarOrientation(orientation);
    }
    bool isStatusBarHidden() const { return m_statusBarHidden.load(); }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden.store(hidden); }
    void setStatusBarHidden_withAnimation(bool hidden, int64_t /*animation*/) { setStatusBarHidden(hidden); }
    CGRect statusBarFrame() const;
    double statusBarOrientationAnimationDuration() const { return kStatusBarOrientationAnimationDuration; }

    // The system runs low on memory: posts the memory-warning notification on the calling
    // (main) thread. The delegate is not told here.
    static constexpr const char* kDidReceiveMemoryWarningNotification =
        "UIApplicationDidReceiveMemoryWarningNotification";
    void receiveMemoryWarning();

    // ---- life cycle
    enum class State { Active, Inactive, Background };
    State applicationState() const { return m_state; }
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();

    static constexpr uint64_t kBackgroundTaskInvalid = 0;
    using ExpirationHandler = std::function<void()>;
    uint64_t beginBackgroundTaskWithExpirationHandler(ExpirationHandler handler);
    void endBackgroundTask(uint64_t task);
    bool isBackgroundTaskRunning(uint64_t task) const { return m_backgroundTasks.count(task) != 0; }
    size_t runningBackgroundTasks() const { return m_backgroundTasks.size(); }
    void expireBackgroundTasks();

    int64_t applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int64_t number) { m_badgeNumber = number; }

    struct OpenedURL {
        std::string url;
        std::string target;
        bool operator==(const OpenedURL&) const = default;
    };
    // Records the request and answers true, as the system does for a URL it can open.
    bool openURL(const std::string& url, const std::string& target);
    const std::vector<OpenedURL>& openedURLs() const { return m_openedURLs; }

    void exit(int status);
    const std::optional<int>& exitStatus() const { return m_exitStatus; }

    // ---- remote notifications
    // The system's answer to a registration for remote notifications: the device token,
    // or the description of the error that refused it. A test or the headless run
    // chooses it; with none chosen a registration goes unanswered.
    struct RemoteNotificationAnswer {
        std::vector<uint8_t> deviceToken;
        std::optional<std::string> error;
    };
    void setRemoteNotificationAnswer(std::optional<RemoteNotificationAnswer> answer) {
        m_remoteNotificationAnswer = std::move(answer);
    }
    // The notification types (4 alert, 2 sound, 1 badge) the user is asked to allow; the
    // asks are recorded in order.
    void registerUserNotificationSettings(uint64_t types) { m_notificationTypeRequests.push_back(types); }
    // Registers with the system: the chosen answer reaches the delegate on the main run
    // loop's next pass, as the system's does, never inside the call.
    void registerForRemoteNotifications();
    // The form of systems before version 8: the types and the registration in one.
    void registerForRemoteNotificationTypes(uint64_t types);
    const std::vector<uint64_t>& notificationTypeRequests() const { return m_notificationTypeRequests; }
    int remoteNotificationRegistrations() const { return m_remoteNotificationRegistrations; }
    // A remote notification arrives: its payload goes to the delegate.
    void receiveRemoteNotification(const PropertyListDictionary& payload);

    // Whether the system's idle timer is off, so the device does not sleep; on at start.
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

private:
    std::weak_ptr<UIApplicationDelegate> m_delegate;
    std::atomic<int64_t> m_statusBarOrientation{1};
    std::atomic<bool> m_statusBarHidden{false};
    State m_state = State::Active;
    std::map<uint64_t, ExpirationHandler> m_backgroundTasks;
    uint64_t m_lastBackgroundTask = kBackgroundTaskInvalid;
    int64_t m_badgeNumber = 0;
    std::optional<int> m_exitStatus;
    bool m_idleTimerDisabled = false;
    std::vector<OpenedURL> m_openedURLs;
    std::optional<RemoteNotificationAnswer> m_remoteNotificationAnswer;
    std::vector<uint64_t> m_notificationTypeRequests;
    int m_remoteNotificationRegistrations = 0;
};

}  // namespace host
