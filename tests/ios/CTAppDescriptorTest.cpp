/*
 * Checks what CTAppDescriptor answers from the main bundle's Info.plist, from the device and from
 * values set at launch. A test writes a bundle or sets the device through its fixture, builds a
 * descriptor and compares its getters. Descriptors keep answers they have read, so a test that
 * needs a fresh reading builds a new one. Absent keys, and the values of the wrong kind tried
 * here, give defaults. Later tests cover the render mode forced by a device list, the stem of the
 * launch image and the two shared descriptors.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ios/shell/runtime/CTAppDescriptor.h"
#include "tests/ios/ShellDeviceFixture.h"

using ios::CTAppDescriptor;

namespace {

class CTAppDescriptorTest : public ios::testing::ShellDeviceFixture {};

// A getter that ignored its key shows up wherever the written value differs from the default, such
// as port 7936 against -1 or "gpu" against "auto". A key added here needs its default checked in
// NoInfoPlistGivesEveryDefault as well.
TEST_F(CTAppDescriptorTest, EveryKeyOfAWrittenBundleIsAnswered) {
    installBundle({{"CTInitialWindowContent", std::string("Content/Putter.swf")},
                   {"CTInitialWindowTitle", std::string("Putter")},
                   {"CFBundleShortVersionString", std::string("2.1")},
                   {"CTNamespaceURI", std::string("urn:test:application:3.5")},
                   {"CFBundleIdentifier", std::string("test.glimmerhop.Putter")},
                   {"renderMode", std::string("gpu")},
                   {"CTSoftKeyboardBehavior", std::string("none")},
                   {"DebugHost", std::string("10.0.0.2")},
                   {"CTRequestedDisplayResolution", std::string("high")},
                   {"CTDisplayResolutionExcludedDevices", std::string("iPad2")},
                   {"incomingDebugPort", int64_t{7936}},
                   {"CTAutoOrients", true},
                   {"CTAspectRatio", std::string("landscape")},
                   {"UIInterfaceOrientation", std::string("UIInterfaceOrientationLandscapeRight")},
                   {"UIStatusBarHidden", false},
                   {"UIApplicationExitsOnSuspend", true},
                   {"CTResolveURLAgainstRootSWF", true},
                   {"CTMaxSWFMajorVersion", std::string("41")},
                   {"CTTextureUploadTracking", std::string("YES")},
                   {"DebugMode", true},
                   {"EnablePingback", true},
                   {"CTPushNotificationEnabled", true},
                   {"Extensions", std::vector<std::string>{"test.extension.one", "test.extension.two"}}},
                  {}, "Putter");
    CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.initialWindowContent(), "Content/Putter.swf");
    EXPECT_EQ(descriptor.initialWindowTitle(), "Putter");
    EXPECT_EQ(descriptor.version(), "2.1");
    EXPECT_EQ(descriptor.namespaceURI(), "urn:test:application:3.5");
    EXPECT_EQ(descriptor.appID(), "test.glimmerhop.Putter");
    EXPECT_EQ(descriptor.renderMode(), "gpu");
    EXPECT_EQ(descriptor.softKeyboardBehavior(), "none");
    EXPECT_EQ(descriptor.debugHost(), "10.0.0.2");
    EXPECT_EQ(descriptor.displayMode(), "high");
    EXPECT_EQ(descriptor.displayModeExcludedDevices(), "iPad2");
    EXPECT_EQ(descriptor.incomingDebugPort(), 7936);
    EXPECT_TRUE(descriptor.autoOrients());
    EXPECT_TRUE(descriptor.wantsLandscape());
    EXPECT_FALSE(descriptor.wantsPortrait());
    EXPECT_TRUE(descriptor.hasDefaultOrientation());
    // The answer goes with UIStatusBarHidden being false in this bundle; with the key absent the
    // default is full screen.
    EXPECT_FALSE(descriptor.wantsFullScreen());
    EXPECT_TRUE(descriptor.exitsOnSuspend());
    EXPECT_TRUE(descriptor.resolveURLAgainstRootSWF());
    // The bundle holds the text "41" and the getter answers the number, so this key is converted
    // from a string.
    EXPECT_EQ(descriptor.maxSWFMajorVersion(), 41);
    // The answer is a number, not a bool: the text "YES" gives 1 and an absent key gives 0.
    EXPECT_EQ(descriptor.wantsTextureUploadTracking(), 1);
    EXPECT_TRUE(descriptor.debugMode());
    EXPECT_TRUE(descriptor.enablePingback());
    EXPECT_TRUE(descriptor.pushNotificationEnabled());
    EXPECT_EQ(descriptor.extensions(),
              (std::vector<std::string>{"test.extension.one", "test.extension.two"}));
    EXPECT_FALSE(descriptor.initialWindowVisible());
}

// Every default at once: the bundle only names its executable, as every packaged
// bundle does, and then has no Info.plist at all.
TEST_F(CTAppDescriptorTest, NoInfoPlistGivesEveryDefault) {
    for (bool withInfoPlist : {true, false}) {
        installBundle({}, {}, "Putter");
        // The file can only be removed after installBundle has written the bundle. The path is
        // then set again, so that the main bundle is taken up in its state without the file.
        if (!withInfoPlist) std::filesystem::remove(container().bundle() + "/Info.plist");
        if (!withInfoPlist) host::NSBundle::setMainBundlePath(container().bundle());
        CTAppDescriptor descriptor;
        SCOPED_TRACE(withInfoPlist ? "executable only" : "no Info.plist");
        // Both passes expect the same name, and in the second there is no Info.plist to supply it,
        // so the stem "Putter" cannot depend on that file alone.
        EXPECT_EQ(descriptor.initialWindowContent(), "Putter.app/Putter.swf");
        EXPECT_EQ(descriptor.initialWindowTitle(), "TestApp");
        EXPECT_EQ(descriptor.version(), "1.0");
        EXPECT_EQ(descriptor.namespaceURI(),
                  std::string(CTAppDescriptor::kDescriptorNamespacePrefix) + "2.7");
        EXPECT_EQ(descriptor.appID(), CTAppDescriptor::kDefaultApplicationId);
        EXPECT_EQ(descriptor.renderMode(), "auto");
        // Fields without a default answer nullopt, which lets a caller tell an absent key from a
        // written value; the fields around it answer a fixed default.
        EXPECT_EQ(descriptor.forceRenderModeCPUDevices(), std::nullopt);
        EXPECT_EQ(descriptor.softKeyboardBehavior(), "pan");
        EXPECT_EQ(descriptor.debugHost(), std::nullopt);
        EXPECT_EQ(descriptor.displayMode(), "standard");
        EXPECT_EQ(descriptor.displayModeExcludedDevices(), std::nullopt);
        EXPECT_EQ(descriptor.incomingDebugPort(), -1);
        EXPECT_FALSE(descriptor.autoOrients());
        EXPECT_FALSE(descriptor.wantsLandscape());
        EXPECT_FALSE(descriptor.wantsPortrait());
        EXPECT_FALSE(descriptor.hasDefaultOrientation());
        EXPECT_TRUE(descriptor.wantsFullScreen());
        EXPECT_FALSE(descriptor.exitsOnSuspend());
        EXPECT_FALSE(descriptor.resolveURLAgainstRootSWF());
        EXPECT_EQ(descriptor.maxSWFMajorVersion(), 39);
        EXPECT_EQ(descriptor.wantsTextureUploadTracking(), 0);
        EXPECT_FALSE(descriptor.debugMode());
        EXPECT_FALSE(descriptor.enablePingback());
        EXPECT_FALSE(descriptor.pushNotificationEnabled());
        EXPECT_EQ(descriptor.extensions(), std::nullopt);
        EXPECT_FALSE(descriptor.isPadDevice());
        // The launch values have setters of their own and stay empty until one is called.
        EXPECT_FALSE(descriptor.args());
        EXPECT_FALSE(descriptor.urlToOpen());
        EXPECT_FALSE(descriptor.sourceApp());
        EXPECT_FALSE(descriptor.annotation());
        EXPECT_FALSE(descriptor.notificationPayload());
    }
}

TEST_F(CTAppDescriptorTest, AValueOfAnotherKindThanTheFieldReadsGivesTheDefault) {
    // Each value has a kind its getter does not read: a number for a text, a bool for a text, and
    // a text for a list. None is converted, so version() answers "1.0" and not "2", and the single
    // extension does not become a list of one.
    installBundle({{"CFBundleShortVersionString", int64_t{2}},
                   {"CTAspectRatio", true},
                   {"Extensions", std::string("test.extension.one")}});
    CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.version(), "1.0");
    EXPECT_FALSE(descriptor.wantsLandscape());
    EXPECT_EQ(descriptor.extensions(), std::nullopt);
}

TEST_F(CTAppDescriptorTest, TheAspectRatioSetsOneWishOnly) {
    struct Case {
        std::optional<std::string> aspectRatio;
        bool landscape, portrait;
    };
    // The value "any" is present but sets neither wish, the same as an absent key. No row sets
    // both wishes.
    for (const Case& c : {Case{std::nullopt, false, false}, Case{"landscape", true, false},
                          Case{"portrait", false, true}, Case{"any", false, false}}) {
        Info info;
        // For nullopt the key is left out altogether, so that row tests an absent key and not an
        // empty text.
        if (c.aspectRatio) info.emplace_back("CTAspectRatio", *c.aspectRatio);
        installBundle(info);
        CTAppDescriptor descriptor;
        EXPECT_EQ(descriptor.wantsLandscape(), c.landscape) << c.aspectRatio.value_or("absent");
        EXPECT_EQ(descriptor.wantsPortrait(), c.portrait) << c.aspectRatio.value_or("absent");
    }
}

TEST_F(CTAppDescriptorTest, AnEmptyExtensionListIsAnsweredAsIs) {
    installBundle({{"Extensions", std::vector<std::string>{}}});
    CTAppDescriptor descriptor;
    // An empty list that was written stays distinct from an absent key, which answers nullopt.
    EXPECT_EQ(descriptor.extensions(), std::vector<std::string>{});
}

TEST_F(CTAppDescriptorTest, AnAnswerIsReadOnceAndKept) {
    installBundle({{"CFBundleShortVersionString", std::string("2.1")}});
    CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.version(), "2.1");
    // Asking now, while the key is absent, fixes the default of 39 in this descriptor. Without
    // this call the later reading would find 44 in the second bundle.
    EXPECT_EQ(descriptor.maxSWFMajorVersion(), 39);
    installBundle(
        {{"CFBundleShortVersionString", std::string("3.0")}, {"CTMaxSWFMajorVersion", int64_t{44}}});
    EXPECT_EQ(descriptor.version(), "2.1");
    EXPECT_EQ(descriptor.maxSWFMajorVersion(), 39);
    // A field whose default is none reads its key again while the key is absent.
    EXPECT_EQ(descriptor.debugHost(), std::nullopt);
    installBundle({{"DebugHost", std::string("10.0.0.2")}});
    EXPECT_EQ(descriptor.debugHost(), "10.0.0.2");
}

TEST_F(CTAppDescriptorTest, TheCpuDeviceListForcesTheRenderModeOfTheDevicesItNames) {
    struct Case {
        std::optional<std::string> renderMode;
        std::string machine, answer;
    };
    // An entry matches the whole machine name or the part before its comma: iPhone5 covers both
    // "iPhone5,2" and "iPhone5". The entry iPad3,4 does not cover "iPad3,41", so a plain prefix
    // comparison would break that row. A match also overrides an absent renderMode, whose default
    // would be "auto".
    const Case cases[] = {
        {"gpu", "iPhone5,2", "cpu"},      {"gpu", "iPhone5", "cpu"},         {"gpu", "iPad3,4", "cpu"},
        {"gpu", "iPad3,41", "gpu"},       {"gpu", "iPad3,3", "gpu"},         {"gpu", "iPhone6,1", "gpu"},
        {std::nullopt, "iPad3,4", "cpu"}, {std::nullopt, "iPad4,1", "auto"}, {"cpu", "iPad4,1", "cpu"},
    };
    for (const Case& c : cases) {
        // The leading, doubled and trailing spaces check that gaps in the list make no entry that
        // matches other machines: "iPad4,1" keeps "auto".
        Info info{{"CTForceRenderModeCPUDevices", std::string(" iPhone5  iPad3,4 ")}};
        if (c.renderMode) info.emplace_back("renderMode", *c.renderMode);
        installBundle(info);
        setDevice("iPhone", c.machine);
        CTAppDescriptor descriptor;
        EXPECT_EQ(descriptor.renderMode(), c.answer)
            << c.renderMode.value_or("absent") << " on " << c.machine;
        // This machine is on the list, so a descriptor that worked out the mode again would now
        // answer "cpu"; the one that said "gpu" for "iPhone6,1" must still say "gpu".
        setDevice("iPhone", "iPhone5,2");
        EXPECT_EQ(descriptor.renderMode(), c.answer) << "the first answer is kept";
    }
}

TEST_F(CTAppDescriptorTest, ACpuRenderModeIsAnsweredWithoutReadingTheDeviceList) {
    installBundle(
        {{"renderMode", std::string("cpu")}, {"CTForceRenderModeCPUDevices", std::string("iPhone")}});
    CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.renderMode(), "cpu");
    // The list is gone from the bundle before it is first asked for. Had renderMode() read it, the
    // descriptor would have kept "iPhone" and the next line would not see nullopt.
    installBundle({});
    EXPECT_EQ(descriptor.forceRenderModeCPUDevices(), std::nullopt);
}

TEST_F(CTAppDescriptorTest, ThePadIsTheDeviceWhoseModelIsIpad) {
    // The model has to equal "iPad" exactly, as "iPad Pro" is not accepted. Each model gets a new
    // descriptor, so no earlier answer carries over.
    for (auto [model, pad] : {std::pair{"iPad", true}, {"iPhone", false}, {"iPad Pro", false}}) {
        setDevice(model, "x");
        CTAppDescriptor descriptor;
        EXPECT_EQ(descriptor.isPadDevice(), pad) << model;
    }
}

TEST_F(CTAppDescriptorTest, TheModelSuffixNamesTheThreeModelsAndLowersOthers) {
    // Both "iPod Touch" and "iPod" give "ipod", so the suffix is not simply the model in lower
    // case; "AppleTV" shows the plain lowering used for other models.
    for (auto [model, suffix] : {std::pair{"iPad", "ipad"},
                                 {"iPhone", "iphone"},
                                 {"iPod Touch", "ipod"},
                                 {"iPod", "ipod"},
                                 {"AppleTV", "appletv"}}) {
        setDevice(model, "x");
        EXPECT_EQ(CTAppDescriptor::deviceModelSuffix(), suffix) << model;
    }
}

TEST_F(CTAppDescriptorTest, TheLaunchImageStemFollowsTheModelAndTheScreen) {
    struct Case {
        std::string model;
        double width, height;
        int64_t statusBarOrientation;
        bool landscapeImageAbsent;
        std::string stem;
    };
    // The stem is the UILaunchImageFile value plus a suffix for the screen size, whichever side
    // comes first: 320 x 568 and 568 x 320 both give "Launch-568h". The 375w-667h suffix goes to
    // the iPhone but not to the iPod Touch, and the iPad rows get no suffix. With the status bar
    // at 3 or 4, the 812 and 736 high screens change to a stem that begins with
    // "Default-Landscape" and drops the configured name.
    const Case cases[] = {
        {"iPod Touch", 320, 568, 1, false, "Launch-568h"},
        {"iPhone", 568, 320, 1, false, "Launch-568h"},
        {"iPhone", 375, 667, 1, false, "Launch-375w-667h"},
        {"iPod Touch", 375, 667, 1, false, "Launch"},
        {"iPhone", 375, 812, 1, false, "Launch-812h"},
        {"iPhone", 375, 812, 3, false, "Default-Landscape-812h"},
        {"iPhone", 812, 375, 4, false, "Default-Landscape-812h"},
        {"iPhone", 375, 812, 3, true, "Launch-812h"},
        {"iPhone", 414, 736, 2, false, "Launch-414w-736h"},
        {"iPhone", 414, 736, 4, false, "Default-Landscape-414w-736h"},
        {"iPhone", 320, 480, 1, false, "Launch"},
        {"iPad", 768, 1024, 1, false, "Launch"},
        {"iPad", 375, 667, 1, false, "Launch"},
    };
    installBundle({{"UILaunchImageFile", std::string("Launch")}});
    for (const Case& c : cases) {
        setDevice(c.model, "x");
        setScreen(c.width, c.height, 2.0);
        host::UIApplication::sharedApplication().setStatusBarOrientation(c.statusBarOrientation);
        CTAppDescriptor descriptor;
        // The flag has to be set before the stem is asked for. It turns the landscape stem back
        // into the portrait one, as in the row that gives "Launch-812h" with the status bar at 3.
        descriptor.setLandscapeImageAbsent(c.landscapeImageAbsent);
        EXPECT_EQ(descriptor.launchImageFileBase(), c.stem)
            << c.model << " " << c.width << "x" << c.height << " bar " << c.statusBarOrientation;
    }
}

TEST_F(CTAppDescriptorTest, TheLaunchImageStemOfAModelIsTakenUnchanged) {
    setDevice("iPod Touch", "iPod7,1");
    setScreen(320, 568, 2.0);
    // The key carries the suffix that deviceModelSuffix() gives for an iPod Touch. Its value is
    // used whole, although a 320 x 568 screen would add "-568h" to a stem from the general key.
    installBundle({{"UILaunchImageFile~ipod", std::string("PodLaunch")}});
    EXPECT_EQ(CTAppDescriptor().launchImageFileBase(), "PodLaunch");
    // With neither key in the bundle the stem starts from "Default" and takes the screen suffix
    // again. Each check uses a temporary descriptor, so the first stem cannot be kept for the
    // second.
    installBundle({});
    EXPECT_EQ(CTAppDescriptor().launchImageFileBase(), "Default-568h");
}

TEST_F(CTAppDescriptorTest, LaunchArgumentsAreKeptAsSet) {
    CTAppDescriptor descriptor;
    descriptor.setArgs(std::vector<std::string>{"-a", "b"});
    descriptor.setUrlToOpen("putter://hole/3");
    descriptor.setSourceApp("test.glimmerhop.Other");
    descriptor.setAnnotation("note");
    host::PropertyListDictionary payload;
    payload.set("alert", "Tee time");
    descriptor.setNotificationPayload(payload);
    EXPECT_EQ(descriptor.args(), (std::vector<std::string>{"-a", "b"}));
    EXPECT_EQ(descriptor.urlToOpen(), "putter://hole/3");
    EXPECT_EQ(descriptor.sourceApp(), "test.glimmerhop.Other");
    EXPECT_EQ(descriptor.annotation(), "note");
    EXPECT_EQ(*descriptor.notificationPayload()->find("alert"), host::PropertyListValue("Tee time"));
}

TEST_F(CTAppDescriptorTest, TheSharedDescriptorsAreOneEach) {
    // The accessors return references, so equal addresses prove that repeated calls reach one and
    // the same object.
    EXPECT_EQ(&CTAppDescriptor::activeDescriptor(), &CTAppDescriptor::activeDescriptor());
    EXPECT_EQ(&CTAppDescriptor::defaultDescriptor(), &CTAppDescriptor::defaultDescriptor());
    // The two are separate objects, so launch values set on the active descriptor do not land in
    // the default one.
    EXPECT_NE(&CTAppDescriptor::activeDescriptor(), &CTAppDescriptor::defaultDescriptor());
    EXPECT_EQ(CTAppDescriptor::defaultDescriptor().maxSWFMajorVersion(), 39);
}

}  // namespace
