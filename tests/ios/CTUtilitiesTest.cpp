/*
 * Checks the static helpers of the shell: the resolution choice, the orientation and its notices,
 * the names for numeric codes, and small helpers for strings, bundle files, stacks and timestamps.
 * The fixture installs the bundle, device and screen that the resolution answer is worked out
 * from. The orientation and the computed resolution are reached through static calls, not through
 * an object made per test, so the rotation test asserts its starting orientation and turns back to
 * it before it ends.
 */
#include <gtest/gtest.h>

#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/shell/view/CTUtilitiesArrays.h"
#include "tests/ios/ShellDeviceFixture.h"

using ios::CTAppDescriptor;
using ios::CTUtilities;

namespace {

class CTUtilitiesTest : public ios::testing::ShellDeviceFixture {};

TEST_F(CTUtilitiesTest, ExcludedDevicesInvertTheRequestedResolutionOnScaledScreens) {
    struct Case {
        std::string displayMode;
        std::optional<std::string> excluded;
        std::string machine;
        double scale;
        bool highResolution;
    };
    // A listed device flips the requested mode rather than forcing one: "standard" starts as
    // false, the entry "iPhone" matches, and the answer becomes true. Entries are separated by
    // spaces and match the family, the model or the full machine name. A bare prefix is not
    // enough, as "iPhone10," does not match "iPhone10,3", and neither does the longer
    // "iPhone10,30".
    const Case cases[] = {
        {"high", std::nullopt, "iPhone10,3", 3.0, true},
        {"standard", std::nullopt, "iPhone10,3", 3.0, false},
        {"high", "iPhone10", "iPhone10,3", 3.0, false},
        {"high", "iPad2 iPhone10,3", "iPhone10,3", 3.0, false},
        {"high", "iPhone10,", "iPhone10,3", 3.0, true},
        {"high", "iPhone10,30", "iPhone10,3", 3.0, true},
        {"standard", "iPhone", "iPhone10,3", 2.0, true},
        {"high", "iPhone10", "iPhone10,3", 1.0, true},  // a scale-1 screen never reads the list
    };
    for (const Case& c : cases) {
        Info info{{"CTRequestedDisplayResolution", c.displayMode}};
        // The key is left out when a row has no list, so the first two rows cover an absent key
        // and not an empty value.
        if (c.excluded) info.emplace_back("CTDisplayResolutionExcludedDevices", *c.excluded);
        installBundle(info);
        setDevice("iPhone", c.machine);
        setScreen(375, 812, c.scale);
        CTAppDescriptor descriptor;
        // The question goes to a descriptor made for this row. isHighResSupported would not do
        // here, since it keeps its first answer and would repeat it for the later rows.
        EXPECT_EQ(CTUtilities::highResolutionAnswerFor(descriptor), c.highResolution)
            << c.displayMode << " excluding " << c.excluded.value_or("none") << " at scale " << c.scale;
    }
}

TEST_F(CTUtilitiesTest, TheResolutionAndScaleAreComputedOnceForTheActiveDescriptor) {
    bool highResolution = CTUtilities::isHighResSupported();
    double scale = CTUtilities::scale();
    // Which answer is active is left open; the test asks that the two agree, with the screen's own
    // scale for high resolution and 1.0 without it.
    EXPECT_EQ(scale, highResolution ? host::UIScreen::mainScreen().scale() : 1.0);
    // The screen changes after both values were read, so a scale computed again under high
    // resolution would show up as 7.0.
    setScreen(375, 812, 7.0);
    EXPECT_EQ(CTUtilities::isHighResSupported(), highResolution);
    EXPECT_EQ(CTUtilities::scale(), scale);
}

// A rotation is announced at once and recorded by the run loop's timer; the orientation
// already recorded announces nothing.
TEST_F(CTUtilitiesTest, ARotationIsAnnouncedAndThenRecorded) {
    auto& center = host::NSNotificationCenter::defaultCenter();
    std::vector<std::string> told;
    auto record = [&](const host::NSNotification& notification) {
        EXPECT_EQ(notification.object, CTUtilities::notificationObject());
        // The orientation is read while the notice is being delivered, so each entry shows on
        // which side of the change it was sent: the first notice still sees 1, the second already
        // sees 3.
        told.push_back(notification.name + " at " + std::to_string(CTUtilities::orientation()));
    };
    auto will = center.addObserverForName_object_usingBlock(CTUtilities::kInterfaceWillRotateNotification,
                                                            nullptr, record);
    auto did = center.addObserverForName_object_usingBlock(CTUtilities::kInterfaceDidRotateNotification,
                                                           nullptr, record);
    auto runFor = [](double seconds) {
        host::RunLoop* loop = host::RunLoop::current();
        loop->addTimer(std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + seconds, 0,
                                                            [loop](host::RunLoopTimer&) { loop->stop(); }));
        loop->run();
    };
    ASSERT_EQ(CTUtilities::orientation(), 1);
    // Orientation 1 is already recorded, so this call must leave no entry; the single entry
    // expected below comes from the turn to 3.
    CTUtilities::interfaceWillRotateToOrientation(1);
    CTUtilities::interfaceWillRotateToOrientation(3);
    EXPECT_EQ(told, std::vector<std::string>{"CTUtilitiesInterfaceWillRotateNotification at 1"});
    // Until the loop has run, the recorded orientation is still the portrait one, although the
    // turn was announced.
    EXPECT_FALSE(CTUtilities::orientationIsLandscape());
    runFor(0.01);
    EXPECT_EQ(told, (std::vector<std::string>{"CTUtilitiesInterfaceWillRotateNotification at 1",
                                              "CTUtilitiesInterfaceDidRotateNotification at 3"}));
    EXPECT_TRUE(CTUtilities::orientationIsLandscape());
    // Again a call that changes nothing, followed by a real turn back. That turn adds two entries
    // to the two already there, which gives the 4 below.
    CTUtilities::interfaceWillRotateToOrientation(3);
    CTUtilities::interfaceWillRotateToOrientation(1);
    runFor(0.01);
    EXPECT_EQ(told.size(), 4u);
    EXPECT_EQ(CTUtilities::orientation(), 1);
    // The observers' block refers to the local list, so they have to be gone before the test
    // returns.
    center.removeObserver(will);
    center.removeObserver(did);
}

