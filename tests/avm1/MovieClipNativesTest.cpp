// The movie-clip natives that place clips: attaching, duplicating, removing and
// swapping at the depth edges, init objects and the depth queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "tests/avm1/MovieClipNativesFixture.h"

namespace avm1 {

namespace {
using ClipIndex = MovieClipMethod;
using coreplayer::SObject;
}  // namespace

// A script function's native gets the clip it is called on as `this`.
TEST_F(MovieClipNativesTest, ANativeCalledOnAClipGetsTheClip) {
    load(nestedClips(7));
    ScriptAtom function = ScriptAtom::undefined();
    player->createNativeFunction(900, ClipIndex::kGetDepth, false, function);
    ASSERT_NE(objectOf(function), nullptr);
    player->callFunction(clipValue(outer()), movie, ScriptAtom::undefined(), 0, objectOf(function));
    EXPECT_EQ(textOf(player->scriptStack().pop()), "-16383");
}

TEST_F(MovieClipNativesTest, AttachPlacesExportedSymbolsWithinTheDepthRules) {
    struct Case {
        int version;
        std::vector<const char*> args;
        std::string result;  // the new clip's name, or "none"
        std::string placed;  // "made@internal depth" when placed
    } cases[] = {
        {7, {"'sym", "'made", "5"}, "made", "made@16389"},
        {7, {"'sym", "'made", "-16384"}, "made", "made@0"},
        {7, {"'sym", "'made", "-16385"}, "none", ""},         // below every script depth
        {5, {"'sym", "'made", "-16385"}, "none", "made@-1"},  // SWF 5 script places, gets nothing
        {7, {"'sym", "'made", "2130690044"}, "made", "made@2130706428"},
        {7, {"'sym", "'made", "2130690045"}, "none", ""},  // the reserved depths
        {7, {"'missing", "'made", "5"}, "none", ""},
        {7, {"'sym", "'made"}, "none", ""},  // too few arguments
    };
    for (const Case& c : cases) {
        restart();
        load(nestedClips(7));
        exportSprite();
        runCode(c.version);
        ScriptAtom result = call(root(), ClipIndex::kAttachMovie, values(c.args));
        const std::string label = std::to_string(c.version) + " " + c.args.back();
        EXPECT_EQ(nameOfClip(result), c.result) << label;
        SObject* made = child(root(), "made");
        EXPECT_EQ(made ? "made@" + std::to_string(made->depth) : "", c.placed) << label;
    }
}

TEST_F(MovieClipNativesTest, AttachReplacesWhatIsAtTheDepth) {
    load(nestedClips(7));
    exportSprite();
    call(root(), ClipIndex::kAttachMovie, values({"'sym", "'first", "3"}));
    call(root(), ClipIndex::kAttachMovie, values({"'sym", "'second", "3"}));
    EXPECT_EQ(child(root(), "first"), nullptr);
    ASSERT_NE(child(root(), "second"), nullptr);
    EXPECT_EQ(child(child(root(), "second"), "inner")->depth, 1);  // the symbol's own frame ran
}

TEST_F(MovieClipNativesTest, DuplicateCopiesAtTheNewDepthAndRefusesTheEdges) {
    struct Case {
        std::vector<const char*> args;
        std::string result;
        int32_t depth;  // of the copy, when one is made
    } cases[] = {
        {{"'copy", "10"}, "copy", 10 + kScriptDepthOffset},
        {{"'copy"}, "copy", kScriptDepthOffset},  // depth 0 when absent
        {{"'copy", "2130690044"}, "copy", 2130706428},
        {{"'copy", "2130690045"}, "none", 0},
        {{"'copy", "-16385"}, "none", 0},  // a negative internal depth
        {{"'copy", "-16384"}, "copy", 0},
    };
    for (const Case& c : cases) {
        restart();
        load(nestedClips(7));
        outer()->matrix.tx = 400;
        ScriptAtom result = call(outer(), ClipIndex::kDuplicateMovieClip, values(c.args));
        EXPECT_EQ(nameOfClip(result), c.result) << c.args.back();
        if (c.result == "none") continue;
        SObject* copy = child(root(), "copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->depth, c.depth);
        EXPECT_EQ(copy->matrix.tx, 400);
        EXPECT_EQ(copy->character, outer()->character);
        EXPECT_NE(child(copy, "inner"), nullptr);
    }
    restart();
    load(nestedClips(7));
    EXPECT_TRUE(call(root(), ClipIndex::kDuplicateMovieClip, values({"'copy", "3"}))
                    .isUndefined());  // a main timeline
    runCode(5);
    EXPECT_TRUE(call(outer(), ClipIndex::kDuplicateMovieClip, values({"'copy", "3"})).isUndefined());
    EXPECT_NE(child(root(), "copy"), nullptr);  // copied; SWF 5 code gets no value
}

TEST_F(MovieClipNativesTest, InitObjectsGiveNewClipsTheirPropertiesAndMembers) {
    load(nestedClips(7));
    exportSprite();
    ScriptObject* init = player->createObject(0);
    init->setMember(name("_x"), number(10), 0);
    init->setMember(name("score"), number(5), 0);
    callWith(root(), ClipIndex::kAttachMovie, {text("sym"), text("made"), number(1), object(init)});
    SObject* made = child(root(), "made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->matrix.tx, 200);
    ScriptMember* score = scriptOf(made)->findOwnMemberByName("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(textOf(score->value.get()), "5");
    EXPECT_EQ(scriptOf(made)->findOwnMemberByName("_x"), nullptr);

    // A copy keeps the matrix but neither the ratio nor the blend mode of its source.
    made->setBlendMode(3);
    init->setMember(name("score"), number(6), 0);
    callWith(made, ClipIndex::kDuplicateMovieClip, {text("twin"), number(2), object(init)});
    SObject* twin = child(root(), "twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->aux().blendMode, 1);
    EXPECT_EQ(twin->matrix.tx, 200);
    EXPECT_EQ(textOf(scriptOf(twin)->findOwnMemberByName("score")->value.get()), "6");
    EXPECT_EQ(textOf(scriptOf(made)->findOwnMemberByName("score")->value.get()), "5");
}

TEST_F(MovieClipNativesTest, RemoveTakesScriptDepthsOnlyUpToTheVersionsLimit) {
    struct Case {
        int version;
        int32_t external;
        bool removed;
    } cases[] = {
        {8, 0, true},
        {8, 1048575, true},
        {8, 1048576, false},
        {9, 1048576, true},
        {9, 2130706415 - kScriptDepthOffset, true},
        {9, 2130706416 - kScriptDepthOffset, false},
        {8, -1, false},
    };
    for (const Case& c : cases) {
        restart();
        load(nestedClips(c.version));
        exportSprite();
        runCode(7);
        call(root(), ClipIndex::kAttachMovie, values({"'sym", "'made", "0"}));
        SObject* made = child(root(), "made");
        ASSERT_NE(made, nullptr);
        // Moved to the depth under test as a swap to a free depth would.
        player->swapDepths(root(), made->depth, root(), int32_t(uint32_t(c.external) + kScriptDepthOffset));
        runCode(c.version);
        call(made, ClipIndex::kRemoveMovieClip);
        EXPECT_EQ(child(root(), "made") == nullptr, c.removed) << c.version << " " << c.external;
    }
    restart();
    load(nestedClips(9));
    call(outer(), ClipIndex::kRemoveMovieClip);  // placed by the timeline
    EXPECT_NE(outer(), nullptr);
}

TEST_F(MovieClipNativesTest, SwapDepthsWithASiblingOrADepthOfTheSameParent) {
    load(nestedClips(7));
    call(outer(), ClipIndex::kSwapDepths, values({"'Other"}));
    EXPECT_EQ(outer()->depth, 2);
    EXPECT_EQ(child(root(), "Other")->depth, 1);
    call(outer(), ClipIndex::kSwapDepths, values({"'Other/inner"}));  // another parent: nothing
    EXPECT_EQ(outer()->depth, 2);
    call(outer(), ClipIndex::kSwapDepths, values({"7"}));  // a free depth: moved there
    EXPECT_EQ(outer()->depth, 7 + kScriptDepthOffset);
    call(outer(), ClipIndex::kSwapDepths, values({"-16382"}));  // internal 2: Other's depth... now free
    EXPECT_EQ(outer()->depth, 2);
}

TEST_F(MovieClipNativesTest, DepthQueriesIgnoreTheReservedDepths) {
    load(nestedClips(7));
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetNextHighestDepth)), "0");  // children all below depth 0
    exportSprite();
    call(root(), ClipIndex::kAttachMovie, values({"'sym", "'five", "5"}));
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetNextHighestDepth)), "6");
    player->swapDepths(root(), 2, root(), 2130706429);  // Other into the reserved range
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetNextHighestDepth)), "6");
    EXPECT_EQ(nameOfClip(call(root(), ClipIndex::kGetInstanceAtDepth, values({"-16383"}))), "outer");
    EXPECT_EQ(nameOfClip(call(root(), ClipIndex::kGetInstanceAtDepth, values({"5"}))), "five");
    EXPECT_TRUE(call(root(), ClipIndex::kGetInstanceAtDepth, values({"-16381"})).isUndefined());  // a shape
    EXPECT_TRUE(call(root(), ClipIndex::kGetInstanceAtDepth, values({"2130690045"})).isUndefined());
    EXPECT_EQ(textOf(call(inner(), ClipIndex::kGetDepth)), "-16383");
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetSwfVersion)), "7");
}

}  // namespace avm1
