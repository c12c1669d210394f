// The bundle a run plays: a movie given alone gets the least bundle that starts it, named
// from its file, and the shell reads that bundle as any other; a bundle that is missing or
// no folder is named in one line. (A bundle its user cannot read is run as another user by
// the launch tests.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/foundation/NSBundle.h"
#include "ios/run/RunBundle.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"

namespace ios {
namespace {

namespace fs = std::filesystem;

std::string runBundleText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunBundle, AMoviesNameIsItsFileNameWithoutTheExtensionInPlainCharacters) {
    struct Case {
        std::string movie, name;
    };
    for (const Case& test : std::vector<Case>{{"Demo.swf", "Demo"},
                                              {"/some/folder/Putt_2.v1.swf", "Putt_2.v1"},
                                              {"my movie & more.swf", "my-movie---more"},
                                              {"<hole>.swf", "-hole-"},
                                              {"Movie.SWF", "Movie.SWF"},
                                              {".swf", "Movie"}})
        EXPECT_EQ(MovieBundle::nameForMovie(test.movie), test.name) << test.movie;
}

// Read through the shell's own descriptor: the content is the movie, the id and title come
// from its name, the namespace is the runtime's newest and the highest SWF version stays
// the default one.
TEST(RunBundle, AMoviesBundleHoldsTheMovieAndTheLeastDescriptorThatStartsIt) {
    std::string folder;
    {
        MovieBundle bundle(DEMO_MOVIE_PATH);
        folder = fs::path(bundle.path()).parent_path().string();
        EXPECT_EQ(fs::path(bundle.path()).filename(), "Demo.app");
        EXPECT_EQ(runBundleText(fs::path(bundle.path()) / "Demo.swf"), runBundleText(DEMO_MOVIE_PATH));
        EXPECT_EQ(bundleUnreadableReason(bundle.path()), "");

        host::NSBundle::setMainBundlePath(bundle.path());
        CTAppDescriptor descriptor;
        EXPECT_EQ(descriptor.initialWindowContent(), "Demo.swf");
        EXPECT_EQ(descriptor.appID(), "glimmerhop.movie.Demo");
        EXPECT_EQ(descriptor.initialWindowTitle(), "Demo");
        EXPECT_EQ(descriptor.version(), "1.0");
        EXPECT_TRUE(descriptor.wantsLandscape());
        EXPECT_EQ(descriptor.maxSWFMajorVersion(), CTAppDescriptor::defaultDescriptor().maxSWFMajorVersion());
        EXPECT_EQ(HeskRuntime::apiVersionForNamespace(descriptor.namespaceURI()),
                  HeskRuntime::kNamespaceApiVersions.back().apiVersion);
        host::NSBundle::setMainBundlePath("");

        const std::string document =
            runBundleText(fs::path(bundle.path()) / "META-INF" / "Hesk" / "application.xml");
        EXPECT_NE(document.find("<id>glimmerhop.movie.Demo</id>"), std::string::npos) << document;
        EXPECT_NE(document.find("<content>Demo.swf</content>"), std::string::npos) << document;
        EXPECT_NE(document.find("xmlns=\"" + descriptor.namespaceURI() + "\""), std::string::npos)
            << document;
    }
    EXPECT_FALSE(fs::exists(folder)) << "the movie's bundle goes with its object";
}

TEST(RunBundle, AMissingMovieOrBundleIsNamedInOneLine) {
    const fs::path missing = fs::temp_directory_path() / "run-bundle-test-none";
    fs::remove_all(missing);
    try {
        MovieBundle bundle((missing / "Gone.swf").string());
        ADD_FAILURE() << "a bundle was made for a missing movie";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "there is no movie at " + (missing / "Gone.swf").string());
    }
    EXPECT_EQ(bundleUnreadableReason(missing.string()), "there is no bundle at " + missing.string());
    EXPECT_EQ(bundleUnreadableReason(DEMO_MOVIE_PATH),
              std::string(DEMO_MOVIE_PATH) + " is not a bundle's folder");
    EXPECT_EQ(bundleUnreadableReason(DEMO_BUNDLE_PATH), "");
}

TEST(RunBundle, TheFirstPlaceThatHoldsSomethingIsTheBundle) {
    const fs::path missing = fs::temp_directory_path() / "run-bundle-test-none";
    fs::remove_all(missing);
    EXPECT_EQ(firstBundleFound({"", missing.string(), DEMO_BUNDLE_PATH, GAME_BUNDLE_PATH}), DEMO_BUNDLE_PATH);
    EXPECT_EQ(firstBundleFound({missing.string()}), "");
}

}  // namespace
}  // namespace ios
