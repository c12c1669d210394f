#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/base/ThreadTestSupport.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

struct Subtree {
    int levels = 0;       // of objects below the root
    int64_t objects = 0;  // below the root
};

// Walked without recursion: the trees these tests build may be deep.
Subtree subtreeBelow(const SObject* root) {
    Subtree size;
    std::vector<std::pair<const SObject*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [object, level] = pending.back();
        pending.pop_back();
        size.levels = std::max(size.levels, level);
        for (const SObject* child = object->firstChild; child; child = child->nextSibling) {
            ++size.objects;
            pending.emplace_back(child, level + 1);
        }
    }
    return size;
}

int ancestorsOf(const SObject* object) {
    int count = 0;
    for (const SObject* at = object->parent; at; at = at->parent) ++count;
    return count;
}

// The movie's one frame places the outermost sprite of `nestedSprites` at depth 1.
Bytes nestedMovie(int levels, int copies) {
    return movieFile(concat({nestedSprites(levels, copies), placeTag2(static_cast<uint16_t>(levels + 1), 1),
                             showFrame(), endTag()}));
}

std::vector<std::string> placementLines(Zunder::RecordedLifeEvents& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.rfind("Placement", 0) == 0) lines.push_back(line);
    return lines;
}

// The stage root and the movie's display object.
constexpr int32_t kRootObjects = 2;

}  // namespace

TEST(PlacementLimits, NestedSpritesWithinTheLimitsArePlacedWhole) {
    struct Case {
        int levels, copies;
        int64_t objects;
    };
    const Case cases[] = {{3, 1, 4}, {10, 1, 11}, {4, 3, 1 + 3 + 9 + 27 + 81}, {7, 2, 255}};
    for (const Case& c : cases) {
        Zunder::RecordedLifeEvents log;
        LoadedMovie loaded;
        loaded.feed(nestedMovie(c.levels, c.copies));
        loaded.advance(3);
        const Subtree placed = subtreeBelow(loaded.movie.rootObject);
        EXPECT_EQ(placed.levels, c.levels + 1) << c.levels << "x" << c.copies;
        EXPECT_EQ(placed.objects, c.objects) << c.levels << "x" << c.copies;
        EXPECT_EQ(loaded.player.liveDisplayObjects, c.objects + kRootObjects) << c.levels << "x" << c.copies;
        EXPECT_FALSE(loaded.player.resourceLimitHit) << c.levels << "x" << c.copies;
        EXPECT_TRUE(placementLines(log).empty()) << c.levels << "x" << c.copies;
    }
}

