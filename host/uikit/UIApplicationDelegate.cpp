/*
 * The launch publishes the arguments before the factory runs, then installs the application and
 * its delegate before the first notice, so launch code can already reach the shared application.
 * The run loop starts only after both launch notices.
 */
#include "host/uikit/UIApplicationDelegate.h"

#include <vector>

#include "host/foundation/NSProcessInfo.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIViewController.h"

namespace host {

uint64_t UIApplicationDelegate::application_supportedInterfaceOrientationsForWindow(
    UIApplication& /*application*/, UIWindow* /*window*/) {
    return UIInterfaceOrientationMaskAllButUpsideDown;
}

UIMainInterface UIApplicationLaunch(int argc, char** argv, const UIMainInterfaceFactory& makeMainInterface,
                                    const UIApplicationLaunchOptions& options) {
    NSProcessInfo::processInfo().setArguments(std::vector<std::string>(argv, argv + argc));
    UIMainInterface interface = makeMainInterface();
    if (!interface.application) interface.application = std::make_shared<UIApplication>();
    UIApplication::setSharedApplication(interface.application);
    // The application keeps only a weak reference; the returned `interface` is what holds the
    // delegate here.
    interface.application->setDelegate(interface.delegate);
    if (interface.delegate) {
        interface.delegate->application_didFinishLaunchingWithOptions(*interface.application, options);
        // Sent directly because a new application already starts active, so its `becomeActive`
        // would send nothing.
        interface.delegate->applicationDidBecomeActive(*interface.application);
    }
    return interface;
}

int UIApplicationMain(int argc, char** argv, const UIMainInterfaceFactory& makeMainInterface) {
    // This local keeps the interface's objects alive while the loop runs.
    UIMainInterface interface = UIApplicationLaunch(argc, argv, makeMainInterface);
    RunLoop::mainRunLoop()->run();
    return 0;
}

}  // namespace host
