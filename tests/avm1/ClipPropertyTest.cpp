// Clip properties by index and by name: the numbers scripts write become twips, 8.8
// multipliers and the matrix, with the rounding, clamping and tolerance of the running
// code's version; member reads answer special names, children and hidden members.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "avm1/core/ScriptMemberFlags.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/SPOINT.h"
#include "player/core/CorePlayer.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;

enum Property {
    kX = 0,
    kY = 1,
    kXScale = 2,
    kYScale = 3,
    kCurrentFrame = 4,
    kTotalFrames = 5,
    kAlpha = 6,
    kVisible = 7,
    kWidth = 8,
    kHeight = 9,
    kRotation = 10,
    kTarget = 11,
    kName = 13,
    kHighQuality = 16,
    kQuality = 19
};

class ClipPropertyTest : public ClipTreeTest {
protected:
    // A property read as text ("undefined" for undefined).
    std::string read(SObject* clip, int index) {
        ScriptAtom value;
        player->getClipPropertyByIndex(clip, index, value);
        return textOf(value);
    }
};

}  // namespace

TEST_F(ClipPropertyTest, NumbersBecomeTwipsMultipliersAndTransformsByVersion) {
    struct Case {
        int version;
        int index;
        double value;
        std::string readBack;
    } cases[] = {
        {7, kX, NAN, "0"},  // by index, NaN and infinities move to 0
        {7, kX, INFINITY, "0"},
        {7, kX, 12.5, "12.5"},
        {7, kY, 12.57, "12.55"},        // twips are whole
        {7, kX, 1e12, "107374182.35"},  // saturated at the largest twip count
        {7, kAlpha, 50, "50"},          // multiplier 128
        {7, kAlpha, 33, "32.8125"},     // 84.48 truncates to 84
        {7, kRotation, 270, "-90"},
        {7, kRotation, -190, "170"},
        {7, kXScale, 100.00001, "100.00001"},
        {4, kXScale, 100.00001, "100"},  // legacy code: below the 17 / 65536 tolerance
        {4, kXScale, 50, "50"},
        {4, kYScale, 200, "200"},
        {4, kRotation, 90, "90"},
        {7, kWidth, -5, "20"},  // negative and NaN sizes are ignored
        {7, kWidth, NAN, "20"},
        {7, kWidth, 40, "40"},
        {7, kVisible, 0, "false"},
        {7, kCurrentFrame, 5, "1"},  // read-only
    };
    for (const Case& c : cases) {
        restart();
        load(nestedClips(7));
        runCode(c.version);
        SObject* clip = child(root(), "shape");
        if (c.index == kCurrentFrame || c.index == kRotation || c.index == kXScale || c.index == kYScale)
            clip = outer();
        player->setClipPropertyByIndex(clip, c.index, c.value);
        EXPECT_EQ(read(clip, c.index), c.readBack)
            << "SWF " << c.version << " index " << c.index << " " << c.value;
    }
    restart();
    load(nestedClips(7));
    player->setClipPropertyByIndex(outer(), kAlpha, 50);
    EXPECT_EQ(outer()->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier, 128);
}

TEST_F(ClipPropertyTest, ScriptValuesIgnoreNaNAndConvertBeforeTheyAreSet) {
    load(nestedClips(7));
    runCode(7);
    player->setClipPropertyByIndex(outer(), kX, 30);
    player->setClipProperty(outer(), kX, number(NAN));
    EXPECT_EQ(read(outer(), kX), "30");
    player->setClipPropertyOfObject(scriptOf(outer()), kX, NAN);
    EXPECT_EQ(read(outer(), kX), "30");
    player->setClipProperty(outer(), kX, text("7.5"));
    EXPECT_EQ(read(outer(), kX), "7.5");

    player->setClipProperty(outer(), kName, text("renamed"));
    EXPECT_EQ(read(child(root(), "renamed"), kName), "renamed");
    EXPECT_EQ(read(child(child(root(), "renamed"), "inner"), kTarget), "/renamed/inner");
    EXPECT_EQ(read(root(), kTarget), "/");
    EXPECT_EQ(read(root(), kTotalFrames), "1");

    player->setClipProperty(root(), kQuality, text("16X16LINEAR"));  // no script object: nothing
    EXPECT_EQ(player->qualityLevel, 2);
    scriptOf(root());
    player->setClipProperty(root(), kQuality, text("16X16LINEAR"));
    EXPECT_EQ(player->qualityLevel, 4);
    EXPECT_TRUE(player->bestQuality);
    EXPECT_TRUE(player->linearQuality);
    EXPECT_EQ(read(root(), kQuality), "16X16");
    player->setClipPropertyByIndex(root(), kHighQuality, 2);
    EXPECT_EQ(read(root(), kHighQuality), "2");
    EXPECT_EQ(read(root(), kQuality), "BEST");

    // Text fields and buttons have no frames to read.
    SObject* field = SObject::create(player.get());
    field->characterType = int32_t(coreplayer::CharacterType::EditText);
    EXPECT_EQ(read(field, kCurrentFrame), "undefined");
    field->destroy();
}

