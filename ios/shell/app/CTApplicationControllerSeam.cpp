/*
 * Finds the application controller by a checked cast of the delegate; with no delegate set the
 * result is null.
 */
#include "ios/shell/app/CTApplicationControllerSeam.h"

#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"

namespace ios {

std::shared_ptr<CTApplicationControllerSeam> CTApplicationControllerSeam::current() {
    return std::dynamic_pointer_cast<CTApplicationControllerSeam>(
        host::UIApplication::sharedApplication().delegate());
}

}  // namespace ios
