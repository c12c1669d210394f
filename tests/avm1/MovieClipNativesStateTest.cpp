// The movie-clip natives that read and change a clip: bounds, hit tests and points in
// other spaces, frames, drags, display attributes, masks and the geometry objects.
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

// Coordinates inside the player are twentieths of a pixel, while the natives answer in pixels, so
// a matrix offset of 100 reads as 5. In `values`, a leading apostrophe makes an argument text;
// without it, "1" is a number and "null" is null.
TEST_F(MovieClipNativesTest, BoundsOfAnEmptyClipAndOfASquareInAnotherSpace) {
    load(nestedClips(7));
    ScriptObject* bounds = objectOf(call(inner(), ClipIndex::kGetBounds));
    ASSERT_NE(bounds, nullptr);
    for (const char* member : {"xMin", "xMax", "yMin", "yMax"})
        EXPECT_EQ(textOf(bounds->findOwnMemberByName(member)->value.get()), "6710886.35") << member;

    // A square of 20 x 10 pixels in a clip moved by 5 pixels: its own bounds ignore the
    // move, the root's space sees it.
    exportSprite();
    // The holder sprite is pushed before the placement that refers to its id 5. The clip pointers
    // of the first load are not used again after `restart`; `holderClip` is looked up in the newly
    // loaded tree.
    sw::MovieDescription description = nestedClips(7);
    sw::Sprite holder;
    holder.id = 5;
    holder.frames.push_back(sw::Frame{std::nullopt, {placement(4, 1, "square")}});
    description.frames[0].tags.push_back(holder);
    description.frames[0].tags.push_back(placement(5, 6, "holder"));
    restart();
    load(description);
    SObject* holderClip = child(root(), "holder");
    ASSERT_NE(holderClip, nullptr);
    holderClip->matrix.tx = 100;
    // Joins the four members in a fixed order, with a space after each, which is why the expected
    // strings end in a space. It dereferences the object unchecked, so it must only be given a
    // call that returns bounds.
    auto read = [&](ScriptAtom value) {
        ScriptObject* object = objectOf(value);
        std::string out;
        for (const char* member : {"xMin", "xMax", "yMin", "yMax"})
            out += textOf(object->findOwnMemberByName(member)->value.get()) + " ";
        return out;
    };
    EXPECT_EQ(read(call(holderClip, ClipIndex::kGetBounds)), "0 20 0 10 ");
    EXPECT_EQ(read(call(holderClip, ClipIndex::kGetBounds, values({"'_level0"}))), "5 25 0 10 ");
    EXPECT_EQ(read(call(holderClip, ClipIndex::kGetRect, values({"'_level0"}))), "5 25 0 10 ");
    // A target path that resolves to nothing gives undefined; it does not fall back to the clip's
    // own space.
    EXPECT_TRUE(call(holderClip, ClipIndex::kGetBounds, values({"'missing"})).isUndefined());

    // Hit tests against the root's points and against another clip, edges included.
    struct Hit {
        // One argument names another clip, two are a point in pixels, and a third after the point
        // is the shape flag.
        std::vector<const char*> args;
        bool hit;
    } hits[] = {
        {{"10", "5"}, true},      {{"25", "10"}, true},     {{"25.1", "5"}, false}, {{"4", "5"}, false},
        {{"10", "5", "1"}, true}, {{"4", "5", "1"}, false}, {{"'outer"}, false},
    };
    // In the root's space the square covers x 5 to 25 and y 0 to 10. The corner (25, 10) therefore
    // hits, while 25.1 is just past the right edge and 4 lies left of the square.
    for (const Hit& h : hits)
        EXPECT_EQ(call(holderClip, ClipIndex::kHitTest, values(h.args)).booleanValue(), h.hit) << h.args[0];
    call(root(), ClipIndex::kDuplicateMovieClip, values({"'twin", "1"}));  // a main timeline: nothing
    // The copy appears under the root, beside the clip it was made from, and has the same 20 by 10
    // pixel square.
    call(holderClip, ClipIndex::kDuplicateMovieClip, values({"'twin", "1"}));
    SObject* twin = child(root(), "twin");
    ASSERT_NE(twin, nullptr);
    twin->matrix.tx = 500;  // touches at x 25 pixels
    EXPECT_TRUE(call(holderClip, ClipIndex::kHitTest, values({"'twin"})).booleanValue());
    // The holder's right edge is at 100 + 400 = 500 units. A twin starting at 500 shares that edge
    // and counts as a hit; at 520 there is a gap of one pixel.
    twin->matrix.tx = 520;
    EXPECT_FALSE(call(holderClip, ClipIndex::kHitTest, values({"'twin"})).booleanValue());
}

