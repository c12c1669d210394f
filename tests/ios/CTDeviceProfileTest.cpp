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
    // The standard defaults are shared by the whole process. An empty set is put back so the
    // languages of one test do not reach the next.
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
    // The number in the middle must be skipped without ending the list, so "en" after it still
    // counts.
    defaults->setObject_forKey(host::PropertyListArray{"fr-CA", host::PropertyListValue(int64_t(3)), "en"},
                               "AppleLanguages");
    host::NSUserDefaults::setStandardUserDefaults(defaults);

    const coreplayer::DeviceProfile profile = deviceProfileOfHost();
    EXPECT_EQ(profile.systemName, "iOS");
    EXPECT_EQ(profile.systemVersion, "9.3");
    // The model is the machine string, while the idiom "iPad" or "iPhone" shows up as the tablet
    // flag.
    EXPECT_EQ(profile.model, "iPad3,1");
    EXPECT_TRUE(profile.tablet);
    EXPECT_EQ(profile.screenScale, 2.0);
    // Compared with the function and not with 2.0, because an earlier test in the same process may
    // already have fixed the factor at another value.
    EXPECT_EQ(profile.scaleFactor, CTUtilities::scale());
    EXPECT_EQ(profile.windowWidth, 768);
    EXPECT_EQ(profile.windowHeight, 1024);
    EXPECT_EQ(profile.preferredLanguages, (std::vector<std::string>{"fr-CA", "en"})) << "only strings count";

    setDevice("iPhone", "iPhone10,3");
    // With no "AppleLanguages" entry the language list is empty and not an error.
    host::NSUserDefaults::setStandardUserDefaults(std::make_shared<host::NSUserDefaults>());
    EXPECT_FALSE(deviceProfileOfHost().tablet);
    EXPECT_TRUE(deviceProfileOfHost().preferredLanguages.empty());
}

// The server string of two stand-in devices, byte for byte. The engine's scale factor is
// fixed once per process, so each row gives the profile the screen's scale.
TEST_F(CTDeviceProfileTest, TheServerStringOfAStandInDeviceIsExact) {
    struct Row {
        const char* idiom;
        const char* machine;
        const char* version;
        double width, height, scale;
        host::PropertyListArray languages;
        const char* serverString;
    };
    // R is the size in points times the scale: 375 x 2 by 667 x 2 gives 750x1334. LS joins the
    // languages with a semicolon after tidying them, so "en_GB" becomes en-GB and "DE" becomes de,
    // and L keeps the bare first language. The comma in the machine name stays as it is, while
    // those in the version are written %2C.
    const Row rows[] = {
        {"iPhone",
         "iPhone9,3",
         "12.4",
         375,
         667,
         2.0,
         {"en_GB"},
         "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126"
         "&M=Quarn%20iOS&R=750x1334&COL=color&AR=1&OS=iPhone%20OS%2012.4%20iPhone9,3&ARCH=ARM&L=en"
         "&IME=false&PR32=true&PR64=false&LS=en-GB&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=326"},
        {"iPad",
         "iPad6,11",
         "9.3",
         768,
         1024,
         2.0,
         {"fr-CA", "DE"},
         "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126"
         "&M=Quarn%20iOS&R=1536x2048&COL=color&AR=1&OS=iPhone%20OS%209.3%20iPad6,11&ARCH=ARM&L=fr"
         "&IME=false&PR32=true&PR64=false&LS=fr-CA;de&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=264"},
    };
    for (const Row& row : rows) {
        setDevice(row.idiom, row.machine);
        setScreen(row.width, row.height, row.scale);
        host::UIDevice::currentDevice().setSystemVersion(row.version);
        auto defaults = std::make_shared<host::NSUserDefaults>();
        defaults->setObject_forKey(row.languages, "AppleLanguages");
        host::NSUserDefaults::setStandardUserDefaults(defaults);
        coreplayer::DeviceProfile profile = deviceProfileOfHost();
        // Without this the second row could be measured with a factor left from before, since the
        // real one does not follow setScreen() again.
        profile.scaleFactor = row.scale;
        const coreplayer::CapabilitiesRecord record =
            coreplayer::capabilitiesOf(profile, {false, false, false, 30});
        EXPECT_EQ(record.serverString, row.serverString) << row.machine;
        // The string stored in the record and the one built again from the record must agree, so a
        // field that the string needs but the record lacks would show here.
        EXPECT_EQ(coreplayer::capabilitiesServerString(record), row.serverString) << row.machine;
    }
}

}  // namespace
}  // namespace ios