// 16,000 sprites, each placing the one before: placed one level inside the other they
// would recurse through the native stack past its end. The placement that would nest
// past the limit halts the player instead; the levels above it stay, and the movie
// plays no further.
TEST(PlacementLimits, ADeepChainOfSpritesHaltsAtTheNestingLimit) {
    const Bytes file = nestedMovie(16000, 1);
    ASSERT_GT(file.size(), 250000u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool halted = false;
            {
                LoadedMovie loaded;
                loaded.feed(file);
                halted = loaded.player.resourceLimitHit;
            }
            std::exit(halted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "the chain is played in a process of its own first, so that an overflow fails only this test";
    if (HasFailure()) return;

    Zunder::RecordedLifeEvents log;
    LoadedMovie loaded;
    loaded.feed(file);
    EXPECT_TRUE(loaded.player.resourceLimitHit);
    const SObject* deepest = loaded.movie.rootObject;
    while (deepest->firstChild) deepest = deepest->firstChild;
    EXPECT_EQ(ancestorsOf(deepest), CorePlayer::kMaxPlacementNesting);
    EXPECT_EQ(subtreeBelow(loaded.movie.rootObject).levels, CorePlayer::kMaxPlacementNesting - 1);
    const std::vector<std::string> lines = placementLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Placement halted: an object of character 15746 would have 257 ancestors, past the "
              "limit of 256\n");
    loaded.advance(3);
    EXPECT_EQ(subtreeBelow(loaded.movie.rootObject).levels, CorePlayer::kMaxPlacementNesting - 1);
    EXPECT_EQ(placementLines(log).size(), 1u) << "a halted movie places nothing more";
}

// A few hundred bytes of sprites asking for 4^12 objects: the placement past the
// player's budget halts it, with the budget's objects live.
TEST(PlacementLimits, AFanOutOfSpritesHaltsAtTheDisplayObjectBudget) {
    for (int32_t budget : {1000, 4321}) {
        Zunder::RecordedLifeEvents log;
        LoadedMovie loaded;
        loaded.player.displayObjectBudget = budget;
        const Bytes file = nestedMovie(12, 4);
        ASSERT_LT(file.size(), 600u);
        loaded.feed(file);
        EXPECT_TRUE(loaded.player.resourceLimitHit) << budget;
        EXPECT_EQ(loaded.player.liveDisplayObjects, budget) << budget;
        EXPECT_EQ(subtreeBelow(loaded.movie.rootObject).objects, budget - kRootObjects) << budget;
        const std::vector<std::string> lines = placementLines(log);
        ASSERT_EQ(lines.size(), 1u) << budget;
        EXPECT_EQ(lines[0], "Placement halted: " + std::to_string(budget) +
                                " display objects live, the player's budget\n")
            << budget;
        loaded.advance(2);
        EXPECT_EQ(placementLines(log).size(), 1u) << budget;
    }
}

// The budget counts the objects alive, not those ever made: a movie that places 121
// objects and removes them again, frame after frame, plays on under a budget of 130.
TEST(PlacementLimits, RemovedObjectsLeaveTheBudget) {
    Zunder::RecordedLifeEvents log;
    LoadedMovie loaded;
    loaded.player.displayObjectBudget = 130;
    MovieOptions options;
    options.frameCount = 2;
    loaded.feed(movieFile(
        concat({nestedSprites(4, 3), placeTag2(5, 1), showFrame(), removeTag2(1), showFrame(), endTag()}),
        options));
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(loaded.player.liveDisplayObjects,
                  loaded.movie.currentFrame == 0 ? 121 + kRootObjects : kRootObjects)
            << frame;
        loaded.advance(1);
    }
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    EXPECT_TRUE(placementLines(log).empty());
}

// A movie places 300 sprites, each holding one shape, side by side under its root; the
// test hangs each into the one before through the script child operation. A sprite has
// k + 1 ancestors as the k-th link of the chain and its shape one more, so the 255th
// link, whose shape would have 257, is refused: nothing moves, the player halts and
// writes the placement's line. A short chain whose top would fit below its new parent
// is refused the same way for the links it carries below it.
TEST(PlacementLimits, AChainBuiltByAddChildAtStopsAtTheNestingLimit) {
    Bytes frame = nestedSprites(1, 1);
    for (uint16_t depth = 1; depth <= 300; ++depth) {
        const Bytes place = placeTag2(2, depth);
        frame.insert(frame.end(), place.begin(), place.end());
    }
    Zunder::RecordedLifeEvents log;
    LoadedMovie loaded;
    loaded.feed(movieFile(concat({frame, showFrame(), endTag()})));
    std::vector<SObject*> sprites;
    for (SObject* child = loaded.movie.rootObject->firstChild; child; child = child->nextSibling)
        sprites.push_back(child);
    ASSERT_EQ(sprites.size(), 300u);
    ASSERT_FALSE(loaded.player.resourceLimitHit);

    for (size_t k = 1; k < 254; ++k) loaded.player.addChildAt(sprites[k], sprites[k - 1], 0, false);
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    EXPECT_TRUE(placementLines(log).empty());
    EXPECT_EQ(ancestorsOf(sprites[253]->firstChild), CorePlayer::kMaxPlacementNesting);

    SObject* const formerParent = sprites[254]->parent;
    loaded.player.addChildAt(sprites[254], sprites[253], 0, false);
    EXPECT_TRUE(loaded.player.resourceLimitHit);
    EXPECT_EQ(sprites[254]->parent, formerParent) << "a refused add moves nothing";
    EXPECT_EQ(subtreeBelow(loaded.movie.rootObject).levels, CorePlayer::kMaxPlacementNesting - 1);
    std::vector<std::string> lines = placementLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Placement halted: an added object would have 257 ancestors, past the limit of 256\n");

    // The top of a short chain fits below a shallow parent, but its subtree does not.
    for (size_t k = 256; k < 260; ++k) loaded.player.addChildAt(sprites[k], sprites[k - 1], 0, false);
    loaded.player.addChildAt(sprites[255], sprites[252], 0, false);
    EXPECT_EQ(sprites[255]->parent, formerParent);
    EXPECT_EQ(placementLines(log).size(), 2u);
}
