/*
 * Raises one ordinary and one fatal error and checks the alert each one shows, with the fatal one
 * run in a child process because it ends its process.
 */
#include <gtest/gtest.h>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertView.h"
#include "ios/shell/view/CTUtilitiesApplication.h"

namespace {

void runCurrentLoopFor(double seconds) {
    host::RunLoop* loop = host::RunLoop::current();
    loop->addTimer(std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + seconds, 0,
                                                        [loop](host::RunLoopTimer&) { loop->stop(); }));
    loop->run();
}

TEST(CTUtilitiesApplication, AnErrorIsShownWithItsOneButton) {
    host::UIAlertView::takeShownAlerts();
    ios::errorWithTitle_message_fatal("No content", "The movie could not be read.", false);
    runCurrentLoopFor(0.01);
    EXPECT_EQ(host::UIAlertView::takeShownAlerts(),
              (std::vector<host::ShownAlert>{{"No content", "The movie could not be read.", {"Thanks"}}}));
}

TEST(CTUtilitiesApplicationDeathTest, AFatalErrorEndsTheProcessAfterItsAlert) {
    // The exit code tells the outcomes apart: 3 when the call did not leave exactly one alert, 2
    // when a full second of run loop passes without an end, 1 for the expected end.
    EXPECT_EXIT(
        {
            ios::errorWithTitle_message_fatal("Out of memory", "", true);
            if (host::UIAlertView::takeShownAlerts().size() != 1) std::_Exit(3);
            runCurrentLoopFor(1.0);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