TEST_F(CTUtilitiesTest, OrientationsHaveTheirNames) {
    struct Case {
        int64_t code;
        const char *device, *interface;
    };
    // The landscape names cross over: code 3 is left for the device and right for the interface,
    // and code 4 is the reverse. Codes 0, 5 and 6 have a device name but no interface name, and
    // codes outside 0 to 6 give the placeholder for both.
    const Case cases[] = {
        {-1, "UIDeviceOrientation<?>", "UIInterfaceOrientation<?>"},
        {0, "UIDeviceOrientationUnknown", "UIInterfaceOrientation<?>"},
        {1, "UIDeviceOrientationPortrait", "UIInterfaceOrientationPortrait"},
        {2, "UIDeviceOrientationPortraitUpsideDown", "UIInterfaceOrientationPortraitUpsideDown"},
        {3, "UIDeviceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"},
        {4, "UIDeviceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"},
        {5, "UIDeviceOrientationFaceUp", "UIInterfaceOrientation<?>"},
        {6, "UIDeviceOrientationFaceDown", "UIInterfaceOrientation<?>"},
        {7, "UIDeviceOrientation<?>", "UIInterfaceOrientation<?>"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(c.code), c.device) << c.code;
        EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(c.code), c.interface) << c.code;
    }
}

// The ids the policy-file and access-check reports name are the keys at those places.
TEST_F(CTUtilitiesTest, ConsoleMessageIdsHaveTheirKeyNames) {
    struct Case {
        int id;
        const char* name;
    };
    // The rows probe the edges of the numbering: 1 and 101 have names while 0 and 102 do not, 79
    // is a gap between two named ids, and a negative id must also give the placeholder.
    const Case cases[] = {
        {0, "IDS_<?>"},
        {1, "IDS_CONSOLE_CASE"},
        {2, "IDS_CONSOLE_SANDBOX"},
        {6, "IDS_CONSOLE_URL_HALTED"},
        {13, "IDS_CONSOLE_WARN_400"},
        {50, "IDS_CONSOLE_LOCAL_OUTBOUND"},
        {53, "IDS_CONSOLE_WINDOW_HALTED"},
        {55, "IDS_CONSOLE_NO_POLICY_FILE"},
        {71, "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP"},
        {78, "IDS_CONSOLE_META_POLICY_DEFAULT"},
        {79, "IDS_<?>"},
        {80, "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"},
        {82, "IDS_CONSOLE_META_POLICY_REJECT"},
        {89, "IDS_CONSOLE_SOCKET_UNAVAILABLE"},
        {95, "IDS_CONSOLE_QUESTIONABLE_SCRIPTING"},
        {100, "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET"},
        {101, "IDS_CONSOLE_USER_ACTION_REQUIRED"},
        {102, "IDS_<?>"},
        {-5, "IDS_<?>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(CTUtilities::stringForLocalizedId(c.id), c.name) << c.id;
}

TEST_F(CTUtilitiesTest, ThisPlatformHasNoPowerSources) {
    EXPECT_FALSE(CTUtilities::establishIOKitConnection());
    // Both capacities are zero, so a charge level computed as their quotient would not be a
    // number.
    EXPECT_EQ(CTUtilities::currentCapacity(), 0.0);
    EXPECT_EQ(CTUtilities::maxCapacity(), 0.0);
}

// Past fourteen elements the text still holds every element: nothing ends the process
// and nothing is cut.
TEST_F(CTUtilitiesTest, AHexStringHoldsEveryElement) {
    for (size_t count : {0u, 1u, 14u, 15u, 100u}) {
        std::vector<const void*> references;
        std::string expected;
        for (size_t i = 0; i < count; ++i) {
            references.push_back(reinterpret_cast<const void*>(uintptr_t{0xab00} + i));
            char number[16];
            // Each element is padded with zeros to eight digits and followed by a space, the last
            // one included: the first is "0000ab00 ". With no elements the text is empty.
            std::snprintf(number, sizeof number, "%08zx ", size_t{0xab00} + i);
            expected += number;
        }
        EXPECT_EQ(ios::hexString(references), expected) << count;
    }
    const void* wide = reinterpret_cast<const void*>(uintptr_t{0x123456789a});
    // Eight digits is a minimum width, so a ten-digit value keeps its leading digits.
    EXPECT_EQ(ios::hexString(std::span(&wide, 1)), "123456789a ");
}

TEST_F(CTUtilitiesTest, LinesLeaveOutEmptyPieces) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ios::linesInString("first\n\nsecond\n"), (Lines{"first", "second"}));
    EXPECT_EQ(ios::linesInString("\n\n"), Lines{});
    EXPECT_EQ(ios::linesInString("one"), Lines{"one"});
    // A piece that holds just a space is not empty and stays; nothing is trimmed.
    EXPECT_EQ(ios::linesInString(" \n"), Lines{" "});
}