TEST_F(MovieClipNativesTest, PointsMoveBetweenTheClipAndTheStage) {
    load(nestedClips(7));
    outer()->matrix.tx = 200;
    outer()->matrix.ty = 40;
    ScriptObject* point = player->createObject(0);
    point->setMember(name("x"), number(1), 0);
    point->setMember(name("y"), number(2.5), 0);
    // The native writes its result into the object it is given. The clip's offset is 200 / 20 = 10
    // and 40 / 20 = 2 pixels, so (1, 2.5) becomes (11, 4.5).
    callWith(outer(), ClipIndex::kLocalToGlobal, {object(point)});
    EXPECT_EQ(textOf(point->findOwnMemberByName("x")->value.get()), "11");
    EXPECT_EQ(textOf(point->findOwnMemberByName("y")->value.get()), "4.5");
    callWith(outer(), ClipIndex::kGlobalToLocal, {object(point)});
    EXPECT_EQ(textOf(point->findOwnMemberByName("x")->value.get()), "1");
    point->setMember(name("x"), text("3"), 0);  // text is not a number here
    callWith(outer(), ClipIndex::kLocalToGlobal, {object(point)});
    // One unusable coordinate stops the whole conversion: y stays at 2.5, where a conversion of y
    // alone would have made it 4.5.
    EXPECT_EQ(textOf(point->findOwnMemberByName("y")->value.get()), "2.5");
}

TEST_F(MovieClipNativesTest, FramesByNumberAndLabel) {
    sw::MovieDescription description = nestedClips(7);
    sw::Sprite frames;
    frames.id = 6;
    frames.frames = {sw::Frame{std::nullopt, {}}, sw::Frame{std::string("middle"), {}},
                     sw::Frame{std::string("end"), {}}};
    description.frames[0].tags.push_back(frames);
    description.frames[0].tags.push_back(placement(6, 7, "frames"));
    load(description);
    SObject* clip = child(root(), "frames");
    ASSERT_NE(clip, nullptr);
    coreplayer::ScriptThread* timeline = clip->timeline;
    struct Case {
        uint64_t index;
        const char* frame;
        // Counted from zero, while scripts count frames from one: frame "3" is 2 here, and the
        // label "middle" on the second frame is 1.
        int32_t current;
        bool playing;
    } cases[] = {
        {ClipIndex::kGotoAndStop, "'3", 2, false},
        {ClipIndex::kGotoAndStop, "'middle", 1, false},
        {ClipIndex::kGotoAndPlay, "'end", 2, true},
        {ClipIndex::kGotoAndStop, "'missing", 2, true},  // nothing changes
        {ClipIndex::kGotoAndStop, "1", 0, false},
        {ClipIndex::kGotoAndStop, "'/frames:end", 2, false},
    };
    // The rows share one clip and run in order, so each starts from the state the last one left.
    // The "missing" row expects frame 2 and playing only because the "end" row before it put the
    // clip there; reordering rows changes what they must expect.
    for (const Case& c : cases) {
        call(clip, c.index, values({c.frame}));
        EXPECT_EQ(timeline->currentFrame, c.current) << c.frame;
        EXPECT_EQ(timeline->isPlaying(), c.playing) << c.frame;
    }
}

TEST_F(MovieClipNativesTest, DragStartsWithItsConstraintAndStops) {
    load(nestedClips(7));
    // The arguments are the lock flag, then left, top, right and bottom in pixels. Left 10 and
    // right 0 arrive reversed, as do top 20 and bottom 5; the bounds come out ordered and scaled,
    // x 0 to 200 and y 100 to 400.
    call(outer(), ClipIndex::kStartDrag, values({"1", "10", "20", "0", "5"}));
    EXPECT_EQ(player->dragObject, outer());
    EXPECT_TRUE(outer()->flags & SObject::kLockCenter);
    EXPECT_EQ(player->dragBounds.xmin, 0);
    EXPECT_EQ(player->dragBounds.xmax, 200);
    EXPECT_EQ(player->dragBounds.ymin, 100);
    EXPECT_EQ(player->dragBounds.ymax, 400);
    call(outer(), ClipIndex::kStopDrag);
    EXPECT_EQ(player->dragObject, nullptr);
    call(outer(), ClipIndex::kStartDrag, values({"0", "undefined", "20"}));
    EXPECT_TRUE(player->dragBounds.isEmpty());  // unconstrained
}

