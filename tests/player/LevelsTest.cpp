// Levels are loaded, replaced and unloaded through the level chain; clips are named by
// target paths from their level or the running code's `_root`; a resource limit stops
// the player once; the effective content version follows the running code; legacy URLs
// that print are recognised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/actions/ActionContext.h"
#include "display/list/PlaceInfo.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/FilterList.h"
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
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0}));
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
        avm1::CodeVersion code;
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

// A frame action queued by a level's timelines (the level's own and a sprite's) keeps
// its code readable however the level goes before the queue runs: replaced by another
// movie, which frees the old movie's bytes while its main timeline stays, or unloaded.
TEST_F(Levels, QueuedActionsOfALevelReadTheirCodeAfterTheLevelIsReplacedOrUnloaded) {
    const uint8_t kStop = 0x07, kPlay = 0x06;
    auto movieWithActions = [](uint8_t action) {
        const Bytes doAction = tag(12, bytes({action, 0x00}));
        const Bytes sprite = tag(39, concat({u16(2), u16(1), doAction, showFrame(), endTag()}));
        return movieFile(concat({sprite, namedPlaceTag(2, 1, "s"), doAction, showFrame(), endTag()}));
    };
    // The first action of every queued record that still has code.
    auto queuedCode = [this] {
        std::vector<int> code;
        for (ActionRecord* record = player.frameActionList->head; record; record = record->next)
            if (record->code) code.push_back(record->code.bytes()[0]);
        return code;
    };
    load(0, movieWithActions(kPlay));
    player.clearActionLists();
    load(1, movieWithActions(kStop));
    ASSERT_EQ(queuedCode(), (std::vector<int>{kStop, kStop}));

    // The sprite's timeline went with the old content (and, once collected, its share
    // of the old bytes); the level's own timeline stays and its record still reads the
    // old movie's code.
    load(1, movieWithActions(kPlay));
    player.heap()->collect(false, true);
    EXPECT_EQ(queuedCode(), (std::vector<int>{kStop, kPlay, kPlay}));

    player.unloadLevel(1);
    EXPECT_EQ(queuedCode(), std::vector<int>{});
}

// Unloading a level whose many sprites each queued a frame action neutralises every
// record of the level in a bounded number of looks per record, not one pass of the
// queues for each departing timeline.
TEST_F(Levels, UnloadingALevelPurgesItsQueuedActionsInOnePass) {
    constexpr int kSprites = 300;
    const Bytes doAction = tag(12, bytes({0x07, 0x00}));
    Bytes tags = tag(39, concat({u16(2), u16(1), doAction, showFrame(), endTag()}));
    for (int i = 0; i < kSprites; ++i) tags = concat({tags, placeTag2(2, uint16_t(i + 1))});
    load(0, unnamedSprites());
    player.clearActionLists();
    load(1, movieFile(concat({tags, doAction, showFrame(), endTag()})));
    const int32_t queued = player.frameActionList->count();
    ASSERT_GE(queued, kSprites + 1);
    auto visits = [this] {
        uint64_t total = 0;
        for (ActionList* list :
             {player.initActionList, player.constructList, player.frameActionList, player.priorityActionList})
            total += list->recordsVisitedByPurges;
        return total;
    };
    const uint64_t before = visits();

    player.unloadLevel(1);
    for (ActionRecord* record = player.frameActionList->head; record; record = record->next) {
        EXPECT_EQ(record->target, nullptr);
        EXPECT_FALSE(record->code);
    }
    EXPECT_LE(visits() - before, uint64_t(8 * queued));
}

// The legacy loads: a movie loaded into level 1 makes the level, a second load replaces
// its content and an unload takes it off the chain; a movie loaded into a clip takes the
// clip's place, name and transform without becoming a level, and its clips are named
// from the clip's path.
TEST_F(Levels, LegacyLoadsFillALevelOrTakeAClipsPlace) {
    auto feed = [](ScriptPlayer* movie, const Bytes& file) {
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        movie->seekFrame(0, false);
    };
    load(0, clipsBAndA());
    ScriptPlayer* level1 = player.newLevelPlayer(1);
    ASSERT_NE(level1, nullptr);
    feed(level1, clipsBAndA());
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(player.getTargetPath(clipA(1), '.'), "_level1.b.a");
    EXPECT_EQ(player.newLevelPlayer(1), level1);  // the same level, emptied
    EXPECT_EQ(clipA(1), nullptr);
    feed(level1, unnamedSprites());
    EXPECT_EQ(player.getTargetPath(player.levelRoot(1)->firstChild, '.'), "_level1.instance1");
    player.unloadLevel(1);
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0}));

    SObject* target = clipA(0);
    ASSERT_NE(target, nullptr);
    SObject* parent = target->parent;
    target->matrix.tx = 400;
    ScriptPlayer* loaded = player.replaceClipWithMovie(target);
    ASSERT_NE(loaded, nullptr);
    feed(loaded, clipsBAndA());
    SObject* holder = child(parent, "a");
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder, target);
    EXPECT_EQ(holder, loaded->rootObject.get());
    EXPECT_EQ(holder->timeline, loaded);
    EXPECT_EQ(holder->depth, 1);
    EXPECT_EQ(holder->matrix.tx, 400);
    EXPECT_EQ(levelChain(), (std::vector<int32_t>{0}));
    EXPECT_EQ(player.getTargetPath(holder, '.'), "_level0.b.a");
    EXPECT_EQ(player.getTargetPath(child(child(holder, "b"), "a"), '.'), "_level0.b.a.b.a");
    EXPECT_EQ(player.getTargetPath(child(child(holder, "b"), "a"), '/'), "/b/a/b/a");

    // Emptying the loaded movie takes its clip from the parent, not a level of its depth.
    player.newLevelPlayer(1);
    loaded->clearScript();
    EXPECT_EQ(child(parent, "a"), nullptr);
    EXPECT_NE(player.levelRoot(0), nullptr);
    EXPECT_EQ(player.replaceClipWithMovie(player.displayList.getRoot()), nullptr);  // no parent
}

