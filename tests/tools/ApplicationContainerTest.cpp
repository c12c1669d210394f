/*
 * Checks that an application container exists on disk for as long as its object, and that its
 * Info.plist text keeps the type of each value. The lifetime test works on the real file system,
 * so it removes by hand the container it asked to keep.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/bundle/ApplicationContainer.h"

using bundlewriter::ApplicationContainer;
using bundlewriter::ContainerDescription;

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    // A file that can't be opened reads as an empty string, so a missing file fails the comparison
    // in the test.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ApplicationContainer, AContainerIsRemovedWithItsObjectUnlessKept) {
    ContainerDescription description;
    description.bundleFiles.emplace_back("Main.swf", std::vector<uint8_t>{'F', 'W', 'S'});
    std::string root;
    {
        // The inner scope ends the object's life before the checks below; the path is copied out
        // first.
        auto container = ApplicationContainer::create(description);
        root = container.root();
        EXPECT_EQ(container.bundle(), root + "/TestApp.app");
        EXPECT_EQ(contents(container.bundle() + "/Main.swf"), "FWS");
        EXPECT_TRUE(std::filesystem::is_directory(container.documents()));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    {
        auto container = ApplicationContainer::create(description);
        container.keep();
        root = container.root();
    }
    EXPECT_TRUE(std::filesystem::exists(root));
    // Nothing else deletes a kept container, and leaving it would pile up directories across runs.
    std::filesystem::remove_all(root);
}

TEST(ApplicationContainer, InfoPlistValuesKeepTheirKinds) {
    ContainerDescription description;
    description.name = "Putter";
    // The C++ type of a value picks its element: true becomes <true/>, an int64_t an <integer>, a
    // list of strings an <array>.
    description.info = {{"CTAutoOrients", true},
                        {"CTMaxSWFMajorVersion", int64_t(41)},
                        {"Extensions", std::vector<std::string>{"a&b"}},
                        {"CFBundleExecutable", std::string("Run")}};
    std::string text = bundlewriter::infoPlistText(description);
    EXPECT_NE(text.find("<key>CTAutoOrients</key>\n  <true/>"), std::string::npos);
    EXPECT_NE(text.find("<key>CTMaxSWFMajorVersion</key>\n  <integer>41</integer>"), std::string::npos);
    EXPECT_NE(text.find("<array>\n    <string>a&amp;b</string>\n  </array>"), std::string::npos);
    // A given executable name is not written twice.
    EXPECT_EQ(text.find("CFBundleExecutable"), text.rfind("CFBundleExecutable"));
    // The executable was given, so the name must not be filled in for it.
    EXPECT_EQ(text.find("<string>Putter</string>"), std::string::npos);
}

}  // namespace
