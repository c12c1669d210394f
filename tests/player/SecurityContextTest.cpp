// The security contexts movies get from the player's table when their first tag is
// checked: one per URL, none for the internal depths, and
// script blocks decoded only under a script-3 context; media never taking over the
// running context.
#include <gtest/gtest.h>

#include <string>

#include "player/core/RunningSecurityContextScope.h"
#include "tests/player/MovieTestPlayer.h"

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

// Movies of one URL share a context and movies of one host a domain; an older version
// of the URL finds the context as it is, the other script kind gets none.
TEST(SecurityContexts, MoviesOfOneUrlShareAContext) {
    RecordingPlayer player;
    ScriptPlayer &root = *ScriptPlayer::create(&player), &sameDomain = *ScriptPlayer::create(&player),
                 &otherPort = *ScriptPlayer::create(&player), &otherHost = *ScriptPlayer::create(&player),
                 &olderVersion = *ScriptPlayer::create(&player), &legacy = *ScriptPlayer::create(&player),
                 &again = *ScriptPlayer::create(&player);
    player.rootMovie = &root;
    SecurityContext* rootContext = contextOf(root, "https://Games.Example/a/root.swf?x=1", 13, true);
    ASSERT_NE(rootContext, nullptr);
    EXPECT_EQ(rootContext->url, "https://Games.Example/a/root.swf?x=1");
    EXPECT_EQ(rootContext->swfVersion, 13);
    EXPECT_TRUE(rootContext->script3);
    EXPECT_EQ(rootContext->sandboxType, SecurityContext::kRemote);
    SecurityContext* hostContext = contextOf(sameDomain, "https://games.example/b.swf", 13, true);
    ASSERT_NE(hostContext, nullptr);
    EXPECT_NE(hostContext, rootContext);
    EXPECT_EQ(hostContext->domain, rootContext->domain);
    EXPECT_EQ(hostContext->exactDomain, rootContext->exactDomain);
    EXPECT_EQ(contextOf(again, "https://Games.Example/a/root.swf?x=1", 13, true), rootContext);
    EXPECT_NE(contextOf(otherPort, "https://games.example:443/b.swf", 13, true)->domain, rootContext->domain);
    EXPECT_NE(contextOf(otherHost, "https://other.example/b.swf", 13, true)->domain, rootContext->domain);
    EXPECT_EQ(contextOf(olderVersion, "https://games.example/b.swf", 10, true), hostContext);
    EXPECT_EQ(hostContext->swfVersion, 13);
    EXPECT_EQ(contextOf(legacy, "https://games.example/b.swf", 13, false), nullptr);
}

