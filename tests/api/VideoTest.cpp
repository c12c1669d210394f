// Video objects made by script over a player whose root movie has a chosen SWF version:
// the constructor's size rule and default size, the video character a Video shows (one
// shared before SWF 10, one of its own from 10), the deblocking and smoothing flags of
// that character, a movie's 0xFFF7 of another kind refused with 2136, and sources that
// deliver no picture.

#include <climits>
#include <vector>

#include "api/media/VideoObject.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::CharacterType;
using coreplayer::SCharacter;

class VideoTest : public PlayerStageWorld<> {
protected:
    coreplayer::ScriptPlayer* useRootMovieOfVersion(int32_t version) {
        return PlayerStageWorld::useRootMovieOfVersion(version, "http://a.example/video.swf");
    }
    Atom newVideo(std::vector<Atom> arguments = {}) {
        return construct(definition("Video", "vantor.media"), arguments);
    }
    Atom newVideo(int32_t width, int32_t height) { return newVideo({number(width), number(height)}); }
    static VideoObject* videoOf(Atom video) { return static_cast<VideoObject*>(atomObject(video)); }
    static SCharacter* characterOf(Atom video) {
        coreplayer::SObject* node = videoOf(video)->sobject();
        return node ? node->character : nullptr;
    }
    int32_t intOf(Atom value) { return core->toInt32(value); }
};

// Negative sides fail everywhere; before SWF 10 a side may be 2880; from 10 sides are
// below 8192 with 4 x width x height below 2^26; from 13 sides below 107,374,183 with
// 4 x width x height below 2^31.
TEST_F(VideoTest, TheConstructorChecksTheSizeForTheContentVersion) {
    struct Case {
        int32_t version, width, height;
        bool refused;
    };
    const Case cases[] = {
        {9, 0, 0, false},          {9, 2880, 2880, false},    {9, 2881, 10, true},
        {9, 3000, 10, true},       {9, -1, 10, true},         {10, 3000, 10, false},
        {10, 8191, 2048, false},   {10, 8192, 1, true},       {10, 4096, 4096, true},
        {12, 4096, 4095, false},   {13, 20000, 20000, false}, {13, 30000, 20000, true},
        {13, 107374182, 1, false}, {13, 107374183, 1, true},  {13, 10, -1, true},
        {13, 8191, 8191, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SWF " << c.version << ": " << c.width << " x " << c.height);
        useRootMovieOfVersion(c.version);
        if (!c.refused) {
            const Atom video = newVideo(c.width, c.height);
            ASSERT_NE(videoOf(video)->sobject(), nullptr);
            continue;
        }
        const Raised error = raised([&] { newVideo(c.width, c.height); });
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << error.message;
        EXPECT_EQ(error.errorId, 2006);
    }
}

// Both sides non-zero are the size; a new Video with either side 0 is 320 x 240.
TEST_F(VideoTest, AVideoIsSizedByItsArgumentsOrElse320By240) {
    struct Case {
        std::vector<double> arguments;
        int32_t width, height;
    };
    const Case cases[] = {
        {{}, 320, 240}, {{0, 100}, 320, 240}, {{100, 0}, 320, 240}, {{0, 0}, 320, 240}, {{160, 90}, 160, 90},
    };
    useRootMovieOfVersion(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.arguments.size() << " arguments, " << c.width << " x " << c.height);
        std::vector<Atom> arguments;
        for (double value : c.arguments) arguments.push_back(number(value));
        const Atom video = newVideo(arguments);
        EXPECT_EQ(videoOf(video)->requestedWidth(), c.width);
        EXPECT_EQ(videoOf(video)->requestedHeight(), c.height);
        const SCharacter* character = characterOf(video);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->type, CharacterType::VideoStream);
        EXPECT_EQ(character->id, coreplayer::CharacterId::ScriptVideo);
        EXPECT_EQ(character->bounds.xmax, c.width * 20);
        EXPECT_EQ(character->bounds.ymax, c.height * 20);
        EXPECT_EQ(videoOf(video)->sobject()->characterType, int32_t(CharacterType::VideoStream));
        EXPECT_DOUBLE_EQ(core->toNumber(get(video, "width")), c.width);
        EXPECT_DOUBLE_EQ(core->toNumber(get(video, "height")), c.height);
    }
}

// Placed on the stage and scaled, a video's bounds are its size in the stage's space.
TEST_F(VideoTest, AVideoOnTheStageHasTheBoundsOfItsSize) {
    useRootMovieOfVersion(10);
    const Atom video = newVideo(64, 48);
    call(stage, "addChild", {video});
    set(video, "x", number(10));
    set(video, "scaleX", number(2));
    const Atom bounds = call(video, "getBounds", {stage});
    EXPECT_DOUBLE_EQ(core->toNumber(get(bounds, "x")), 10);
    EXPECT_DOUBLE_EQ(core->toNumber(get(bounds, "width")), 128);
    EXPECT_DOUBLE_EQ(core->toNumber(get(bounds, "height")), 48);
    EXPECT_DOUBLE_EQ(core->toNumber(get(video, "width")), 128);
}