// A movie loaded into a clip takes the clip's surface requests as a place record of
// the content would bring them: filters from version 9, the opaque background from
// version 11, and content before 11 that brings filters asks for them alone. Each row:
// the content's version, and which requests reach the new movie's clip.
TEST_F(Levels, AMovieLoadedIntoAClipTakesTheClipsSurfaceRequests) {
    using coreplayer::SObjectAuxiliaryData;
    struct Case {
        int version;
        bool cacheAsBitmap;
        bool filters;
        bool background;
    };
    for (auto [version, cacheAsBitmap, filters, background] :
         {Case{8, true, false, false}, {9, false, true, false}, {11, true, true, true}}) {
        load(0, clipsBAndA(version));
        SObject* target = clipA(0);
        ASSERT_NE(target, nullptr) << version;
        SObject* parent = target->parent;
        target->setCacheAsBitmap(true);
        target->setOpaqueBackground(true, 0x123456);
        render::FilterList blur;
        blur.append(new render::BlurFilter);
        target->setFilters(blur);
        ASSERT_NE(player.replaceClipWithMovie(target), nullptr) << version;
        SObject* holder = child(parent, "a");
        ASSERT_NE(holder, nullptr) << version;
        ASSERT_NE(holder, target) << version;
        const SObjectAuxiliaryData& surfaces = holder->aux();
        EXPECT_EQ((surfaces.surfaceBits & SObjectAuxiliaryData::kCacheAsBitmap) != 0, cacheAsBitmap)
            << version;
        EXPECT_EQ((surfaces.surfaceBits & SObjectAuxiliaryData::kOpaqueBackground) != 0, background)
            << version;
        EXPECT_EQ(surfaces.opaqueBackground, background ? 0x123456u : 0u) << version;
        EXPECT_EQ(holder->filterList() ? holder->filterList()->count : 0, filters ? 1 : 0) << version;
    }
}

// A movie loaded into a clip that waits at a negative depth for its unload handlers
// takes the place the clip was removed from: the object now at the clip's level (the
// depth its timeline keeps) is replaced, and the waiting clip stays where it waits.
// With nothing at that depth, the waiting clip itself is replaced.
TEST_F(Levels, AMovieLoadedIntoAClipWaitingToUnloadReplacesWhatIsNowAtItsLevel) {
    const struct {
        const char* name;
        bool waiting;
        bool placedAtLevel;
        const char* replaced;  // the name the loaded movie's clip takes
        int32_t depth;         // and its depth
        bool waitingClipKept;
    } cases[] = {
        {"a clip in its place", false, false, "a", 1, false},
        {"a waiting clip with another object at its level", true, true, "c", 1, true},
        {"a waiting clip with nothing at its level", true, false, "a", ~1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(0, clipsBAndA());
        SObject* b = child(player.levelRoot(0), "b");
        SObject* a = clipA(0);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->depth, 1);
        if (c.waiting) {
            b->firstChild = a->nextSibling.get();
            a->nextSibling = nullptr;
            player.deferRemoval(b, a);
            ASSERT_EQ(a->depth, ~1);
            ASSERT_EQ(a->timeline->depth, 1);
        }
        if (c.placedAtLevel) {
            PlaceInfo info;
            info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasName;
            info.character = player.rootMovie->findCharacter(2);
            info.matrix.setIdentity(&player);
            info.matrix.tx = 260;
            info.depth = 1;
            info.name = "c";
            ASSERT_NE(player.placeObject(b, info), nullptr);
        }
        ScriptPlayer* loaded = player.replaceClipWithMovie(a);
        ASSERT_NE(loaded, nullptr);
        SObject* holder = loaded->rootObject.get();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->parent.get(), b);
        EXPECT_EQ(holder->name, c.replaced);
        EXPECT_EQ(holder->depth, c.depth);
        EXPECT_EQ(b->childAtDepth(~1) == a, c.waitingClipKept);
        if (c.placedAtLevel) {
            EXPECT_EQ(holder->matrix.tx, 260) << "the replaced object's transform";
        }
    }
}

TEST(PrintCommands, ArePrintOrPrintAsBitmapAfterLeadingSpacesInAnyCase) {
    struct Case {
        const char* url;
        bool print;
    };
    for (auto [url, print] : {Case{"  print:frame1", true},
                              {"Print:", true},
                              {"PRINTASBITMAP:#p", true},
                              {"printasbitmap:", true},
                              {"Print", false},
                              {"\tprint:frame1", false},
                              {"http://host/print:", false},
                              {"PrintAs:", false},
                              {"", false}}) {
        EXPECT_EQ(CorePlayer::isPrintCommand(url), print) << url;
    }
    EXPECT_FALSE(CorePlayer::isPrintCommand(nullptr));
}