TEST_F(MovieClipNativesTest, DisplayAttributesSurfaceFlagsAndTheRootFlagReadBack) {
    load(nestedClips(8));
    runCode(8);
    struct Case {
        uint64_t setter;
        const char* value;
        // Compared as text, so an undefined result matches the string "undefined".
        std::string readBack;
    } cases[] = {
        {ClipIndex::kSetTabIndex, "3.9", "3"},
        {ClipIndex::kSetTabIndex, "null", "undefined"},
        {ClipIndex::kSetBlendMode, "'multiply", "multiply"},
        {ClipIndex::kSetBlendMode, "'opaque", "undefined"},
        {ClipIndex::kSetBlendMode, "12", "erase"},
        {ClipIndex::kSetBlendMode, "'nonsense", "erase"},
        {ClipIndex::kSetBlendMode, "null", "normal"},
        {ClipIndex::kSetCacheAsBitmap, "1", "true"},
        {ClipIndex::kSetCacheAsBitmap, "0", "false"},
        {ClipIndex::kSetOpaqueBackground, "-1", "16777215"},  // three bytes of the integer
        {ClipIndex::kSetOpaqueBackground, "4660.7", "4660"},
        {ClipIndex::kSetOpaqueBackground, "'4660", "undefined"},  // no number: cleared
        {ClipIndex::kSetLockRoot, "1", "true"},
        {ClipIndex::kSetLockRoot, "0", "false"},
    };
    // Rows build on each other here too: "nonsense" is ignored, so it reads back the "erase" that
    // the row with 12 set. For the colour, -1 keeps its low 24 bits, 0xFFFFFF, which is 16777215.
    for (const Case& c : cases) {
        call(outer(), c.setter, values({c.value}));
        // Each getter is reached as its setter's index minus one, so a row may only name a setter
        // whose getter sits directly before it in the numbering.
        EXPECT_EQ(textOf(call(outer(), c.setter - 1)), c.readBack) << c.value;
    }
    call(outer(), ClipIndex::kSetBlendMode, values({"15"}));  // the shader mode has no name
    // The kind is checked as well as the text, to show that the answer is an empty string and not
    // some other value.
    EXPECT_EQ(call(outer(), ClipIndex::kGetBlendMode).kind(), kStringKind);
    EXPECT_EQ(textOf(call(outer(), ClipIndex::kGetBlendMode)), "");
    runCode(5);
    // The clip still has the mode set above; only the `runCode` argument differs, and with 5 the
    // getter answers undefined.
    EXPECT_TRUE(call(outer(), ClipIndex::kGetBlendMode).isUndefined());
    call(outer(), ClipIndex::kSetFocusFlag, values({"1"}));
    EXPECT_TRUE(outer()->aux().displayBits & coreplayer::SObjectAuxiliaryData::kMovieClipFlag);
    call(outer(), ClipIndex::kSetFocusFlag, values({"0"}));
    EXPECT_FALSE(outer()->aux().displayBits & coreplayer::SObjectAuxiliaryData::kMovieClipFlag);
    ScriptObject* filters = objectOf(call(outer(), ClipIndex::kGetFilters));
    ASSERT_NE(filters, nullptr);
    // A clip on which no filters were set answers with an empty list, not with undefined.
    EXPECT_EQ(filters->getLength(), 0);
}

TEST_F(MovieClipNativesTest, TimelineControlAndByteCounts) {
    sw::MovieDescription description = nestedClips(7);
    sw::Sprite frames;
    frames.id = 6;
    frames.frames = {sw::Frame{}, sw::Frame{}, sw::Frame{}};
    description.frames[0].tags.push_back(frames);
    description.frames[0].tags.push_back(placement(6, 7, "frames"));
    load(description);
    SObject* clip = child(root(), "frames");
    ASSERT_NE(clip, nullptr);
    coreplayer::ScriptThread* timeline = clip->timeline;
    call(clip, ClipIndex::kNextFrame);
    EXPECT_EQ(timeline->currentFrame, 1);
    // Stepping a frame also stops the clip.
    EXPECT_FALSE(timeline->isPlaying());
    call(clip, ClipIndex::kPrevFrame);
    call(clip, ClipIndex::kPrevFrame);  // never before the first frame
    EXPECT_EQ(timeline->currentFrame, 0);
    call(clip, ClipIndex::kPlay);
    EXPECT_TRUE(timeline->isPlaying());
    call(clip, ClipIndex::kStop);
    EXPECT_FALSE(timeline->isPlaying());

    // The root answers with the sizes of the whole movie file, a sprite with the data length of
    // its own character.
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetBytesTotal)), std::to_string(movie->fileLength));
    EXPECT_EQ(textOf(call(root(), ClipIndex::kGetBytesLoaded)), std::to_string(movie->bytesAvailable));
    EXPECT_EQ(textOf(call(clip, ClipIndex::kGetBytesTotal)), std::to_string(clip->character->dataLength));
    EXPECT_EQ(textOf(call(clip, ClipIndex::kGetSwfVersion)), "7");
}

