// The demo application's container as the build wrote it (ios/demo): laid out as an
// installed application, its Info.plist read back by the descriptor, its application
// descriptor naming the movie the bundle holds, and a picture of each frame beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSBundle.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/Hesk_HeskBundle.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tools/bundle/ApplicationContainer.h"

namespace {

namespace fs = std::filesystem;

// Compares the files of the built container with the build's other outputs and with what the
// runtime's own readers make of them. File contents are read whole as bytes, without newline
// translation, and a file that cannot be opened reads as an empty string. The tests that go
// through the descriptor or the runtime's resource bundle first make the container the main
// bundle, because those readers are given no path of their own.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoBundle : public ios::testing::ShellDeviceFixture {
protected:
    const fs::path bundle{DEMO_BUNDLE_PATH};
};

TEST_F(DemoBundle, IsLaidOutAsAnInstalledApplication) {
    // The data folders lie beside Demo.app in the container, not inside it, so they are looked up
    // from its parent.
    const fs::path root = bundle.parent_path();
    for (const char* folder : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(bundle.filename(), "Demo.app");
    // The bundle's movie is the one the build wrote, whose frames are pictured beside it.
    EXPECT_EQ(fileText(bundle / "Demo.swf"), fileText(DEMO_MOVIE_PATH));
    for (int frame = 1; frame <= 4; ++frame) {
        const fs::path picture = fs::path(DEMO_FRAMES_PATH) / ("frame-" + std::to_string(frame) + ".svg");
        // A missing picture reads as empty text, so this one search checks both that the file
        // exists and that it holds an SVG element.
        EXPECT_NE(fileText(picture).find("<svg"), std::string::npos) << picture;
    }
}

TEST_F(DemoBundle, InfoPlistIsReadBackByTheDescriptor) {
    // Has to come before the descriptor is constructed, since the descriptor takes no argument
    // that would tell it which bundle to read.
    host::NSBundle::setMainBundlePath(bundle.string());
    ios::CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.appID(), "test.glimmerhop.Demo");
    EXPECT_EQ(descriptor.maxSWFMajorVersion(), 41);
    EXPECT_EQ(descriptor.initialWindowContent(), "Demo.swf");
    EXPECT_EQ(descriptor.initialWindowTitle(), "Demo");
    EXPECT_EQ(descriptor.version(), "1.0");
    EXPECT_EQ(descriptor.namespaceURI(),
              std::string(ios::CTAppDescriptor::kDescriptorNamespacePrefix) + "2.7");
    EXPECT_TRUE(descriptor.wantsLandscape());
    EXPECT_FALSE(descriptor.wantsPortrait());
    EXPECT_TRUE(descriptor.autoOrients());
    EXPECT_TRUE(descriptor.hasDefaultOrientation());
    EXPECT_TRUE(descriptor.wantsFullScreen());
    // The content name is relative to the bundle, so "Demo.swf" has to be a file directly inside
    // Demo.app.
    EXPECT_TRUE(fs::is_regular_file(bundle / descriptor.initialWindowContent()));
}

TEST_F(DemoBundle, ApplicationDescriptorNamesTheBundlesMovie) {
    host::NSBundle::setMainBundlePath(bundle.string());
    ios::CTAppDescriptor descriptor;
    // The expected document is built from the values the descriptor reads back, so the property
    // list and application.xml must agree on namespace, identifier and version. The comparison is
    // of the whole text, so a change in layout fails too.
    EXPECT_EQ(fileText(bundle / "META-INF/Hesk/application.xml"),
              bundlewriter::descriptorDocument(descriptor.namespaceURI(), descriptor.appID(),
                                               descriptor.version(), "Demo", "Demo.swf"));
}

TEST_F(DemoBundle, CarriesTheRuntimesUITextsAmongItsRuntimeResources) {
    host::NSBundle::setMainBundlePath(bundle.string());
    const std::optional<std::string> found =
        ios::Hesk_HeskBundle::heskbundle()->pathForResource_ofType("ContentUIText", "xml");
    // Stops the test here when nothing is found, because the lines below dereference the result.
    ASSERT_TRUE(found);
    EXPECT_EQ(fileText(*found), fileText(RUNTIME_UI_TEXT_PATH));
    // The lookup is given only a name and a type; the version folder and the en.lproj language
    // folder are found by the bundle itself.
    EXPECT_EQ(fs::path(*found), bundle / "Versions/1.0/Resources/en.lproj/ContentUIText.xml");
}

}  // namespace
