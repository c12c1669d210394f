// The device profile behind the player's capabilities is read from the stand-in device,
// screen and user defaults as the run left them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/NSUserDefaults.h"
#include "host/foundation/PropertyList.h"
#include "ios/shell/runtime/CTDeviceProfile.h"
#include "ios/shell/view/CTUtilities.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace ios {
namespace {

class CTDeviceProfileTest : public testing::ShellDeviceFixture {
protected:
    void TearDown() override {
        host::NSUserDefaults::setStandardUserDefaults(std::make_shared<host::NSUserDefaults>());
        ShellDeviceFixture::TearDown();
    }
};

TEST_F(CTDeviceProfileTest, TheProfileIsTheHostDeviceScreenAndPreferredLanguages) {
    setDevice("iPad", "iPad3,1");
    setScreen(768, 1024, 2.0);
    host::UIDevice::currentDevice().setSystemVersion("9.3");
    auto defaults = std::make_shared<host::NSUserDefaults>();
    defaults->setObject_forKey(host::PropertyListArray{"fr-CA", host::PropertyListValue(int64_t(3)), "en"},
                               "AppleLanguages");
    host::NSUserDefaults::setStandardUserDefaults(defaults);

    const coreplayer::DeviceProfile profile = deviceProfileOfHost();
    EXPECT_EQ(profile.systemName, "iOS");
    EXPECT_EQ(profile.systemVersion, "9.3");
    EXPECT_EQ(profile.model, "iPad3,1");
    EXPECT_TRUE(profile.tablet);
    EXPECT_EQ(profile.screenScale, 2.0);
    EXPECT_EQ(profile.scaleFactor, CTUtilities::scale());
    EXPECT_EQ(profile.windowWidth, 768);
    EXPECT_EQ(profile.windowHeight, 1024);
    EXPECT_EQ(profile.preferredLanguages, (std::vector<std::string>{"fr-CA", "en"})) << "only strings count";

    setDevice("iPhone", "iPhone10,3");
    host::NSUserDefaults::setStandardUserDefaults(std::make_shared<host::NSUserDefaults>());
    EXPECT_FALSE(deviceProfileOfHost().tablet);
    EXPECT_TRUE(deviceProfileOfHost().preferredLanguages.empty());
}

}  // namespace
}  // namespace ios