TEST(SecurityContexts, InternalDepthsAndTheLoadersOwnContextModeGetNone) {
    struct Case {
        const char* name;
        int32_t depth;
        int32_t securityMode;
        bool context;
    };
    for (auto [name, depth, mode, context] :
         {Case{"level 0", 0, 0, true}, Case{"level 7", 7, 1, true},
          Case{"the global object's depth", 15999, 0, false},
          Case{"the first internal level", 0x7EFFFFFD, 0, false},
          Case{"the last internal level", 0x7EFFFFFF, 0, false}, Case{"the loader's context", 0, 2, false}}) {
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

// A legacy action block is queued with its timeline's movie's context: movies of two
// domains keep theirs apart, and a movie that has none (at the global object's depth)
// queues nothing.
TEST(SecurityContexts, QueuedActionsRunWithTheContextOfTheirTimelinesMovie) {
    RecordingPlayer player;
    ScriptPlayer &first = *ScriptPlayer::create(&player), &second = *ScriptPlayer::create(&player),
                 &global = *ScriptPlayer::create(&player);
    player.rootMovie = &first;
    global.depth = 15999;
    contextOf(first, "https://games.example/first.swf", 8, false);
    contextOf(second, "https://other.example/second.swf", 8, false);
    contextOf(global, "https://games.example/global.swf", 8, false);
    ASSERT_NE(first.securityContext, nullptr);
    ASSERT_NE(second.securityContext, nullptr);
    EXPECT_NE(first.securityContext->domain, second.securityContext->domain);
    for (ScriptPlayer* movie : {&first, &second, &global}) player.CorePlayer::queueActions(movie, 0, 1, 0);
    std::vector<std::pair<ScriptPlayer*, SecurityContext*>> queued;
    for (ActionRecord* record = player.frameActionList->head; record; record = record->next)
        queued.emplace_back(record->target->movie, record->securityContext);
    // Each movie's load event came first, then the blocks queued here.
    const std::pair<ScriptPlayer*, SecurityContext*> firstQueued{&first, first.securityContext};
    const std::pair<ScriptPlayer*, SecurityContext*> secondQueued{&second, second.securityContext};
    EXPECT_EQ(queued, (std::vector{firstQueued, secondQueued, firstQueued, secondQueued}));
}

// Exact-settings code takes the running code's context instead of its own only when
// that belongs to SWF 7 or later content of the same security domain.
TEST(SecurityContexts, ExactSettingsCodeTakesTheRunningContextOfItsOwnDomain) {
    struct Case {
        const char* name;
        const char* runningUrl;
        int runningVersion;
        bool ruleOff;
        bool takesRunning;
    };
    for (auto [name, runningUrl, runningVersion, ruleOff, takesRunning] :
         {Case{"same domain, SWF 7", "https://games.example/other.swf", 7, false, true},
          Case{"same domain, SWF 6", "https://games.example/other.swf", 6, false, false},
          Case{"other domain", "https://other.example/other.swf", 9, false, false},
          Case{"rule turned off", "https://games.example/other.swf", 7, true, false}}) {
        LoadedMovie loaded;
        SecurityContext* own = contextOf(loaded.movie, "https://games.example/movie.swf", 8, false);
        ASSERT_NE(own, nullptr) << name;
        own->exactSettings = 1;
        SecurityContext* running =
            loaded.player.securityContexts.getContext(runningUrl, runningVersion, false, 1);
        loaded.player.runningSecurityContext = running;
        loaded.player.exactSettingsRuleOff = ruleOff;
        loaded.player.CorePlayer::queueActions(&loaded.movie, 0, 1, 0);
        ActionRecord* record = loaded.player.frameActionList->tail;
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->securityContext, takesRunning ? running : own) << name;
    }
}

// Media never replaces a running context: code run for an image or a sound of another
// domain keeps the rights of the content it runs in. With no content running, the media
// runs as itself. A null context changes nothing (code of unknown content never gains
// the player's own rights); only a scope that asks for it runs as the player's own.
TEST(SecurityContexts, MediaNeverReplacesTheRunningContext) {
    RecordingPlayer player;
    SecurityContext* content = player.securityContexts.getContext("https://games.example/m.swf", 10, true, 1);
    SecurityContext* media = player.securityContexts.getMediaContext("https://media.example/i.png", 10);
    ASSERT_TRUE(media->needsPolicyCheck);
    {
        RunningSecurityContextScope asMedia(&player, media);
        EXPECT_EQ(player.runningSecurityContext, media);
    }
    {
        RunningSecurityContextScope asContent(&player, content);
        {
            RunningSecurityContextScope asMedia(&player, media);
            EXPECT_EQ(player.runningSecurityContext, content);
            {
                RunningSecurityContextScope asUnknown(&player, nullptr);
                EXPECT_EQ(player.runningSecurityContext, content);
            }
            RunningSecurityContextScope asPlayer(&player, nullptr, RunningSecurityContextScope::kAsPlayer);
            EXPECT_EQ(player.runningSecurityContext, nullptr);
        }
        EXPECT_EQ(player.runningSecurityContext, content);
    }
    EXPECT_EQ(player.runningSecurityContext, nullptr);
}

// A clone entered while content of its own domain runs keeps that content running from
// version 7 of the running content on, unless the player asks to keep clones; any other
// context takes over.
TEST(SecurityContexts, AClonedContextOfTheRunningDomainKeepsTheRunningContent) {
    struct Case {
        const char* name;
        int runningVersion;
        bool otherDomain;
        bool clone;
        bool keepCloneContext;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"a clone of the same domain", 10, false, true, false, true},
        {"kept when asked", 10, false, true, true, false},
        {"running content of version 6", 6, false, true, false, false},
        {"a clone of another domain", 10, true, true, false, false},
        {"no clone", 10, false, false, false, false},
    };
    for (const Case& c : cases) {
        RecordingPlayer player;
        player.keepCloneContext = c.keepCloneContext;
        const std::string version = std::to_string(c.runningVersion);
        SecurityContext* running = player.securityContexts.getContext(
            "http://games.example/v" + version + ".swf", c.runningVersion, c.runningVersion >= 9, 1);
        SecurityContext* source = player.securityContexts.getContext(
            c.otherDomain ? "http://other.example/lib.swf" : "http://games.example/lib" + version + ".swf",
            c.runningVersion, c.runningVersion >= 9, 1);
        ASSERT_NE(running, nullptr) << c.name;
        ASSERT_NE(source, nullptr) << c.name;
        SecurityContext* entering = c.clone ? player.securityContexts.cloneContext(*source) : source;
        RunningSecurityContextScope asRunning(&player, running);
        {
            RunningSecurityContextScope asEntering(&player, entering);
            EXPECT_EQ(player.runningSecurityContext, c.keepsRunning ? running : entering) << c.name;
        }
        EXPECT_EQ(player.runningSecurityContext, running) << c.name;
    }
}

// A context knows the movie that made or claimed it through a counted handle; a movie
// whose flags ask for an unshared domain gets domains no later content finds.
TEST(SecurityContexts, AContextHoldsItsMoviesHandleAndAnUnsharedMovieSharesNoDomain) {
    RecordingPlayer player;
    ScriptPlayer &first = *ScriptPlayer::create(&player), &second = *ScriptPlayer::create(&player),
                 &claimer = *ScriptPlayer::create(&player), &apart = *ScriptPlayer::create(&player),
                 &after = *ScriptPlayer::create(&player);
    SecurityContext* context = contextOf(first, "https://games.example/a.swf", 13, true);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getScriptPlayer(), &first);
    EXPECT_EQ(first.getHandle()->refCount, 2) << "the movie's own and the context's";
    EXPECT_EQ(contextOf(second, "https://games.example/a.swf", 13, true), context);
    EXPECT_EQ(context->getScriptPlayer(), &first) << "a movie that finds a context leaves it as it is";

    SecurityContext* page = player.securityContexts.getHostPageContext("https://games.example/page.swf");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getScriptPlayer(), nullptr);
    EXPECT_EQ(contextOf(claimer, "https://games.example/page.swf", 13, true), page);
    EXPECT_EQ(page->getScriptPlayer(), &claimer) << "the claiming movie is the placeholder's";

    apart.movieFlags |= ScriptPlayer::kUnsharedSecurityDomain;
    SecurityContext* unshared = contextOf(apart, "https://games.example/apart.swf", 13, true);
    ASSERT_NE(unshared, nullptr);
    EXPECT_NE(unshared->exactDomain, context->exactDomain);
    SecurityContext* later = contextOf(after, "https://games.example/after.swf", 13, true);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->exactDomain, context->exactDomain) << "later content shares the listed domain";
    EXPECT_NE(later->exactDomain, unshared->exactDomain) << "never the unshared one";
}
