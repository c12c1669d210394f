/*
 * Checks which launch image CTAppDescriptor picks from the bundle and how far it is turned when
 * drawn. Each test installs a bundle with a chosen set of image files and sets up the screen,
 * device or orientation before it asks a descriptor. The result is compared as one string of file
 * name and rotation, or "none" when there is no image. Tables cover phones and iPads, and the last
 * test covers the fallbacks and the system version.
 */
#include <gtest/gtest.h>

#include "ios/shell/runtime/CTAppDescriptor.h"
#include "tests/ios/ShellDeviceFixture.h"

using ios::CTAppDescriptor;

namespace {

class CTAppDescriptorLaunchImageTest : public ios::testing::ShellDeviceFixture {
protected:
    using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

    // Each file holds just the first four bytes of the PNG signature; the tests tell the images
    // apart by name, not by content.
    static Files imageFiles(const std::vector<std::string>& names) {
        Files files;
        for (const std::string& name : names)
            files.emplace_back(name, std::vector<uint8_t>{0x89, 'P', 'N', 'G'});
        return files;
    }

    // The image's file name and the rotation it was drawn with, or "none".
    static std::string shown(const std::shared_ptr<host::UIImage>& image) {
        return image ? image->name() + " turned " + std::to_string(image->drawnRotation()) : "none";
    }
};

TEST_F(CTAppDescriptorLaunchImageTest, APhoneShowsTheImageOfItsScreen) {
    struct Case {
        double width, height;
        std::optional<double> nativeScale;
        std::vector<std::string> files;
        std::string image;
        bool landscapeImageAbsent;
    };
    const Case cases[] = {
        {320, 568, std::nullopt, {"Default-568h.png"}, "Default-568h.png turned 0", false},
        {375, 667, 2.0, {"Default-375w-667h.png"}, "Default-375w-667h.png turned 0", false},
        {375,
         812,
         3.0,
         {"Default-Portrait.png", "Default-812h@3x.png"},
         "Default-Portrait.png turned 0",
         false},
        {375, 812, 3.0, {"Default-Portrait@2x.png"}, "Default-Portrait@2x.png turned 0", false},
        {375, 812, 3.0, {"Default-812h@3x.png"}, "Default-812h@3x.png turned 0", false},
        {414, 736, 3.0, {}, "none", true},
        {375, 812, 2.0, {"Default-812h.png"}, "Default-812h.png turned 0", false},
    };
    for (const Case& c : cases) {
        installBundle({}, imageFiles(c.files));
        // The plain scale is 2.0 in each case, so the native scale set next is what marks a 3x
        // screen.
        setScreen(c.width, c.height, 2.0);
        host::UIScreen::mainScreen().setNativeScale(c.nativeScale);
        CTAppDescriptor descriptor;
        EXPECT_EQ(shown(descriptor.currentLaunchImage()), c.image) << c.width << "x" << c.height;
        EXPECT_EQ(descriptor.landscapeImageAbsent(), c.landscapeImageAbsent) << c.width << "x" << c.height;
    }
}

TEST_F(CTAppDescriptorLaunchImageTest, WithoutTheLandscapeImageTheLargestPhonesTurnThePortraitOne) {
    installBundle({}, imageFiles({"Default-812h@3x.png"}));
    host::UIScreen::mainScreen().setNativeScale(3.0);
    host::UIApplication::sharedApplication().setStatusBarOrientation(3);
    CTAppDescriptor descriptor;
    // Orientation 3 wants a landscape image and the bundle has none, so the portrait one comes
    // back turned 2 and the search raises landscapeImageAbsent. The later calls run on the same
    // descriptor with that flag already set.
    EXPECT_EQ(shown(descriptor.defaultImageForDeviceOrientation(3)), "Default-812h@3x.png turned 2");
    EXPECT_TRUE(descriptor.landscapeImageAbsent());
    EXPECT_EQ(shown(descriptor.defaultImageForDeviceOrientation(2)), "Default-812h@3x.png turned 1");
    EXPECT_EQ(shown(descriptor.defaultImageForDeviceOrientation(1)), "Default-812h@3x.png turned 0");
}

TEST_F(CTAppDescriptorLaunchImageTest, APadShowsTheImageOfItsOrientation) {
    struct Case {
        ios::testing::ShellDeviceFixture::Info info;
        double width, height;
        int64_t deviceOrientation;
        std::string image;
    };
    // With CTAspectRatio set to landscape, an upright device (orientation 1) gets the landscape
    // image turned 3, while orientation 3 gets it turned 0. UIInterfaceOrientationLandscapeLeft
    // without that ratio still gives the portrait image.
    const Case cases[] = {
        {{}, 1024, 1366, 1, "IpadPro12inchPortrait.png turned 0"},
        {{}, 1366, 1024, 4, "IpadPro12inchLandscape.png turned 0"},
        {{{"UIInterfaceOrientation", std::string("UIInterfaceOrientationLandscapeRight")},
          {"CTAspectRatio", std::string("landscape")}},
         768,
         1024,
         1,
         "Default-LandscapeRight.png turned 3"},
        {{{"UIInterfaceOrientation", std::string("UIInterfaceOrientationLandscapeLeft")}},
         768,
         1024,
         1,
         "Default-Portrait.png turned 0"},
        {{{"CTAutoOrients", true}}, 768, 1024, 2, "Default-Portrait.png turned 0"},
        {{{"CTAspectRatio", std::string("landscape")}}, 768, 1024, 1, "Default-Landscape.png turned 3"},
        {{{"CTAspectRatio", std::string("landscape")}}, 768, 1024, 3, "Default-Landscape.png turned 0"},
        {{}, 768, 1024, 1, "Default-Portrait.png turned 0"},
        {{}, 834, 1112, 1, "Default-Portrait-1112h@2x.png turned 0"},
    };
    for (const Case& c : cases) {
        // The same six images go into each bundle, so the choice can only come from the info, the
        // screen and the orientation.
        installBundle(c.info, imageFiles({"Default-Portrait.png", "Default-Landscape.png",
                                          "Default-LandscapeRight.png", "IpadPro12inchPortrait.png",
                                          "IpadPro12inchLandscape.png", "Default-Portrait-1112h@2x.png"}));
        setDevice("iPad", "iPad8,5");
        setScreen(c.width, c.height, 2.0);
        host::UIDevice::currentDevice().setOrientation(c.deviceOrientation);
        CTAppDescriptor descriptor;
        EXPECT_EQ(shown(descriptor.currentLaunchImage()), c.image)
            << c.width << "x" << c.height << " turned " << c.deviceOrientation;
    }
}

TEST_F(CTAppDescriptorLaunchImageTest, AMissingOrientationImageFallsBackAsAsked) {
    installBundle({}, imageFiles({"Default-Landscape.png", "Default.png"}));
    setDevice("iPad", "iPad6,11");
    setScreen(768, 1024, 2.0);
    CTAppDescriptor descriptor;
    using Fallback = CTAppDescriptor::LaunchImageFallback;
    // It starts without a value because each call writes it; the third call has to change
    // DefaultImage back to None.
    Fallback didFallback;
    // There is no Default-LandscapeLeft.png, so the second suffix, Landscape, supplies the file
    // and FallbackSuffix is reported.
    EXPECT_EQ(shown(descriptor.defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
                  "LandscapeLeft", std::string("Landscape"), true, &didFallback)),
              "Default-Landscape.png turned 0");
    EXPECT_EQ(didFallback, Fallback::FallbackSuffix);
    // Without a second suffix the search goes on to Default.png, but only because the third
    // argument is true; the next call passes false and gets no image.
    EXPECT_EQ(shown(descriptor.defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
                  "Portrait", std::nullopt, true, &didFallback)),
              "Default.png turned 0");
    EXPECT_EQ(didFallback, Fallback::DefaultImage);
    EXPECT_EQ(shown(descriptor.defaultImageForOrientationSuffix_fallback_doFallback_didFallback(
                  "Portrait", std::nullopt, false, &didFallback)),
              "none");
    EXPECT_EQ(didFallback, Fallback::None);
    // Before system 8 the image is drawn turned to the device.
    host::UIDevice::currentDevice().setSystemVersion("7.1");
    // One descriptor answers rotation 2 and then 0 for the same file, so the system version must
    // be read at each call and not kept.
    EXPECT_EQ(shown(descriptor.defaultImageForDeviceOrientation(4)), "Default-Landscape.png turned 2");
    host::UIDevice::currentDevice().setSystemVersion("8.0");
    EXPECT_EQ(shown(descriptor.defaultImageForDeviceOrientation(4)), "Default-Landscape.png turned 0");
}

}  // namespace
