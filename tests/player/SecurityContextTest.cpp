// The security contexts movies get from the player's table when their first tag is
// checked: one per domain, version and script kind, none for the internal depths, and
// script blocks decoded only under a script-3 context.
#include <gtest/gtest.h>

#include "MovieTestPlayer.h"

using namespace movietest;

namespace {

Bytes movieOf(int version, bool script3) {
    MovieOptions options;
    options.version = version;
    Bytes blocks = script3 ? concat({fileAttributesTag(0x08), tag(72, Bytes(24, 0))}) : Bytes{};
    return movieFile(concat({blocks, shapeTag(1), showFrame(), endTag()}), options);
}

SecurityContext* contextOf(ScriptPlayer& movie, const std::string& url, int version, bool script3) {
    movie.url = url;
    Bytes file = movieOf(version, script3);
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    return movie.securityContext;
}

}  // namespace

TEST(SecurityContexts, MoviesShareAContextByDomainVersionAndScriptKind) {
    RecordingPlayer player;
    ScriptPlayer root(&player), sameDomain(&player), otherPort(&player), otherHost(&player), otherVersion(&player),
        legacy(&player);
    player.rootMovie = &root;
    SecurityContext* rootContext = contextOf(root, "https://Games.Example/a/root.swf?x=1", 13, true);
    ASSERT_NE(rootContext, nullptr);
    EXPECT_EQ(rootContext->url, "https://Games.Example/a/root.swf?x=1");
    EXPECT_EQ(rootContext->swfVersion, 13);
    EXPECT_TRUE(rootContext->script3);
    EXPECT_EQ(rootContext->sandboxType, SecurityContext::kApplication);
    EXPECT_EQ(contextOf(sameDomain, "https://games.example/b.swf", 13, true), rootContext);
    EXPECT_NE(contextOf(otherPort, "https://games.example:443/b.swf", 13, true)->domain, rootContext->domain);
    SecurityContext* hostContext = contextOf(otherHost, "https://other.example/b.swf", 13, true);
    EXPECT_NE(hostContext->domain, rootContext->domain);
    SecurityContext* versionContext = contextOf(otherVersion, "https://games.example/b.swf", 10, true);
    EXPECT_NE(versionContext, rootContext);
    EXPECT_EQ(versionContext->domain, rootContext->domain);
    SecurityContext* legacyContext = contextOf(legacy, "https://games.example/b.swf", 13, false);
    EXPECT_NE(legacyContext, rootContext);
    EXPECT_FALSE(legacyContext->script3);
}

TEST(SecurityContexts, InternalDepthsAndTheLoadersOwnContextModeGetNone) {
    struct Case {
        const char* name;
        int32_t depth;
        int32_t securityMode;
        bool context;
    };
    for (auto [name, depth, mode, context] :
         {Case{"level 0", 0, 0, true}, Case{"level 7", 7, 1, true}, Case{"the global object's depth", 15999, 0, false},
          Case{"the first internal level", 0x7EFFFFFD, 0, false}, Case{"the last internal level", 0x7EFFFFFF, 0, false},
          Case{"the loader's context", 0, 2, false}}) {
        LoadedMovie loaded;
        loaded.movie.depth = depth;
        loaded.movie.securityMode = mode;
        loaded.feed(movieOf(13, true));
        EXPECT_EQ(loaded.movie.securityContext != nullptr, context) << name;
        // Without a script-3 context no block reaches the VM.
        bool handed = std::count(loaded.vm.calls.begin(), loaded.vm.calls.end(), "block 0 run") == 1;
        EXPECT_EQ(handed, context) << name;
    }
}

TEST(SecurityContexts, AContextSetByTheMoviesCreatorIsKept) {
    LoadedMovie loaded;
    SecurityContext preset;
    preset.script3 = true;
    preset.url = "app:/game.swf";
    loaded.movie.securityContext = &preset;
    loaded.movie.presetContext = true;
    loaded.feed(movieOf(13, true));
    EXPECT_EQ(loaded.movie.securityContext, &preset);
}
