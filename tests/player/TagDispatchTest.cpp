/*
 * Builds small movies tag by tag, runs them through a timeline and checks what each tag changed.
 * The bytes go from the tag helpers through legacyMovie into LoadedMovie::feed, which runs the
 * timeline as far as its first shown frame; tags after that frame wait for advance or doTag. The
 * recording player keeps the tags met, the action positions queued, the sounds started and the
 * resource-limit flag, and the tests read these along with the display list. The limit flag is how
 * a read past the data shows, so tests of well-formed movies check that it stays clear.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// Sets just the version and the frame count. A test that needs file attributes puts their tag
// first in `tags`.
Bytes legacyMovie(const Bytes& tags, int version = 10, uint16_t frames = 1) {
    MovieOptions options;
    options.version = version;
    options.frameCount = frames;
    return movieFile(tags, options);
}

}  // namespace

// Each code's handler meets a tag with an empty body at the very end of the data: a
// handler that reads a field reads past the data and the movie fails; an ignored code,
// or one whose handler reads nothing in this movie (a version 10 movie of the legacy
// kind, the player's root), passes.
TEST(TagDispatch, EveryCodeIsHandledOrSkippedAsItsRowSays) {
    // The check below works in both directions: a handler that starts reading a field, or stops
    // reading one, has to change this set.
    const std::set<int> readsFields = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 15,  17, 18,
                                       20, 21, 22, 23, 26, 28, 32, 33, 34, 35, 36, 37,  39, 43,
                                       45, 46, 48, 56, 59, 60, 61, 62, 64, 66, 70, 71,  73, 74,
                                       75, 78, 83, 84, 85, 86, 87, 90, 91, 93, 94, 1022};
    // A tag header keeps its code in ten bits, so 0 to 1023 covers every code a file can hold.
    for (int code = 0; code < 1024; ++code) {
        // Each code gets a fresh movie, because a limit hit by one code would otherwise still be
        // set for the next.
        LoadedMovie loaded;
        // No end tag follows the tag under test, since its bytes would give a handler something to
        // read. The shape and its placement let the handler meet a movie that already has content.
        loaded.feed(legacyMovie(
            concat({shapeTag(1), placeTag2(1, 1), showFrame(), tag(static_cast<uint16_t>(code))})));
        // The feed stopped at the shown frame, so the tag under test has not run yet and the
        // advance below is what runs it.
        ASSERT_EQ(loaded.movie.currentFrame, 0) << code;
        loaded.advance(1);
        EXPECT_EQ(loaded.player.resourceLimitHit, readsFields.count(code) == 1) << "code " << code;
        ASSERT_FALSE(loaded.player.tags.empty());
        EXPECT_EQ(loaded.player.tags.back().code, code);
    }
}

TEST(TagDispatch, UnknownCodesAreSkippedAndTheNextTagRunsOnTheNextCall) {
    LoadedMovie loaded;
    loaded.feed(legacyMovie(concat({tag(254, bytes({1, 2, 3})), tag(100, bytes({9})), shapeTag(1),
                                    placeTag2(1, 1), showFrame(), endTag()})));
    // Five of the six tags: the run stops at the shown frame, before the end tag. The first two
    // are passed over by their lengths, three bytes and one, so the shape after them is read from
    // its proper start.
    ASSERT_EQ(loaded.player.tags.size(), 5u);
    EXPECT_EQ(loaded.player.tags[0].code, 254);
    EXPECT_EQ(loaded.player.tags[1].code, 100);
    EXPECT_EQ(loaded.displayState(), "1:1 ");
    EXPECT_FALSE(loaded.player.resourceLimitHit);
}

TEST(TagDispatch, ATimelinePastItsEndTagAnswersEndUntilRewound) {
    LoadedMovie loaded;
    loaded.feed(legacyMovie(concat({showFrame(), endTag()})));
    // The feed has already run the frame, so this call meets the end tag itself and answers kDone.
    // The calls after it find nothing left.
    EXPECT_EQ(loaded.movie.doTag(), ScriptThread::kDone);
    EXPECT_EQ(loaded.movie.doTag(), ScriptThread::kEndOfStream);
    EXPECT_EQ(loaded.movie.doTag(), ScriptThread::kEndOfStream);
}

TEST(TagDispatch, PlacementsWithUnknownCharactersOrEmptyDepthsChangeNothing) {
    LoadedMovie loaded;
    // One good placement, then four tags that must do nothing: a placement of an undefined
    // character, one with flags 0x07 that would swap the object at depth 1 for the undefined
    // character 9, and removals at the empty depths 5 and 7.
    loaded.feed(
        legacyMovie(concat({shapeTag(1), placeTag2(1, 1), placeTag2(9, 2),
                            tag(26, concat({bytes({0x07}), u16(1), u16(9), identityMatrix()})), removeTag2(5),
                            tag(5, concat({u16(1), u16(7)})), showFrame(), endTag()})));
    EXPECT_EQ(loaded.displayState(), "1:1 ");
    EXPECT_FALSE(loaded.player.resourceLimitHit);
}

TEST(TagDispatch, PlaceObjectTagsCarryTheirOptionalFields) {
    BitWriter cx;  // CXFORMWITHALPHA: hasAdd, hasMult, n 9, multipliers only
    cx.put(0, 1);
    cx.put(1, 1);
    cx.put(9, 4);
    // Red, green, blue, alpha in 256ths: 128 halves red and 64 leaves a quarter of alpha.
    for (uint32_t m : {128u, 256u, 256u, 64u}) cx.put(m, 9);
    // The flag bytes say which fields follow, and the fields come in a fixed order. 0x7E announces
    // character, matrix, colour transform, ratio, name and clip depth; 0x22 announces blend mode
    // and visibility. Here that is depth 3, character 1, ratio 77, "ball", clip depth 5, blend
    // mode 3 and visibility 0. One field misread would shift those after it.
    Bytes place = tag(70, concat({bytes({0x7E, 0x22}), u16(3), u16(1), identityMatrix(), cx.bytes(), u16(77),
                                  str("ball"), u16(5), bytes({3}), bytes({0})}));
    LoadedMovie loaded;
    loaded.feed(legacyMovie(concat({shapeTag(1), place, tag(9, bytes({1, 2, 3})),
                                    tag(66, concat({u16(3), u16(12)})), showFrame(), endTag()}),
                            11));
    SObject* ball = loaded.movie.rootObject->childAtDepth(3);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->name, "ball");
    EXPECT_EQ(ball->aux().ratio, 77);
    EXPECT_EQ(ball->aux().clipDepth, 5);
    EXPECT_EQ(ball->aux().blendMode, 3);
    EXPECT_EQ(ball->flags & SObject::kVisible, 0u);
    EXPECT_EQ(ball->aux().colorTransform.pairs[Zunder::ColorTransform::kRed].multiplier, 128);
    EXPECT_EQ(ball->aux().colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier, 64);
    EXPECT_EQ(ball->aux().tabIndex, 12);
    // The background tag holds three bytes, 1, 2 and 3, and the stored colour gains a full alpha
    // byte.
    EXPECT_EQ(loaded.player.displayList.backgroundColor, 0xFF010203u);
}

TEST(TagDispatch, AFilterListIsSkippedSoTheFieldsAfterItStillRead) {
    // Two filters: a blur (9 bytes) and a colour matrix (80 bytes); then blend mode 5.
    Bytes filters = concat({bytes({2, 1}), Bytes(9, 0), bytes({6}), Bytes(80, 0)});
    // The second flag byte, 0x03, announces filters and a blend mode, which sits right after the
    // filter list.
    Bytes place =
        tag(70, concat({bytes({0x06, 0x03}), u16(1), u16(1), identityMatrix(), filters, bytes({5})}), true);
    LoadedMovie loaded;
    loaded.feed(legacyMovie(concat({shapeTag(1), place, showFrame(), endTag()})));
    SObject* placed = loaded.movie.rootObject->childAtDepth(1);
    ASSERT_NE(placed, nullptr);
    // The filter bodies are zeros, so a skip that ended a few bytes short would read blend mode 0
    // here.
    EXPECT_EQ(placed->aux().blendMode, 5);
}

TEST(TagDispatch, ActionsAndSoundsAreHandedOnOnlyWhereTheyMayRun) {
    Bytes soundTag = tag(14, concat({u16(4), bytes({0x3F}), u32(100), bytes({1, 2})}));
    Bytes startSound = tag(15, concat({u16(4), bytes({0})}));
    // Character 1 is the shape, so this asks for a sound to start from something that is not one.
    Bytes startNotASound = tag(15, concat({u16(1), bytes({0})}));
    LoadedMovie legacy;
    legacy.feed(legacyMovie(concat(
        {shapeTag(1), soundTag, tag(12, bytes({0})), startSound, startNotASound, showFrame(), endTag()})));
    EXPECT_EQ(legacy.player.actionPositions.size(), 1u);
    EXPECT_EQ(legacy.player.soundsStarted, std::vector<uint16_t>{4});

    LoadedMovie script3;
    // Attribute bit 0x08 marks a movie that runs ActionScript 3, where the block of tag 12 is not
    // handed on.
    script3.feed(legacyMovie(concat({fileAttributesTag(0x08), tag(12, bytes({0})), showFrame(), endTag()})));
    EXPECT_TRUE(script3.player.actionPositions.empty());
}

TEST(TagDispatch, TheAttributeHookAnswerBlocksOrLeavesTheMovie) {
    struct BlockingPlayer : RecordingPlayer {
        int fileAttributesHook(ScriptPlayer*) override { return 1; }
    };
    BlockingPlayer player;
    // LoadedMovie brings its own player, so a movie with the overridden hook is made and fed by
    // hand. The player learns its root movie before the data arrives.
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    Bytes file = legacyMovie(concat({fileAttributesTag(0x4000), shapeTag(1), showFrame(), endTag()}));
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    EXPECT_EQ(movie.blocked, 1);
    // The shape is the tag right after the attributes; its absence shows that the run stopped at
    // the hook's answer.
    EXPECT_EQ(movie.findCharacter(1), nullptr);
    EXPECT_EQ(movie.doTag(), ScriptThread::kWaiting);
}

// A frame's actions called by number are the action blocks the timeline queues when it
// plays that frame, in order, read from the start of the stream whichever frame it
// shows; a frame past the last queues nothing.
TEST(TagDispatch, CallingAFramesActionsQueuesTheBlocksItsPlayQueues) {
    // Frame 0 has one action block, frame 1 has two with a shape between them, and frame 2 has
    // none.
    const Bytes frames = concat({tag(12, bytes({1, 0})), showFrame(), tag(12, bytes({2, 0})), shapeTag(1),
                                 tag(12, bytes({3, 0})), showFrame(), showFrame(), endTag()});
    LoadedMovie loaded;
    loaded.feed(legacyMovie(frames, 10, 3));
    std::vector<std::vector<int32_t>> played;
    for (int32_t frame = 0; frame < 3; ++frame) {
        // The feed has already played frame 0, so just the later frames need an advance.
        if (frame > 0) loaded.advance(1);
        played.push_back(loaded.player.actionPositions);
        loaded.player.actionPositions.clear();
    }
    // If nothing had been recorded, empty lists would match each other below and prove nothing.
    ASSERT_EQ(played[0].size(), 1u);
    ASSERT_EQ(played[1].size(), 2u);
    struct Case {
        int32_t frame;
        bool answer;
        std::vector<int32_t> queued;
    };
    // The timeline now shows frame 2, so asking for frames 1 and 0 looks backwards. Frame 7 is
    // past the end and still answers true with nothing queued, while a negative frame answers
    // false.
    for (const Case& c : {Case{1, true, played[1]}, Case{0, true, played[0]}, Case{2, true, played[2]},
                          Case{7, true, {}}, Case{-1, false, {}}}) {
        loaded.player.actionPositions.clear();
        EXPECT_EQ(loaded.player.callFrameActions(&loaded.movie, c.frame), c.answer) << c.frame;
        EXPECT_EQ(loaded.player.actionPositions, c.queued) << c.frame;
    }
    EXPECT_FALSE(loaded.player.callFrameActions(nullptr, 0));
    EXPECT_FALSE(loaded.player.resourceLimitHit);
}

// A tag header the stream cannot hold, met on the way to the frame, flags the resource
// limit and queues nothing more.
TEST(TagDispatch, CallingAFramesActionsPastAMalformedTagFlagsTheResourceLimit) {
    // The first two bytes, low byte first, are code 0 with the length field 0x3F, which means a
    // four-byte length follows. That length is 0x80000000, negative as a signed 32-bit number.
    const Bytes broken = bytes({0x3F, 0x00, 0x00, 0x00, 0x00, 0x80});
    LoadedMovie loaded;
    loaded.feed(legacyMovie(concat({showFrame(), broken, tag(12, bytes({1, 0})), showFrame()}), 10, 2));
    // The feed stopped at the first shown frame, so the broken header has not been met yet.
    ASSERT_FALSE(loaded.player.resourceLimitHit);
    EXPECT_FALSE(loaded.player.callFrameActions(&loaded.movie, 1));
    EXPECT_TRUE(loaded.player.actionPositions.empty());
    EXPECT_TRUE(loaded.player.resourceLimitHit);
}
