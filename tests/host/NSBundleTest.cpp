#include <gtest/gtest.h>

#include <filesystem>

#include "host/foundation/NSBundle.h"
#include "tools/bundle/ApplicationContainer.h"

using bundlewriter::ApplicationContainer;
using bundlewriter::ContainerDescription;
using host::NSBundle;
using host::PropertyListValue;

namespace {

ApplicationContainer containerNamed(const std::string& name) {
    ContainerDescription description;
    description.name = name;
    description.info = {{"CFBundleIdentifier", std::string("test.glimmerhop.Putter")},
                        {"CTMaxSWFMajorVersion", int64_t{41}},
                        {"UIStatusBarHidden", false},
                        {"Extensions", std::vector<std::string>{"test.extension.one"}}};
    description.bundleFiles.emplace_back("Putter.swf", std::vector<uint8_t>{'F', 'W', 'S', 39});
    description.bundleFiles.emplace_back("assets/a.txt", std::vector<uint8_t>{'a'});
    description.containerFiles.emplace_back("Documents/outside.txt", std::vector<uint8_t>{'o'});
    return ApplicationContainer::create(description);
}

TEST(NSBundle, AWrittenBundleAnswersItsPathsAndInfoDictionary) {
    auto container = containerNamed("Putter");
    auto bundle = NSBundle::bundleWithPath(container.bundle());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), container.bundle());
    EXPECT_EQ(bundle->resourcePath(), container.bundle());
    EXPECT_EQ(bundle->executablePath(), container.bundle() + "/Putter");
    EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleIdentifier"),
              PropertyListValue("test.glimmerhop.Putter"));
    EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CTMaxSWFMajorVersion"), PropertyListValue(int64_t{41}));
    EXPECT_EQ(*bundle->objectForInfoDictionaryKey("UIStatusBarHidden"), PropertyListValue(false));
    EXPECT_EQ(*bundle->objectForInfoDictionaryKey("Extensions"),
              PropertyListValue(host::PropertyListArray{"test.extension.one"}));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CTAspectRatio"), nullptr);
    EXPECT_EQ(bundle->infoDictionary().entries().size(), 5u);  // with the executable added
}

TEST(NSBundle, ResourcesAreFoundInsideTheBundleOnly) {
    auto container = containerNamed("Putter");
    auto bundle = NSBundle::bundleWithPath(container.bundle());
    ASSERT_TRUE(bundle);
    struct Case {
        std::string name, type;
        bool found;
    };
    const Case cases[] = {
        {"Putter", "swf", true},
        {"Putter.swf", "", true},
        {"assets/a", "txt", true},
        {"Putter", "png", false},
        {"Missing", "swf", false},
        {"../Documents/outside", "txt", false},
        {"assets/../Putter", "swf", false},
        {container.bundle() + "/Putter", "swf", false},
    };
    for (const Case& c : cases) {
        auto path = bundle->pathForResource_ofType(c.name, c.type);
        EXPECT_EQ(path.has_value(), c.found) << c.name << "." << c.type;
        if (path) {
            EXPECT_TRUE(std::filesystem::exists(*path));
        }
    }
}

TEST(NSBundle, ABundleWithoutInfoPlistHasAnEmptyInfoDictionary) {
    auto container = containerNamed("Putter");
    std::filesystem::remove(container.bundle() + "/Info.plist");
    auto bundle = NSBundle::bundleWithPath(container.bundle());
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->infoDictionary().empty());
    EXPECT_EQ(bundle->executablePath(), "");
    EXPECT_FALSE(NSBundle::bundleWithPath(container.root() + "/Missing.app"));
}

TEST(NSBundle, TheMainBundleIsTheOneTheProcessNames) {
    auto container = containerNamed("Putter");
    NSBundle::setMainBundlePath(container.bundle());
    ASSERT_TRUE(NSBundle::mainBundle());
    EXPECT_EQ(NSBundle::mainBundle()->bundlePath(), container.bundle());
    NSBundle::setMainBundlePath("");
    EXPECT_FALSE(NSBundle::mainBundle());
}

}  // namespace
