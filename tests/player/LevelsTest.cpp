// Levels are loaded, replaced and unloaded through the level chain; clips are named by
// target paths from their level or the running code's `_root`; a resource limit stops
// the player once; the effective content version follows the running code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/actions/ActionContext.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"

using namespace movietest;

namespace {

Bytes namedPlaceTag(uint16_t id, uint16_t depth, const std::string& name) {
    return tag(26, concat({bytes({0x26}), u16(depth), u16(id), identityMatrix(), str(name)}));
}

Bytes emptySprite(uint16_t id) {
    return tag(39, concat({u16(id), u16(1), showFrame(), endTag()}));
}

// Clip "b" on the main timeline holds clip "a".
Bytes clipsBAndA(int version = 8) {
    const Bytes outer = tag(39, concat({u16(3), u16(1), namedPlaceTag(2, 1, "a"), showFrame(), endTag()}));
    MovieOptions options;
    options.version = version;
    return movieFile(concat({emptySprite(2), outer, namedPlaceTag(3, 1, "b"), showFrame(), endTag()}),
                     options);
}

// Two sprites placed without names.
Bytes unnamedSprites() {
    return movieFile(concat({emptySprite(2), placeTag2(2, 1), placeTag2(2, 2), showFrame(), endTag()}));
}

class Levels : public ::testing::Test {
protected:
    // Loads the file into the level and shows its first frame.
    ScriptPlayer* load(int32_t level, const Bytes& file) {
        ScriptPlayer* movie = player.getOrCreateLevel(player.displayList, level, false, false);
        EXPECT_NE(movie, nullptr) << level;
        if (!movie) return nullptr;
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        movie->seekFrame(0, false);
        return movie;
    }
    static SObject* child(SObject* parent, const std::string& name) {
        for (SObject* at = parent ? parent->firstChild.get() : nullptr; at; at = at->nextSibling)
            if (at->name == name) return at;
        return nullptr;
    }
    SObject* clipA(int32_t level) { return child(child(player.levelRoot(level), "b"), "a"); }
    std::vector<int32_t> levelChain() const {
        std::vector<int32_t> levels;
        for (ScriptPlayer* movie = player.rootMovie; movie; movie = movie->nextLevel)
            levels.push_back(movie->depth);
        return levels;
    }
    // Runs `body` as if an action block of the timeline ran.
    template <typename Body>
    void runCodeOf(ScriptThread* timeline, Body body) {
        ActionContext* context = ActionContext::create(&player, 0);
        context->thisTimeline = timeline;
        player.pushActionContext(context);
        body();
        player.popActionContext();
    }

    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
};

}  // namespace

TEST_F(Levels, TargetPathsNameClipsFromTheirLevelOrTheRunningCodesRoot) {
    load(0, clipsBAndA());
    load(2, clipsBAndA());
    enum Code { kNoCode, kCodeOfLevel0, kCodeOfLevel2 };
    struct Case {
        int32_t level;
        bool levelRoot;  // the level's own clip instead of clip a
        char separator;
        Code code;
        std::string path;
    };
    const Case cases[] = {
        {0, false, '.', kNoCode, "_level0.b.a"},
        {0, false, '/', kNoCode, "/b/a"},
        {2, false, '.', kNoCode, "_level2.b.a"},
        {2, false, '/', kNoCode, "_level2/b/a"},
        {0, false, '.', kCodeOfLevel0, "_root.b.a"},
        {0, false, '/', kCodeOfLevel0, "/b/a"},
        {2, false, '.', kCodeOfLevel0, "_level2.b.a"},
        {2, false, '/', kCodeOfLevel0, "_level2/b/a"},
        {2, false, '.', kCodeOfLevel2, "_root.b.a"},
        {2, false, '/', kCodeOfLevel2, "/b/a"},
        {0, false, '.', kCodeOfLevel2, "_level0.b.a"},
        {0, true, '.', kNoCode, "_level0"},
        {0, true, '/', kNoCode, "/"},
        {2, true, '.', kNoCode, "_level2"},
        {2, true, '/', kNoCode, "_level2"},
        {0, true, '.', kCodeOfLevel0, "_root"},
        {0, true, '/', kCodeOfLevel0, "/"},
    };
    for (const Case& c : cases) {
        SObject* clip = c.levelRoot ? player.levelRoot(c.level) : clipA(c.level);
        ASSERT_NE(clip, nullptr) << c.level;
        std::string path = "stale";
        bool nonEmpty = false;
        auto read = [&] { nonEmpty = player.getTargetPath(path, clip, c.separator, false); };
        if (c.code == kNoCode)
            read();
        else
            runCodeOf(player.findLevel(c.code == kCodeOfLevel0 ? 0 : 2), read);
        EXPECT_EQ(path, c.path) << c.level << " " << c.separator << " code " << int(c.code);
        EXPECT_TRUE(nonEmpty);
    }
    std::string path = "stale";
    EXPECT_FALSE(player.getTargetPath(path, nullptr, '.', false));
    EXPECT_EQ(path, "");
}

