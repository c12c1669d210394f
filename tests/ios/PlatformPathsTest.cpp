/*
 * Checks that the path functions answer from the installed bundle, the home directory set for the
 * run and a CTFileManager, by setting up each source before asking for the path that comes from
 * it.
 */
#include "ios/shell/runtime/PlatformPaths.h"

#include <gtest/gtest.h>

#include "host/foundation/NSSearchPath.h"
#include "ios/shell/runtime/CTFileManager.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace {

class PlatformPathsTest : public ios::testing::ShellDeviceFixture {};

TEST_F(PlatformPathsTest, PathsComeFromTheBundleTheContainerAndTheFileManager) {
    installBundle({{"CFBundleIdentifier", std::string("com.example.game")}});
    host::setHomeDirectoryForRun(container().root());
    EXPECT_EQ(ios::bundlePath(), container().bundle());
    EXPECT_EQ(ios::applicationSupportDirectory(), container().root() + "/Library/Application Support");
    iosshell::CTFileManager fileManager(container().bundle());
    EXPECT_FALSE(ios::currentDirectory(fileManager).empty());
    // The checks above are EXPECTs, which do not leave the test, so this reset is reached even
    // when a path is wrong.
    host::setHomeDirectoryForRun("");
    EXPECT_TRUE(ios::platformSupportsTls());
}

}  // namespace
