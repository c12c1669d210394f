#pragma once
// What the application object tells its delegate, and the start of the process.
//
// `UIApplicationMain` builds the objects of the main interface from a factory (the
// application object of the principal class, its delegate, and the window and view
// controller the interface holds, which the factory hands to the delegate as the
// interface file would), makes the application shared with the delegate set, tells the
// delegate the launch has finished and that the application is active, and then runs
// the main run loop until it is stopped. `UIApplicationLaunch` is the part before the
// run, for the headless run and tests that drive the main loop themselves; the objects
// it answers are kept for as long as the caller holds them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/PropertyList.h"
#include "host/uikit/UIApplication.h"

namespace host {

class UIViewController;
class UIWindow;

using UIApplicationLaunchOptions = PropertyListDictionary;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool application_didFinishLaunchingWithOptions(UIApplication& /*application*/,
                                                           const UIApplicationLaunchOptions& /*options*/) {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication& /*application*/) {}
    virtual void applicationWillResignActive(UIApplication& /*application*/) {}
    virtual void applicationDidEnterBackground(UIApplication& /*application*/) {}
    virtual void applicationWillEnterForeground(UIApplication& /*application*/) {}
    virtual void applicationWillTerminate(UIApplication& /*application*/) {}
    // Orientation mask (bit N for orientation N); the platform's answer: every
    // orientation but upside down.
    virtual uint64_t application_supportedInterfaceOrientationsForWindow(UIApplication& application,
                                                                         UIWindow* window);
    // The system's answer to a registration for remote notifications, and a remote
    // notification's arrival.
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication& /*application*/, const std::vector<uint8_t>& /*deviceToken*/) {}
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication& /*application*/,
                                                                              const std::string& /*error*/) {}
    virtual void application_didReceiveRemoteNotification(UIApplication& /*application*/,
                                                          const PropertyListDictionary& /*payload*/) {}
    virtual std::shared_ptr<UIWindow> window() { return nullptr; }
};

struct UIMainInterface {
    std::shared_ptr<UIApplication> application;  // null: a plain application object
    std::shared_ptr<UIApplicationDelegate> delegate;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> viewController;
};

using UIMainInterfaceFactory = std::function<UIMainInterface()>;

// The process's arguments become `NSProcessInfo`'s. Answers 0 when the loop stops.
int UIApplicationMain(int argc, char** argv, const UIMainInterfaceFactory& makeMainInterface);
UIMainInterface UIApplicationLaunch(int argc, char** argv, const UIMainInterfaceFactory& makeMainInterface,
                                    const UIApplicationLaunchOptions& options = {});

}  // namespace host
