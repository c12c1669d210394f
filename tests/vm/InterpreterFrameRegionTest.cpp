// The frame region of the interpreter's in-place activations: frames in stack order
// across its chunks, chunks kept for the next descent, the limit, and the collector's
// view of what frames hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/memory/GC.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/interp/InterpreterFrameRegion.h"

namespace Quenvar {
namespace {

class InterpreterFrameRegionTest : public CoreTest {
protected:
    // A fresh text in `slot`, which nothing else refers to.
    __attribute__((noinline)) void storeFreshText(Atom* slot) {
        *slot = stringToAtom(latin1("held by a frame only"));
    }
};

struct Frame {
    char* start;
    size_t bytes;
};

// Takes frames of the given sizes in order, each filled with its own byte; null frames
// end the list.
std::vector<Frame> takeFrames(InterpreterFrameRegion& region, const std::vector<size_t>& sizes) {
    std::vector<Frame> frames;
    for (size_t bytes : sizes) {
        auto* start = static_cast<char*>(region.take(bytes));
        if (!start) break;
        std::memset(start, int(frames.size() + 1), bytes);
        frames.push_back({start, bytes});
    }
    return frames;
}

void giveBackFrom(InterpreterFrameRegion& region, std::vector<Frame>& frames, size_t depth) {
    while (frames.size() > depth) {
        region.giveBack(frames.back().start);
        frames.pop_back();
    }
}

// Frames of mixed sizes deep enough to fill several chunks never overlap, keep what
// was written into them while deeper ones come and go, and a second descent to any
// depth gets the same addresses: the chunks of the first are kept.
TEST_F(InterpreterFrameRegionTest, FramesAcrossChunksNeverOverlapAndADescentAgainReusesThem) {
    InterpreterFrameRegion region(gc);
    std::vector<size_t> sizes;
    for (int i = 0; i < 120; ++i) sizes.push_back(size_t(8 * (20 + (i * 37) % 90)));
    std::vector<Frame> first = takeFrames(region, sizes);
    ASSERT_EQ(first.size(), sizes.size());
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j)
            EXPECT_TRUE(first[j].start >= first[i].start + first[i].bytes ||
                        first[j].start + first[j].bytes <= first[i].start)
                << i << " and " << j;
    const std::vector<Frame> addresses = first;

    for (size_t depth : {100u, 60u, 7u, 1u, 0u}) {
        giveBackFrom(region, first, depth);
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(first[i].start[first[i].bytes - 1], char(i + 1)) << "frame " << i << " kept its values";
        for (size_t i = depth; i < sizes.size(); ++i) {
            first.push_back({static_cast<char*>(region.take(sizes[i])), sizes[i]});
            std::memset(first.back().start, int(i + 1), sizes[i]);
            EXPECT_EQ(first.back().start, addresses[i].start) << "depth " << depth << ", frame " << i;
        }
    }
    giveBackFrom(region, first, 0);
    region.giveBackAll();
    EXPECT_EQ(region.take(sizes[0]), addresses[0].start) << "after every frame ended, the first chunk again";
}

// With lent room the first frames lie in it, deeper ones in chunks of the region's own,
// and after every frame has ended (also all at once, as a throw ends them) the lent
// room comes first again; the lent room is never given to the system (the sanitizer
// build sees a free of it).
TEST_F(InterpreterFrameRegionTest, LentRoomTakesTheFirstFramesAndComesFirstAgain) {
    alignas(8) char room[1024];
    const auto inRoom = [&](const Frame& frame) {
        return frame.start >= room && frame.start + frame.bytes <= room + sizeof(room);
    };
    {
        InterpreterFrameRegion region(gc, room, sizeof(room));
        std::vector<Frame> frames = takeFrames(region, {256, 256, 256, 256, 256});
        ASSERT_EQ(frames.size(), 5u);
        EXPECT_TRUE(inRoom(frames[0]) && inRoom(frames[1]) && inRoom(frames[2]));
        EXPECT_FALSE(inRoom(frames[3]) || inRoom(frames[4]));
        const char* first = frames[0].start;
        giveBackFrom(region, frames, 0);
        EXPECT_EQ(region.take(256), first);
        takeFrames(region, {256, 256, 256, 256});
        region.giveBackAll();
        EXPECT_EQ(region.take(256), first) << "after a throw ended every frame";
    }
    InterpreterFrameRegion tooSmall(gc, room, 16);
    const std::vector<Frame> frames = takeFrames(tooSmall, {64});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(inRoom(frames[0])) << "room too small to hold a chunk's header is not used";
}

// A frame larger than every chunk so far gets a chunk of its own; a kept chunk too small
// for the frame at its place is replaced.
TEST_F(InterpreterFrameRegionTest, AFrameLargerThanTheChunksGetsRoom) {
    InterpreterFrameRegion region(gc);
    std::vector<Frame> frames = takeFrames(region, {64, 3 * InterpreterFrameRegion::kFirstChunkBytes, 64});
    ASSERT_EQ(frames.size(), 3u);
    giveBackFrom(region, frames, 1);
    std::vector<Frame> larger = takeFrames(region, {40 * InterpreterFrameRegion::kFirstChunkBytes, 64});
    ASSERT_EQ(larger.size(), 2u);
    EXPECT_EQ(frames[0].start[63], char(1));
}

// Past its limit the region refuses a frame; what it refused it gives once frames end.
TEST_F(InterpreterFrameRegionTest, TheRegionRefusesFramesBeyondItsLimit) {
    InterpreterFrameRegion region(gc);
    const size_t bytes = 48 * 1024;
    std::vector<Frame> frames = takeFrames(region, std::vector<size_t>(100, bytes));
    EXPECT_LT(frames.size(), 100u);
    EXPECT_GE(frames.size() * bytes, InterpreterFrameRegion::kMaxBytes / 4);
    EXPECT_EQ(region.take(bytes), nullptr) << "refused again";
    region.giveBack(frames.back().start);
    EXPECT_EQ(region.take(bytes), frames.back().start);
}

// A value that only a frame holds, in a later chunk, survives reaps and a collection
// that does not scan the native stack.
TEST_F(InterpreterFrameRegionTest, TheCollectorKeepsWhatOnlyAFrameHolds) {
    InterpreterFrameRegion region(gc);
    takeFrames(region, {1024, 1024, 1024});
    auto* slot = static_cast<Atom*>(region.take(64));
    storeFreshText(slot);
    gc->zct().reap(false);
    gc->collect(false, true);
    for (int i = 0; i < 2000; ++i) latin1("something else of the same length");
    EXPECT_EQ(textOf(atomString(*slot)), u"held by a frame only");
}

}  // namespace
}  // namespace Quenvar