TEST_F(MovieClipNativesTest, MasksAreSetByAbsolutePathAndCleared) {
    load(nestedClips(7));
    EXPECT_TRUE(call(outer(), ClipIndex::kSetMask, values({"'_level0.Other"})).booleanValue());
    EXPECT_EQ(outer()->aux().maskPartner, child(root(), "Other"));
    // A path that finds no clip is reported through the false result.
    EXPECT_FALSE(call(outer(), ClipIndex::kSetMask, values({"'_level0.missing"})).booleanValue());
    call(outer(), ClipIndex::kSetMask, values({"null"}));
    EXPECT_EQ(outer()->aux().maskPartner, nullptr);
}

TEST_F(MovieClipNativesTest, GeometryObjectsComeFromTheGlobalClasses) {
    load(nestedClips(8));
    ScriptObject* geom = installGeometryPackage();

    // The geometry classes are installed by now, so undefined here means that the clip has no
    // scroll rectangle yet.
    EXPECT_TRUE(call(outer(), ClipIndex::kGetScrollRect).isUndefined());
    ScriptObject* rect = player->createObject(0);
    for (auto [member, value] : {std::pair{"x", 1.5}, {"y", 2.0}, {"width", 30.0}, {"height", 40.0}})
        rect->setMember(name(member), number(value), 0);
    callWith(outer(), ClipIndex::kSetScrollRect, {object(rect)});
    // Fractions of a pixel are dropped before scaling: 1.5 becomes 1 and is stored as 20, not 30,
    // so x later reads back as "1". The setter accepts a plain object with the four members.
    EXPECT_EQ(outer()->aux().scrollRect.x, 20);
    EXPECT_EQ(outer()->aux().scrollRect.width, 600);
    ScriptObject* read = objectOf(call(outer(), ClipIndex::kGetScrollRect));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(textOf(read->findOwnMemberByName("x")->value.get()), "1");
    EXPECT_EQ(textOf(read->findOwnMemberByName("height")->value.get()), "40");

    ScriptObject* partial = player->createObject(0);
    partial->setMember(name("x"), number(9), 0);
    callWith(outer(), ClipIndex::kSetScrollRect, {object(partial)});
    EXPECT_TRUE(outer()->aux().surfaceBits & coreplayer::SObjectAuxiliaryData::kScrollRect);
    // An object lacking some of the members changes nothing: x keeps 20 instead of becoming 180,
    // and the rectangle stays on. A value that is no object, such as the 5 below, turns it off.
    EXPECT_EQ(outer()->aux().scrollRect.x, 20);
    call(outer(), ClipIndex::kSetScrollRect, values({"5"}));
    EXPECT_FALSE(outer()->aux().surfaceBits & coreplayer::SObjectAuxiliaryData::kScrollRect);

    // A Transform is constructed with the clip.
    auto transform = [](NativeCallInfo& info) {
        // Stands in for the class constructor: it stores its first argument on the new object, so
        // the test can compare that argument with the clip.
        if (ScriptObject* self = objectOf(info.thisValue))
            self->setMember(info.player->nameOf("clip"), info.arg(0), 0);
    };
    geom->setMember(name("Transform"), object(nativeFunction(transform)), 0);
    ScriptObject* made = objectOf(call(outer(), ClipIndex::kGetTransform));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->findOwnMemberByName("clip")->value.get().sameAs(clipValue(outer())));

    // A movie that removed the class gets nothing back.
    objectOf(player->findMemberValue(player->getGlobalObject(), name("vantor")))
        ->setMember(name("geom"), ScriptAtom::undefined(), 0);
    // The rectangle was turned off above, so it is set again first. The undefined that follows
    // then comes from the missing class and not from a missing rectangle.
    callWith(outer(), ClipIndex::kSetScrollRect, {object(rect)});
    EXPECT_TRUE(call(outer(), ClipIndex::kGetScrollRect).isUndefined());
    EXPECT_TRUE(call(outer(), ClipIndex::kGetTransform).isUndefined());
}

TEST_F(MovieClipNativesTest, NothingHappensWithoutAClip) {
    load(nestedClips(7));
    // With the symbol exported, the attach below has a valid name and depth and lacks nothing but
    // a clip.
    exportSprite();
    EXPECT_TRUE(call(nullptr, ClipIndex::kAttachMovie, values({"'sym", "'made", "5"})).isUndefined());
    EXPECT_TRUE(call(nullptr, ClipIndex::kGetDepth).isUndefined());
    EXPECT_FALSE(call(nullptr, ClipIndex::kHitTest, values({"1", "1"})).booleanValue());
    EXPECT_TRUE(call(nullptr, ClipIndex::kGetBlendMode).isUndefined());
    // The calls come from the root timeline, yet the attach does not use the root in place of the
    // absent clip.
    EXPECT_EQ(child(root(), "made"), nullptr);
}

}  // namespace avm1
