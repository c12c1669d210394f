/*
 * Feeds a generated five-frame movie to a loaded player, moves its play head by advancing or
 * seeking, and compares the display list with a table of expected states. Every test builds its
 * own LoadedMovie and feeds it before touching the play head, so no display state passes from one
 * test to another. The table holds what plain forward play leaves on each frame, and the looping,
 * seeking and partial-load tests all measure against it. Other tests look at queued actions,
 * labels and a halted player instead.
 */
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// Five frames over shapes 1-4: frame 0 places 1@1, frame 1 adds 2@2, frame 2 removes
// 1 and adds 3@3, frame 3 hides 2 and places 1@1 again, frame 4 adds 4@4. Frame 2
// queues an action block; frame 3 is labelled "four". Hiding by place record takes
// SWF 11.
Bytes fiveFrameTags() {
    // Each showFrame closes a frame, so a tag belongs to the frame whose showFrame follows it. The
    // shapes stand first because a place tag refers to a character already defined. In the tag 70
    // record, u16(2) is the depth and the last zero byte turns visibility off.
    return concat({shapeTag(1),
                   shapeTag(2),
                   shapeTag(3),
                   shapeTag(4),
                   placeTag2(1, 1),
                   showFrame(),
                   placeTag2(2, 2),
                   showFrame(),
                   removeTag2(1),
                   placeTag2(3, 3),
                   tag(12, bytes({0})),
                   showFrame(),
                   tag(43, str("four")),
                   moveTag2(2, 0x00, {}),
                   tag(70, concat({bytes({0x01, 0x20}), u16(2), bytes({0})})),
                   placeTag2(1, 1),
                   showFrame(),
                   placeTag2(4, 4),
                   showFrame(),
                   endTag()});
}

Bytes fiveFrameMovie() {
    MovieOptions options;
    // Must match the number of showFrame tags in fiveFrameTags().
    options.frameCount = 5;
    options.version = 11;
    return movieFile(fiveFrameTags(), options);
}

// Indexed by zero-based frame, in depth order, with "h" after a hidden object. The space after
// each entry is part of the compared string. Index 2 has no "1:1" because frame 2 removes that
// shape, and index 3 has it again.
const char* const kForwardStates[5] = {"1:1 ", "1:1 2:2 ", "2:2 3:3 ", "1:1 2:2h 3:3 ", "1:1 2:2h 3:3 4:4 "};

}  // namespace

TEST(Timeline, PlaysItsFramesAndLoopsBackToTheFirst) {
    LoadedMovie loaded;
    loaded.feed(fiveFrameMovie());
    // The second round shows that looping clears what the last frame left: after "4:4" on frame 4,
    // frame 0 must again read "1:1 ".
    for (int round = 0; round < 2; ++round) {
        for (int frame = 0; frame < 5; ++frame) {
            EXPECT_EQ(loaded.movie.currentFrame, frame);
            EXPECT_EQ(loaded.displayState(), kForwardStates[frame]) << frame;
            loaded.advance(1);
        }
    }
}

TEST(Timeline, ATimelineThatDoesNotLoopStopsAtItsLastFrame) {
    LoadedMovie loaded;
    loaded.feed(fiveFrameMovie());
    loaded.movie.flags &= static_cast<uint16_t>(~ScriptThread::kLoop);
    // Four advances reach frame 4; the other four must neither wrap nor move the play head.
    loaded.advance(8);
    EXPECT_EQ(loaded.movie.currentFrame, 4);
    EXPECT_FALSE(loaded.movie.isPlaying());
    // Playing again from the last frame rewinds at once, with no advance in between.
    loaded.movie.play(true);
    EXPECT_EQ(loaded.movie.currentFrame, 0);
    EXPECT_EQ(loaded.displayState(), kForwardStates[0]);
}

