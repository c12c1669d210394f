/*
 * Life cycle moves are guarded steps: each checks the current state, stores the new one and then
 * notifies the delegate, and the longer moves call the shorter ones first. The delegate is held
 * weakly, so every notice locks it into a strong reference that lasts for the call, and is skipped
 * when it is gone. Other requests are recorded for later reading, while notification answers and
 * `exit` go through the main run loop.
 */
#include "host/uikit/UIApplication.h"

#include <vector>

#include "host/foundation/NSLog.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"

namespace host {

namespace {

std::shared_ptr<UIApplication>& installedApplication() {
    static std::shared_ptr<UIApplication> application;
    return application;
}

}  // namespace

UIApplication& UIApplication::sharedApplication() {
    static UIApplication plain;
    const std::shared_ptr<UIApplication>& installed = installedApplication();
    // The plain object is a separate instance: state set on it does not carry over to an installed
    // application.
    return installed ? *installed : plain;
}

void UIApplication::setSharedApplication(std::shared_ptr<UIApplication> application) {
    installedApplication() = std::move(application);
}

CGRect UIApplication::statusBarFrame() const {
    if (isStatusBarHidden()) return CGRectZero;
    // On a screen 320 points wide this is a 320 by 20 rectangle at the origin.
    return {{0, 0}, {UIScreen::mainScreen().bounds().size.width, kStatusBarThickness}};
}

void UIApplication::resignActive() {
    if (m_state != State::Active) return;
    m_state = State::Inactive;
    if (std::shared_ptr<UIApplicationDelegate> told = delegate()) told->applicationWillResignActive(*this);
}

void UIApplication::enterBackground() {
    // From active this sends the resign notice and leaves the state inactive; from the background
    // it does nothing, and the check below then returns.
    resignActive();
    if (m_state != State::Inactive) return;
    m_state = State::Background;
    if (std::shared_ptr<UIApplicationDelegate> told = delegate()) told->applicationDidEnterBackground(*this);
}

void UIApplication::enterForeground() {
    if (m_state != State::Background) return;
    m_state = State::Inactive;
    if (std::shared_ptr<UIApplicationDelegate> told = delegate()) told->applicationWillEnterForeground(*this);
}

void UIApplication::becomeActive() {
    // From the background this sends the foreground notice and leaves the state inactive, which
    // the check below requires; when already active, both return without a notice.
    enterForeground();
    if (m_state != State::Inactive) return;
    m_state = State::Active;
    if (std::shared_ptr<UIApplicationDelegate> told = delegate()) told->applicationDidBecomeActive(*this);
}

void UIApplication::receiveMemoryWarning() {
    NSNotificationCenter::defaultCenter().postNotificationName_object(kDidReceiveMemoryWarningNotification,
                                                                      this);
}

void UIApplication::terminate() {
    // No state records the termination, so each call sends the notice again.
    if (std::shared_ptr<UIApplicationDelegate> told = delegate()) told->applicationWillTerminate(*this);
}

uint64_t UIApplication::beginBackgroundTaskWithExpirationHandler(ExpirationHandler handler) {
    // Incremented before use, so the first task is 1 and the invalid value 0 is not handed out at
    // the start.
    const uint64_t task = ++m_lastBackgroundTask;
    m_backgroundTasks.emplace(task, std::move(handler));
    return task;
}

void UIApplication::endBackgroundTask(uint64_t task) {
    m_backgroundTasks.erase(task);
}

// A handler usually ends its own task, and may end or begin others.
void UIApplication::expireBackgroundTasks() {
    // The numbers are copied first because handlers may erase entries from the map during the
    // loop. Tasks begun by a handler are not in the copy and wait for the next call.
    std::vector<uint64_t> running;
    for (const auto& entry : m_backgroundTasks) running.push_back(entry.first);
    for (uint64_t task : running) {
        const auto found = m_backgroundTasks.find(task);
        // An earlier handler has already ended this task.
        if (found == m_backgroundTasks.end()) continue;
        // Copied because a handler that ends its own task erases the map's function object while
        // it is still running.
        const ExpirationHandler handler = found->second;
        if (handler) handler();
    }
}

bool UIApplication::openURL(const std::string& url, const std::string& target) {
    m_openedURLs.push_back({url, target});
    NSLog("openURL %s (window %s)", url.c_str(), target.c_str());
    return true;
}

// The answer is taken when the registration is made; the application may be gone or
// have another delegate by the time it arrives.
void UIApplication::registerForRemoteNotifications() {
    ++m_remoteNotificationRegistrations;
    // The registration is counted even when no answer is chosen.
    if (!m_remoteNotificationAnswer) return;
    RunLoop::mainRunLoop()->perform([answer = *m_remoteNotificationAnswer] {
        UIApplication& application = sharedApplication();
        std::shared_ptr<UIApplicationDelegate> told = application.delegate();
        if (!told) return;
        // When an error is set it wins, and the device token is ignored.
        if (answer.error)
            told->application_didFailToRegisterForRemoteNotificationsWithError(application, *answer.error);
        else
            told->application_didRegisterForRemoteNotificationsWithDeviceToken(application,
                                                                               answer.deviceToken);
    });
}

void UIApplication::registerForRemoteNotificationTypes(uint64_t types) {
    registerUserNotificationSettings(types);
    registerForRemoteNotifications();
}

void UIApplication::receiveRemoteNotification(const PropertyListDictionary& payload) {
    if (std::shared_ptr<UIApplicationDelegate> told = delegate())
        told->application_didReceiveRemoteNotification(*this, payload);
}

void UIApplication::exit(int status) {
    m_exitStatus = status;
    // This returns to the caller, so code after an `exit` call still runs.
    RunLoop::mainRunLoop()->stop();
}

}  // namespace host