TEST_F(Levels, UnnamedPlacementsAreNamedInstanceOneTwoAndSoOn) {
    load(0, unnamedSprites());
    SObject* root = player.levelRoot(0);
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    for (SObject* at = root->firstChild; at; at = at->nextSibling) {
        names.push_back(at->name);
        EXPECT_TRUE(at->flags & SObject::kAutoNamed) << at->name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"instance1", "instance2"}));
}

TEST_F(Levels, AMovieLoadsIntoALevelReplacesItAndUnloads) {
    load(0, clipsBAndA());
    ScriptPlayer* level3 = load(3, clipsBAndA());
    ScriptPlayer* level5 = load(5, clipsBAndA());
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0, 5, 3}));  // new levels go right after the root
    ASSERT_NE(clipA(3), nullptr);
    EXPECT_EQ(player.levelRoot(3)->parent, player.displayList.getRoot());
    EXPECT_EQ(player.levelRoot(3)->depth, 3);

    // Replacing: the level's movie is emptied and takes the new file.
    ScriptPlayer* replaced = player.getOrCreateLevel(player.displayList, 3, false, false);
    EXPECT_EQ(replaced, level3);
    EXPECT_FALSE(replaced->hasContent());
    EXPECT_EQ(player.levelRoot(3), nullptr);
    EXPECT_EQ(player.displayList.getRoot()->childAtDepth(3), nullptr);
    load(3, unnamedSprites());
    EXPECT_EQ(clipA(3), nullptr);
    ASSERT_NE(player.levelRoot(3), nullptr);
    EXPECT_EQ(player.levelRoot(3)->firstChild->name, "instance1");
    // With keepContent the level stays as it is.
    EXPECT_EQ(player.getOrCreateLevel(player.displayList, 3, true, false), level3);
    EXPECT_NE(player.levelRoot(3), nullptr);

    player.unloadLevel(5);
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(level5->destroyed);
    EXPECT_EQ(player.displayList.getRoot()->childAtDepth(5), nullptr);
    player.unloadLevel(7);  // no such level
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0, 3}));

    // Level 0 clears the whole player: every other level goes, the root stays empty.
    player.unloadLevel(0);
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0}));
    EXPECT_TRUE(level3->destroyed);
    EXPECT_FALSE(player.rootMovie->hasContent());
    EXPECT_EQ(player.displayList.getRoot()->firstChild, nullptr);
    EXPECT_FALSE(player.resourceLimitHit);
}

TEST_F(Levels, LoadingIntoLevelZeroClearsEverythingFirst) {
    ScriptPlayer* root = load(0, clipsBAndA());
    ScriptPlayer* level4 = load(4, clipsBAndA());
    ScriptPlayer* again = load(0, unnamedSprites());
    EXPECT_EQ(again, root);
    EXPECT_TRUE(level4->destroyed);
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0}));
    ASSERT_NE(player.levelRoot(0), nullptr);
    EXPECT_EQ(player.levelRoot(0)->firstChild->name, "instance1");
    EXPECT_EQ(player.displayList.rootMovie, root);
}

