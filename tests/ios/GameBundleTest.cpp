// The game's container as the build wrote it (game/launch): laid out as an installed
// application whose descriptor asks for an API version above 22 (the start-up's
// "ambient" sound category needs one), and whose movie names the Game Center and Main
// blocks by their records' stubs and binds its root to Main.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "GameCenterExtCode.h"
#include "MainCode.h"
#include "RatingKitCode.h"
#include "host/foundation/NSBundle.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tools/bundle/ApplicationContainer.h"
#include "vm/abc/CompiledBlockRecord.h"

namespace {

namespace fs = std::filesystem;

std::string gameBundleFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameBundle : public ios::testing::ShellDeviceFixture {
protected:
    const fs::path bundle{GAME_BUNDLE_PATH};
};

TEST_F(GameBundle, IsLaidOutAsAnInstalledApplicationAboveApiVersion22) {
    const fs::path root = bundle.parent_path();
    for (const char* folder : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(bundle.filename(), "Glimmerhop.app");
    host::NSBundle::setMainBundlePath(bundle.string());
    ios::CTAppDescriptor descriptor;
    EXPECT_EQ(descriptor.initialWindowContent(), "Glimmerhop.swf");
    EXPECT_TRUE(descriptor.wantsLandscape());
    EXPECT_GT(ios::HeskRuntime::apiVersionForNamespace(descriptor.namespaceURI()), 22);
    EXPECT_EQ(gameBundleFileText(bundle / "META-INF/Hesk/application.xml"),
              bundlewriter::descriptorDocument(descriptor.namespaceURI(), descriptor.appID(),
                                               descriptor.version(), "Glimmerhop", "Glimmerhop.swf"));
}

TEST_F(GameBundle, TheMovieNamesTheGameBlocksAndBindsItsRootToMain) {
    const std::string movie = gameBundleFileText(bundle / "Glimmerhop.swf");
    ASSERT_EQ(movie, gameBundleFileText(GAME_MOVIE_PATH));
    ASSERT_GT(movie.size(), 8u);
    EXPECT_EQ(movie.substr(0, 3), "FWS");
    // The runtime takes the lower of the namespace's and the movie's API versions.
    EXPECT_GT(ios::HeskRuntime::apiVersionForSwfVersion(uint8_t(movie[3])), 22);
    for (const Quenvar::CompiledBlockRecord* record :
         {&abcblock::GameCenterExt::record, &abcblock::RatingKit::record, &abcblock::Main::record}) {
        const std::string stub(reinterpret_cast<const char*>(record->identifier),
                               Quenvar::CompiledBlockRecord::kIdentifierLength);
        EXPECT_NE(movie.find(std::string(4, '\0') + stub), std::string::npos);
    }
    // A symbol-class entry of character 0, the root, for the class Main.
    EXPECT_NE(movie.find(std::string("\0\0Main\0", 7)), std::string::npos);
}

}  // namespace
