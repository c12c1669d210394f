#include <gtest/gtest.h>

#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "display/node/SObject.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

Bytes spriteTag(uint16_t id, uint16_t frames, const Bytes& tags) {
    return tag(39, concat({u16(id), u16(frames), tags}));
}

// Sprite 10 shows shape 1 at depth 1 in its first frame and shape 2 at depth 2 in its
// second; sprite 11 has one frame with shape 2.
Bytes sprites() {
    return concat({shapeTag(1), shapeTag(2),
                   spriteTag(10, 2,
                             concat({placeTag2(1, 1), showFrame(), removeTag2(1), placeTag2(2, 2),
                                     showFrame(), endTag()})),
                   spriteTag(11, 1, concat({placeTag2(2, 1), showFrame(), endTag()}))});
}

Bytes movie(const Bytes& frames, uint16_t frameCount, int version = 10) {
    MovieOptions options;
    options.frameCount = frameCount;
    options.version = version;
    return movieFile(concat({sprites(), frames, endTag()}), options);
}

std::string childrenOf(const SObject* parent) {
    std::string state;
    for (const SObject* child = parent->firstChild; child; child = child->nextSibling)
        state += std::to_string(child->depth) + ":" + std::to_string(child->character->id) + " ";
    return state;
}

}  // namespace

TEST(SpriteTimeline, APlacedSpritePlaysAndLoopsItsOwnFrames) {
    LoadedMovie loaded;
    loaded.feed(movie(concat({placeTag2(10, 1), showFrame()}), 1));
    SObject* sprite = loaded.movie.rootObject->childAtDepth(1);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->timeline, nullptr);
    EXPECT_EQ(sprite->timeline->rootObject, sprite);
    EXPECT_EQ(sprite->name, "instance1");
    const char* const expected[] = {"1:1 ", "2:2 ", "1:1 ", "2:2 "};
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(sprite->timeline->currentFrame, frame % 2) << frame;
        EXPECT_EQ(childrenOf(sprite), expected[frame]) << frame;
        loaded.player.advanceTimelines();
    }
}

// Frame 0 places sprite 10 at 1 and shape 1 at 2; frame 1 moves the sprite; frame 2
// replaces the shape at 2 by shape 2. The sprite keeps its identity and the state a
// script gave it over every seek; the shape at 2 is a new object after going back.
TEST(SpriteTimeline, SeeksKeepTheObjectsTheReplayPlacesAgain) {
    const Bytes move = tag(26, concat({bytes({0x05}), u16(1), bytes({0x00})}));
    LoadedMovie loaded;
    loaded.feed(movie(concat({placeTag2(10, 1), placeTag2(1, 2), showFrame(), move, showFrame(),
                              removeTag2(2), placeTag2(2, 2), showFrame()}),
                      3));
    SObject* root = loaded.movie.rootObject;
    SObject* sprite = root->childAtDepth(1);
    ASSERT_NE(sprite, nullptr);
    sprite->setTabIndex(7);
    const char* const states[] = {"1:10 2:1 ", "1:10 2:1 ", "1:10 2:2 "};
    for (int to : {2, 0, 1, 2, 1, 0}) {
        loaded.movie.gotoFrame(to);
        EXPECT_EQ(childrenOf(root), states[to]) << to;
        EXPECT_EQ(root->childAtDepth(1), sprite) << to;
        EXPECT_EQ(sprite->aux().tabIndex, 7) << to;
        EXPECT_EQ(sprite->timeline->rootObject, sprite) << to;
    }
    SObject* shapeAtTwo = root->childAtDepth(2);
    shapeAtTwo->setTabIndex(3);
    loaded.movie.gotoFrame(1);
    loaded.movie.gotoFrame(0);  // the replay places the same shape with the same matrix again
    EXPECT_EQ(root->childAtDepth(2)->aux().tabIndex, 3);
    loaded.movie.gotoFrame(2);
    loaded.movie.gotoFrame(0);  // shape 2 went, shape 1 is new
    EXPECT_EQ(root->childAtDepth(2)->aux().tabIndex, -1);
}

TEST(SpriteTimeline, ASpriteReplayedAtTheDepthOfAnotherSpriteKeepsTheOldOne) {
    LoadedMovie loaded;
    loaded.feed(
        movie(concat({placeTag2(10, 1), showFrame(), removeTag2(1), placeTag2(11, 1), showFrame()}), 2));
    SObject* root = loaded.movie.rootObject;
    loaded.movie.gotoFrame(1);
    SObject* later = root->childAtDepth(1);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->character->id, 11);
    loaded.movie.gotoFrame(0);
    EXPECT_EQ(root->childAtDepth(1), later);
    EXPECT_EQ(childrenOf(root), "1:11 ");
}