TEST_F(CTUtilitiesTest, LinesOfABundleFileComeFromInsideTheBundle) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ios::linesInBundleFile("list.txt"), Lines{});  // no main bundle
    std::string text = "alpha\n\nbeta\n";
    installBundle({}, {{"conf/list.txt", std::vector<uint8_t>(text.begin(), text.end())}});
    EXPECT_EQ(ios::linesInBundleFile("conf/list.txt"), (Lines{"alpha", "beta"}));
    EXPECT_EQ(ios::linesInBundleFile("conf/missing.txt"), Lines{});
    // Paths count from the bundle's root. One that climbs out with a parent step gives no lines,
    // and neither does the absolute path of the very file that was read above.
    EXPECT_EQ(ios::linesInBundleFile("../TestApp.app/conf/list.txt"), Lines{});
    EXPECT_EQ(ios::linesInBundleFile(container().bundle() + "/conf/list.txt"), Lines{});
}

TEST_F(CTUtilitiesTest, AStackOnAVectorAndEventsInTimeOrder) {
    std::vector<std::string> stack;
    ios::pushObject(stack, std::string("a"));
    ios::pushObject(stack, std::string("b"));
    // Reading the top leaves the element in place, which is why the pop after it still returns
    // "b".
    EXPECT_EQ(ios::topObject(stack), "b");
    EXPECT_EQ(ios::popRetainedObject(stack), "b");
    EXPECT_EQ(stack, std::vector<std::string>{"a"});

    // This local type has nothing in common with a real touch but its timestamp() method, which is
    // what the comparison relies on.
    struct Touch {
        double stamp;
        double timestamp() const { return stamp; }
    };
    // The result is positive when the first argument is the later one, so sorting by it puts the
    // earliest event first.
    EXPECT_EQ(ios::compareTimestamps(Touch{2.0}, Touch{1.0}), 1);
    EXPECT_EQ(ios::compareTimestamps(Touch{1.0}, Touch{2.0}), -1);
    EXPECT_EQ(ios::compareTimestamps(Touch{1.5}, Touch{1.5}), 0);
}

}  // namespace
