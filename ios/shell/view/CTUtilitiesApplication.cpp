/*
 * Shows an alert and, for a fatal error, schedules a timer that ends the process through
 * _delayedExit and exitApplication, so errorWithTitle_message_fatal still returns to its caller.
 */
#include "ios/shell/view/CTUtilitiesApplication.h"

#include <cstdlib>
#include <memory>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertView.h"

namespace ios {

namespace {

constexpr double kFatalExitDelay = 0.00025;

}  // namespace

void errorWithTitle_message_fatal(const std::string& title, const std::string& message, bool fatal) {
    host::UIAlertView::show({title, message, {"Thanks"}});
    if (!fatal) return;
    host::RunLoop::current()->addTimer(std::make_shared<host::RunLoopTimer>(
        host::RunLoop::now() + kFatalExitDelay, 0, [](host::RunLoopTimer&) { _delayedExit(); }));
}

void _delayedExit() {
    exitApplication(1);
}

void exitApplication(int status) {
    // Runs atexit handlers and static destructors, but does not destroy the locals of the calling
    // functions.
    std::exit(status);
}

}  // namespace ios