TEST(SpriteTimeline, RemovingASpriteRetiresItsTimeline) {
    LoadedMovie loaded;
    loaded.feed(movie(concat({placeTag2(10, 1), showFrame(), removeTag2(1), showFrame()}), 2));
    const int32_t withSprite = loaded.player.scriptThreads.liveCount();
    loaded.advance(1);
    EXPECT_EQ(loaded.movie.rootObject->firstChild, nullptr);
    EXPECT_EQ(loaded.player.scriptThreads.liveCount(), withSprite - 1);
    loaded.player.advanceTimelines();  // the removed timeline is not walked
    EXPECT_EQ(loaded.movie.currentFrame, 0);
}

// A collection that scans no stack keeps the root movie, a sprite's timeline that only
// its display object names, and a movie that only a registered timeline names; it
// frees the timeline of a removed sprite and a destroyed movie.
TEST(TimelineCollection, ReachableTimelinesAndMoviesSurviveAndRetiredOnesAreFreed) {
    LoadedMovie loaded;
    loaded.feed(
        movie(concat({placeTag2(10, 1), placeTag2(11, 2), showFrame(), removeTag2(2), showFrame()}), 2));
    RecordingPlayer& player = loaded.player;
    SObject* kept = loaded.movie.rootObject->childAtDepth(1);
    SObject* removed = loaded.movie.rootObject->childAtDepth(2);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(removed, nullptr);
    ScriptThread* keptTimeline = kept->timeline;
    player.unregisterScriptThread(keptTimeline);  // from here on only its node names it
    ScriptPlayer* named = ScriptPlayer::create(&player);
    ScriptThread::create(&player)->setMovie(named);
    player.unregisterScriptThread(named);
    ScriptPlayer* destroyed = ScriptPlayer::create(&player);
    destroyed->destroy(false);

    enum Watched { kRootMovie, kKeptTimeline, kNamedMovie, kRemovedTimeline, kDestroyedMovie, kCount };
    Zunder::GC* gc = player.heap();
    Zunder::GCWeakRef* refs[kCount] = {};
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    const void* const watched[] = {&loaded.movie, keptTimeline, named, removed->timeline.get(), destroyed};
    for (int i = 0; i < kCount; ++i) refs[i] = gc->getWeakRef(watched[i]);
    loaded.advance(1);
    ASSERT_EQ(loaded.movie.rootObject->childAtDepth(2), nullptr);
    // The first collection may only finish a cycle that began before the removal.
    gc->collect(false, true);
    gc->collect(false, true);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(refs[i]->peek() != nullptr, i != kRemovedTimeline && i != kDestroyedMovie) << i;
    EXPECT_EQ(keptTimeline->rootObject, kept);
    EXPECT_EQ(keptTimeline->movie, &loaded.movie);
}

TEST(SpriteTimeline, ASpriteThatPlacesItselfIsNotPlacedInsideItself) {
    // Sprite 12 places sprite 13, which places sprite 12 again.
    Bytes loop =
        concat({spriteTag(12, 1, concat({placeTag2(13, 1), showFrame(), endTag()})),
                spriteTag(13, 1, concat({placeTag2(12, 1), placeTag2(1, 2), showFrame(), endTag()}))});
    LoadedMovie loaded;
    loaded.feed(movie(concat({loop, placeTag2(12, 1), showFrame()}), 1));
    SObject* outer = loaded.movie.rootObject->childAtDepth(1);
    ASSERT_NE(outer, nullptr);
    SObject* inner = outer->childAtDepth(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(childrenOf(inner), "2:1 ");
    EXPECT_FALSE(loaded.player.resourceLimitHit);
}

TEST(TimelinePlacement, ASecondObjectAtATakenDepthGoesInFrontBeforeSwf6Only) {
    for (int version : {5, 6}) {
        LoadedMovie loaded;
        loaded.feed(movie(concat({placeTag2(1, 3), placeTag2(2, 3), showFrame()}), 1, version));
        EXPECT_EQ(childrenOf(loaded.movie.rootObject), version == 5 ? "3:2 3:1 " : "3:1 ") << version;
    }
}