TEST_F(Levels, AnInternalLevelIsMadeOnlyOnRequest) {
    const int32_t internal = CorePlayer::kFirstAppRootDomainLevel;
    EXPECT_EQ(player.getOrCreateLevel(player.displayList, internal, false, false), nullptr);
    EXPECT_EQ(player.getOrCreateLevel(player.displayList, internal + 2, false, false), nullptr);
    EXPECT_EQ(player.rootMovie, nullptr);
    ScriptPlayer* made = player.getOrCreateLevel(player.displayList, internal, false, true);
    ASSERT_NE(made, nullptr);
    // The chain starts at level 0 whatever level was asked for first.
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0, internal}));
    EXPECT_EQ(player.findLevel(internal), made);
}

TEST_F(Levels, AResourceLimitStopsThePlayerOnceWithALifeEventsLine) {
    Zunder::RecordedLifeEvents log;
    load(0, clipsBAndA());
    ScriptPlayer* level2 = load(2, clipsBAndA());
    EXPECT_FALSE(player.checkResourceLimitStop());
    EXPECT_TRUE(player.commands.empty());

    player.signalResourceLimitHit();
    player.resourceStopSuppressed = true;  // interval timers firing
    EXPECT_FALSE(player.checkResourceLimitStop());
    EXPECT_TRUE(player.commands.empty());
    player.resourceStopSuppressed = false;

    EXPECT_TRUE(player.checkResourceLimitStop());
    EXPECT_TRUE(player.checkResourceLimitStop());
    EXPECT_EQ(player.commands, (std::vector<playertest::TestPlayer::Command>{{"FSCommand:quit", ""}}));
    EXPECT_TRUE(player.quitSent);
    EXPECT_TRUE(level2->destroyed);
    EXPECT_EQ(player.displayList.getRoot()->firstChild, nullptr);
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{"Player stopped after a resource limit: quit sent to the platform\n"}));
}

TEST_F(Levels, AResourceLimitDoesNotStopThePlayerWhileAnUncaughtErrorIsReported) {
    struct ReportingCore : RecordingAvmCore {
        using RecordingAvmCore::RecordingAvmCore;
        bool isReportingUncaughtError() const override { return true; }
    };
    player.setAvmCore(new ReportingCore(&player));
    load(0, clipsBAndA());
    EXPECT_FALSE(player.checkResourceLimitStop());
    player.signalResourceLimitHit();
    EXPECT_TRUE(player.checkResourceLimitStop());
    EXPECT_TRUE(player.commands.empty());
    EXPECT_FALSE(player.quitSent);
    EXPECT_NE(clipA(0), nullptr);
    player.setAvmCore(nullptr);
}

TEST_F(Levels, TheEffectiveVersionIsTheRunningCodesThenTheRootMovies) {
    struct Case {
        int rootVersion;  // 0: no root movie; -1: a root movie without its header
        int codeVersion;  // -1: no code runs
        bool closing;
        int effective;
    };
    const Case cases[] = {
        {10, 6, false, 6},
        {10, -1, false, 10},
        {10, 0, false, 10},  // code of no known version
        {6, 9, false, 9},
        {-1, -1, false, ScriptPlayer::kFallbackVersion},
        {0, -1, false, ScriptPlayer::kFallbackVersion},
        {10, 6, true, 0},
        {10, -1, true, 0},
    };
    for (const Case& c : cases) {
        playertest::TestPlayer fresh{clock};
        if (c.rootVersion > 0) {
            MovieOptions options;
            options.version = c.rootVersion;
            const Bytes file = movieFile(concat({showFrame(), endTag()}), options);
            ScriptPlayer* root = fresh.getOrCreateLevel(fresh.displayList, 0, false, false);
            root->onStreamData(file.data(), int32_t(file.size()));
        } else if (c.rootVersion < 0) {
            fresh.getOrCreateLevel(fresh.displayList, 0, false, false);
        }
        avm1::ActionContext code;
        if (c.codeVersion >= 0) {
            code.swfVersion = c.codeVersion;
            fresh.enterCode(&code, true);
        }
        fresh.closing = c.closing;
        EXPECT_EQ(fresh.getEffectiveSwfVersion(), c.effective)
            << c.rootVersion << " " << c.codeVersion << " " << c.closing;
        fresh.enterCode(nullptr, false);
        fresh.closing = false;
    }
}