TEST_F(ClipPropertyTest, MemberReadsAnswerSpecialNamesChildrenAndClipProperties) {
    load(nestedClips(7));
    runCode(7);
    ScriptObject* innerObject = scriptOf(inner());
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"_parent", "_level0.outer"}, {"_root", "_level0"}, {"_level0", "_level0"},
        {"_global", "_global"},       {"_x", "0"},          {"_name", "inner"},
    };
    for (const Case& c : cases) {
        ScriptAtom value;
        ASSERT_TRUE(player->getMember(innerObject, name(c.name), value, 0)) << c.name;
        ScriptObject* object = player->atomToObject(value);
        std::string described = object == player->getGlobalObject() ? "_global"
                                : CorePlayer::displayObjectOf(object)
                                    ? player->getTargetPath(CorePlayer::displayObjectOf(object), '.')
                                    : textOf(value);
        EXPECT_EQ(described, c.expected) << c.name;
    }
    ScriptAtom value;
    ASSERT_TRUE(player->getMember(scriptOf(root()), name("outer"), value, 0));
    EXPECT_EQ(player->atomToObject(value), scriptOf(outer()));
    EXPECT_FALSE(player->getMember(scriptOf(root()), name("missing"), value, 0));
    EXPECT_FALSE(player->getMember(scriptOf(root()), name("_level7"), value, 0));  // an empty level fails
    EXPECT_TRUE(value.isUndefined());
    // The top has no parent.
    ASSERT_TRUE(player->getMember(scriptOf(root()), name("_parent"), value, 0));
    EXPECT_TRUE(value.isUndefined());
}

TEST_F(ClipPropertyTest, VersionFlagsHideMembersFromOlderCode) {
    load(nestedClips(7));
    ScriptObject* object = player->createObject(0);
    ASSERT_TRUE(object->setMember(name("late"), ScriptAtom::fromInt(gc, 1), kMemberSwf7AndLater));
    struct Case {
        int version;
        bool found;
    } cases[] = {{5, false}, {6, false}, {7, true}, {8, true}};
    for (const Case& c : cases) {
        runCode(c.version);
        ScriptAtom value;
        EXPECT_EQ(player->getMember(object, name("late"), value, 0), c.found) << c.version;
        // The case-sensitive read tests only the flags of SWF 8 and later.
        EXPECT_TRUE(player->getMemberExact(object, name("late"), value, 0)) << c.version;
    }
}

TEST_F(ClipPropertyTest, MissingMembersFallBackToResolveOnlyWhenAsked) {
    load(nestedClips(7));
    runCode(7);
    auto answer = [](NativeCallInfo& call) { call.result = ScriptAtom::fromInt(nullptr, 42); };
    ScriptObject* object = player->createObject(0);
    ASSERT_TRUE(object->setMember(player->interned().resolve, nativeFunction(answer)->atom(), 0));
    ScriptAtom value;
    EXPECT_FALSE(player->getMember(object, name("anything"), value, 0));
    ASSERT_TRUE(player->getMember(object, name("anything"), value, CorePlayer::kAllowResolve));
    EXPECT_EQ(textOf(value), "42");
}

TEST_F(ClipPropertyTest, GlobalBoundsAndPointsFollowEveryAncestor) {
    load(nestedClips(7));
    runCode(7);
    SObject* shape = child(root(), "shape");
    player->setClipPropertyByIndex(shape, kX, 10);
    player->setClipPropertyByIndex(outer(), kX, 5);
    player->setClipPropertyByIndex(inner(), kY, 2);
    Zunder::SRECT bounds;
    player->getGlobalBounds(shape, bounds, 1);
    EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
              (std::vector<int32_t>{200, 600, 0, 200}));
    player->getGlobalBounds(shape, bounds, 0);  // stage pixels
    EXPECT_EQ((std::vector<int32_t>{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
              (std::vector<int32_t>{10, 30, 0, 10}));
    Zunder::SPOINT point{20, 20};
    player->localToGlobal(inner(), point, 0);
    EXPECT_EQ(point.x, 120);
    EXPECT_EQ(point.y, 60);
    Zunder::FloatPoint floatPoint{1.5f, 0};
    player->localToGlobalPoint(inner(), floatPoint, 0);
    EXPECT_FLOAT_EQ(floatPoint.x, 101.5f);
    EXPECT_FLOAT_EQ(floatPoint.y, 40);
}

}  // namespace avm1