TEST(Timeline, EverySeekRebuildsTheStateAForwardPlayReaches) {
    for (int from = 0; from < 5; ++from) {
        for (int to = 0; to < 5; ++to) {
            // A fresh movie for each of the 25 pairs, since the state after a seek depends on the
            // frames visited before.
            LoadedMovie loaded;
            loaded.feed(fiveFrameMovie());
            loaded.movie.gotoFrame(from);
            // Null when `from` is 0, because depth 2 is first filled on frame 1.
            SObject* keptAtDepth2 = loaded.movie.rootObject->childAtDepth(2);
            loaded.movie.gotoFrame(to);
            EXPECT_EQ(loaded.movie.currentFrame, to);
            // The object at depth 2 stays over a backward seek with the visibility frame 3
            // gave it: the replayed records that place it say nothing of visibility.
            std::string expected = kForwardStates[to];
            // From 3 to 1, for example, "1:1 2:2 " becomes "1:1 2:2h ". Going back to frame 0
            // removes the object, and frames 3 and 4 already list it as hidden.
            if (from >= 3 && (to == 1 || to == 2)) expected.replace(expected.find("2:2"), 3, "2:2h");
            EXPECT_EQ(loaded.displayState(), expected) << from << " -> " << to;
            // An object that the replay places again at its depth stays the same object.
            if (keptAtDepth2 && to >= 1) {
                EXPECT_EQ(loaded.movie.rootObject->childAtDepth(2), keptAtDepth2) << from << " -> " << to;
            }
        }
    }
}

TEST(Timeline, SkippedFramesQueueNoActionsAndTheTargetFrameDoes) {
    LoadedMovie loaded;
    loaded.feed(fiveFrameMovie());
    loaded.movie.gotoFrame(4);
    // The seek from 0 to 4 passes frame 2, whose action block must not be queued on the way.
    EXPECT_TRUE(loaded.player.actionPositions.empty());
    loaded.movie.gotoFrame(2);
    // Landing on frame 2 queues its block once, even though this seek goes backward.
    EXPECT_EQ(loaded.player.actionPositions.size(), 1u);
    EXPECT_FALSE(loaded.movie.isPlaying());
}

TEST(Timeline, LabelsAreFoundByFrameAndTheCurrentLabelFollowsThePlayHead) {
    LoadedMovie loaded;
    loaded.feed(fiveFrameMovie());
    EXPECT_EQ(loaded.movie.findLabel("four", 0, false), 3);
    EXPECT_EQ(loaded.movie.findLabel("FOUR", 0, true), 3);
    EXPECT_EQ(loaded.movie.findLabel("FOUR", 0, false), -1);
    // The search starts at the given frame and does not wrap, so starting at 4 misses the label on
    // 3.
    EXPECT_EQ(loaded.movie.findLabel("four", 4, false), -1);
    EXPECT_STREQ(loaded.movie.getFrameLabel(3), "four");
    EXPECT_EQ(loaded.movie.getFrameLabel(2), nullptr);
    EXPECT_EQ(loaded.movie.currentLabel(), nullptr);
    loaded.movie.gotoFrame(3);
    EXPECT_STREQ(loaded.movie.currentLabel(), "four");
    loaded.movie.gotoFrame(0);
    EXPECT_EQ(loaded.movie.currentLabel(), nullptr);
}

TEST(Timeline, AHalfLoadedMovieWaitsAtTheCutTagAndGoesOnWhenItArrives) {
    Bytes file = fiveFrameMovie();
    LoadedMovie loaded;
    // Up to the middle of frame 2's first tag.
    size_t cut = file.size() - 60;
    loaded.feed({Bytes(file.begin(), file.begin() + static_cast<long>(cut))}, false);
    loaded.advance(6);
    int32_t reached = loaded.movie.currentFrame;
    EXPECT_LT(reached, 4);
    EXPECT_TRUE(loaded.movie.isPlaying());
    loaded.feed({Bytes(file.begin() + static_cast<long>(cut), file.end())});
    // Only the frames still missing are advanced: from frame 1 that would be three. The calls made
    // while waiting must not be saved up and spent now.
    loaded.advance(4 - reached);
    EXPECT_EQ(loaded.movie.currentFrame, 4);
    EXPECT_EQ(loaded.displayState(), kForwardStates[4]);
}

TEST(Timeline, ALabelInAFrameNotYetLoadedIsNotFound) {
    Bytes file = fiveFrameMovie();
    LoadedMovie loaded;
    // The stream stays open with its last 40 bytes held back, and the search must answer -1 at
    // once.
    loaded.feed({Bytes(file.begin(), file.begin() + static_cast<long>(file.size() - 40))}, false);
    EXPECT_EQ(loaded.movie.findLabel("four", 0, false), -1);
}

TEST(Timeline, AHaltedPlayerAdvancesNoTimeline) {
    LoadedMovie loaded;
    loaded.feed(fiveFrameMovie());
    // Set after feeding, so frame 0 is already in place. Three advances would otherwise reach
    // frame 3, so a result of 0 cannot come from looping.
    loaded.player.setResourceLimitHit(true);
    loaded.advance(3);
    EXPECT_EQ(loaded.movie.currentFrame, 0);
}