// Before SWF 10 every Video shows the movie's one character 0xFFF7, so the first size
// and the last flags hold for all; from 10 each has a private character of its own.
TEST_F(VideoTest, VideosShareOneCharacterOnlyBeforeVersion10) {
    coreplayer::ScriptPlayer* old = useRootMovieOfVersion(9);
    const Atom first = newVideo(100, 50);
    const Atom second = newVideo(200, 80);
    EXPECT_EQ(characterOf(first), characterOf(second));
    EXPECT_EQ(old->findCharacter(coreplayer::CharacterId::ScriptVideo), characterOf(first));
    EXPECT_DOUBLE_EQ(core->toNumber(get(second, "width")), 100);
    set(first, "deblocking", number(5));
    EXPECT_EQ(intOf(get(second, "deblocking")), 5);

    coreplayer::ScriptPlayer* modern = useRootMovieOfVersion(10);
    const Atom third = newVideo(100, 50);
    const Atom fourth = newVideo(200, 80);
    ASSERT_NE(characterOf(third), nullptr);
    EXPECT_NE(characterOf(third), characterOf(fourth));
    EXPECT_EQ(modern->findCharacter(coreplayer::CharacterId::ScriptVideo), nullptr);
    EXPECT_DOUBLE_EQ(core->toNumber(get(fourth, "width")), 200);
    set(third, "deblocking", number(5));
    EXPECT_EQ(intOf(get(fourth, "deblocking")), 0);
}

// Values above 7 store 7 and values of 0 or below store 0, in bits 1-3 of the flag byte;
// the smoothing bit is kept.
TEST_F(VideoTest, DeblockingIsClampedIntoBitsOneToThree) {
    struct Case {
        int32_t value, stored;
    };
    const Case cases[] = {{9, 7}, {8, 7},  {7, 7},       {3, 3},      {1, 1},
                          {0, 0}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 7}};
    useRootMovieOfVersion(10);
    const Atom video = newVideo();
    SCharacter* character = characterOf(video);
    ASSERT_NE(character, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        character->videoFlags = SCharacter::kVideoSmoothing | 0x0E;
        set(video, "deblocking", number(c.value));
        EXPECT_EQ(intOf(get(video, "deblocking")), c.stored);
        EXPECT_EQ(character->videoFlags, SCharacter::kVideoSmoothing | c.stored << 1);
    }
}

// Script may clear smoothing but never set it: true leaves the flag as it was.
TEST_F(VideoTest, SmoothingCanOnlyBeCleared) {
    struct Case {
        bool before, assigned, after;
    };
    const Case cases[] = {
        {false, true, false}, {false, false, false}, {true, true, true}, {true, false, false}};
    useRootMovieOfVersion(10);
    const Atom video = newVideo();
    SCharacter* character = characterOf(video);
    ASSERT_NE(character, nullptr);
    EXPECT_FALSE(core->toBoolean(get(video, "smoothing")));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " assigned " << c.assigned);
        character->videoFlags = uint8_t(0x06 | (c.before ? SCharacter::kVideoSmoothing : 0));
        set(video, "smoothing", c.assigned ? kTrueAtom : kFalseAtom);
        EXPECT_EQ(core->toBoolean(get(video, "smoothing")), c.after);
        EXPECT_EQ(character->videoFlags & SCharacter::kVideoDeblockingMask, 0x06) << "deblocking is kept";
    }
}

// Without a movie to hold its character a Video has no node: its flags read 0 and false
// and assigning them does nothing.
TEST_F(VideoTest, AVideoWithoutANodeReadsNoFlags) {
    player->rootMovie = nullptr;
    const Atom video = newVideo(32, 32);
    ASSERT_EQ(videoOf(video)->sobject(), nullptr);
    set(video, "deblocking", number(4));
    set(video, "smoothing", kFalseAtom);
    EXPECT_EQ(intOf(get(video, "deblocking")), 0);
    EXPECT_FALSE(core->toBoolean(get(video, "smoothing")));
}

// SWF 9 content reuses a 0xFFF7 its movie defines: one of another kind becomes a video
// and the Video is InvalidSWFError 2136 with the player stopped on its resource limit.
// SWF 10 content makes its own character and never looks at the movie's.
TEST_F(VideoTest, AMovieCharacterOfAnotherKindIsInvalidDataBeforeVersion10) {
    coreplayer::ScriptPlayer* modern = useRootMovieOfVersion(10);
    SCharacter* defined = modern->createCharacter(coreplayer::CharacterId::ScriptVideo);
    ASSERT_NE(defined, nullptr);
    defined->type = CharacterType::Shape;
    EXPECT_NE(characterOf(newVideo()), defined);
    EXPECT_FALSE(player->resourceLimitHit);

    modern->swfVersion = 9;
    const Raised error = raised([&] { newVideo(); });
    EXPECT_EQ(error.errorId, 2136) << error.message;
    EXPECT_EQ(defined->type, CharacterType::VideoStream);
    EXPECT_TRUE(player->resourceLimitHit);
}

// No source delivers a picture: the picture size is 0 whatever is attached, null
// detaches, and clearing without a stream leaves the node unchanged.
TEST_F(VideoTest, SourcesDeliverNoPictureAndClearLeavesTheNode) {
    useRootMovieOfVersion(10);
    const Atom video = newVideo(64, 48);
    EXPECT_EQ(intOf(get(video, "videoWidth")), 0);
    EXPECT_EQ(intOf(get(video, "videoHeight")), 0);
    call(video, "attachCamera", {kNullObjectAtom});
    EXPECT_EQ(videoOf(video)->attachedSource(), nullptr);
    call(video, "attachNetStream", {kNullObjectAtom});
    EXPECT_EQ(videoOf(video)->attachedSource(), nullptr);
    coreplayer::SObject* node = videoOf(video)->sobject();
    ASSERT_NE(node, nullptr);
    node->flags &= ~uint32_t(coreplayer::SObject::kDirty);
    call(video, "clear");
    EXPECT_EQ(node->flags & coreplayer::SObject::kDirty, 0u);
    EXPECT_EQ(intOf(get(video, "videoWidth")), 0);
    EXPECT_EQ(intOf(get(video, "videoHeight")), 0);
}

}  // namespace
}  // namespace Quenvar
