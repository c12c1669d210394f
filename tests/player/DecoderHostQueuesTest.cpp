// The three containers between the stream engine and the decode threads: the marker
// queues with their late-video rule, the decoded-frame queue with its due time and
// drops, and the PCM block buffer.

#include <gtest/gtest.h>

#include <vector>

#include "media/stream/MediaMarker.h"
#include "media/video/DecodedFrameQueue.h"
#include "media/video/DecoderListener.h"
#include "media/video/MediaMarkerQueue.h"
#include "media/video/PcmBlockBuffer.h"
#include "tests/player/CountedMediaMarker.h"

using namespace coreplayer;

namespace {

MediaMarker* videoMarker(uint32_t timestamp, uint32_t frameType) {
    return new CountedMediaMarker(MediaMarker::kVideoData, timestamp, frameType);
}

constexpr uint32_t K = MediaMarker::kKeyFrame, I = MediaMarker::kInterFrame,
                   G = MediaMarker::kGeneratedKeyFrame;

}  // namespace

TEST(MediaMarkerQueue, LateVideoResumesAtTheLastKeyFrameAtOrBeforeNow) {
    struct Marker {
        uint32_t timestamp;
        uint32_t frameType;
    };
    struct Case {
        const char* what;
        std::vector<Marker> markers;
        uint32_t now;
        uint32_t returned;
        uint32_t dropped;
    };
    const std::vector<Case> cases = {
        {"all past, no key frame", {{0, I}, {40, I}, {80, I}}, 500, 0, 0},
        {"key frame in the past", {{0, I}, {40, K}, {80, I}, {120, I}}, 100, 40, 1},
        {"the newest past key frame wins", {{0, K}, {40, I}, {80, K}, {120, I}, {160, I}}, 130, 80, 2},
        {"a future marker steps back", {{0, K}, {40, I}, {80, K}, {120, I}}, 100, 80, 2},
        {"nothing is late", {{200, I}, {240, K}}, 100, 200, 0},
        {"a generated key frame stops the walk", {{0, K}, {40, I}, {80, G}, {120, I}}, 500, 80, 2},
        {"one marker", {{900, I}}, 100, 900, 0},
        {"across the wrap", {{0xFFFFFFC0u, K}, {0, I}, {40, K}, {80, I}}, 60, 40, 2},
    };
    for (const Case& c : cases) {
        MediaMarkerQueue queue;
        for (const Marker& m : c.markers) queue.push(videoMarker(m.timestamp, m.frameType));
        uint32_t dropped = 99;
        MediaMarker* marker = queue.popForTime(c.now, dropped);
        ASSERT_NE(marker, nullptr) << c.what;
        EXPECT_EQ(marker->timestamp(), c.returned) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
        EXPECT_EQ(queue.byteCount(), 10u * (c.markers.size() - c.dropped - 1)) << c.what;
        marker->release();
    }
    EXPECT_EQ(g_markersAlive, 0);
    MediaMarkerQueue empty;
    uint32_t dropped = 0;
    EXPECT_EQ(empty.popForTime(0, dropped), nullptr);
}

TEST(MediaMarkerQueue, ClearKeepsOnlyTheOldestConfiguration) {
    MediaMarkerQueue queue;
    queue.push(videoMarker(0, K));
    auto* first = new CountedMediaMarker(MediaMarker::kVideoConfiguration, 10, 0, 3);
    queue.push(first);
    queue.push(new CountedMediaMarker(MediaMarker::kVideoConfiguration, 20, 0, 3));
    queue.push(videoMarker(30, I));
    EXPECT_EQ(queue.duration(), 30);
    queue.clear(true);
    EXPECT_EQ(g_markersAlive, 1);
    EXPECT_EQ(queue.byteCount(), 3u);
    EXPECT_EQ(queue.duration(), 0);
    MediaMarker* kept = queue.pop();
    EXPECT_EQ(kept, first);
    kept->release();
    queue.push(videoMarker(0, K));
    queue.clear(false);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(g_markersAlive, 0);
}

namespace {

// The owner every discarded picture goes back to.
struct FrameOwner : MediaDecoder {
    std::vector<uint32_t> returned;
    void releaseFrame(DecodedFrame& frame) override { returned.push_back(frame.timestamp); }
};

DecodedFrame picture(uint32_t timestamp) {
    DecodedFrame frame;
    frame.timestamp = timestamp;
    frame.platformSurface = &frame;
    return frame;
}

}  // namespace

TEST(DecodedFrameQueue, APictureIsDueHalfWayFromThePreviousOne) {
    auto* owner = new FrameOwner;
    {
        DecodedFrameQueue queue(*owner, 2);
        DecodedFrame out;
        ASSERT_TRUE(queue.push(picture(1000), 0));
        ASSERT_TRUE(queue.take(kAnyFrameTime, out, false));
        EXPECT_EQ(out.timestamp, 1000u);
        ASSERT_TRUE(queue.push(picture(1040), 1000));
        struct Step {
            uint32_t now;
            bool due;
        };
        for (const Step& step : {Step{1000, false}, Step{1019, false}, Step{1020, true}}) {
            EXPECT_EQ(queue.take(step.now, out, false), step.due) << step.now;
        }
        EXPECT_EQ(out.timestamp, 1040u);
        // Forced, a picture leaves before its time.
        ASSERT_TRUE(queue.push(picture(2000), 1020));
        EXPECT_TRUE(queue.take(1021, out, true));
        EXPECT_EQ(out.timestamp, 2000u);
        EXPECT_TRUE(owner->returned.empty());
    }
    owner->release();
}

TEST(DecodedFrameQueue, OvertakenPicturesAreDroppedAndReplacedOnesAreNot) {
    auto* owner = new FrameOwner;
    {
        DecodedFrameQueue queue(*owner, 3);
        ASSERT_TRUE(queue.push(picture(100), 0));
        ASSERT_TRUE(queue.push(picture(200), 0));
        // Not later than the newest queued picture: it replaces it, uncounted.
        ASSERT_TRUE(queue.push(picture(150), 0));
        EXPECT_EQ(owner->returned, std::vector<uint32_t>({200}));
        ASSERT_TRUE(queue.push(picture(300), 0));
        EXPECT_FALSE(queue.push(picture(400), 0));
        EXPECT_FALSE(queue.hasFreeSlot());
        // At 160 the picture at 150 is due, so the one at 100 was overtaken.
        DecodedFrame out;
        ASSERT_TRUE(queue.take(160, out, true));
        EXPECT_EQ(out.timestamp, 150u);
        EXPECT_EQ(queue.droppedCount(), 1u);
        EXPECT_EQ(owner->returned, std::vector<uint32_t>({200, 100}));
        queue.reset();
        EXPECT_EQ(owner->returned, std::vector<uint32_t>({200, 100, 300}));
        EXPECT_FALSE(queue.take(kAnyFrameTime, out, true));
    }
    owner->release();
}

namespace {

struct FormatListener : DecoderListener {
    std::vector<uint32_t> formatTimes;
    void audioFormatChanged(uint32_t time, uint32_t, uint8_t, uint8_t) override {
        formatTimes.push_back(time);
    }
};

void writePcm(PcmBlockBuffer& buffer, uint32_t timestamp, uint32_t bytes, uint8_t value) {
    uint8_t* data = nullptr;
    ASSERT_GE(buffer.acquireWriteBlock(data), bytes);
    std::fill(data, data + bytes, value);
    buffer.commitPcm(timestamp, bytes);
}

}  // namespace

TEST(PcmBlockBuffer, KeepsOneBlockBackAndLendsOneAtATime) {
    PcmBlockBuffer buffer(nullptr, 10, 4096);
    EXPECT_EQ(buffer.freeCapacity(), 36864);
    uint8_t* data = nullptr;
    EXPECT_EQ(buffer.acquireWriteBlock(data), 4096u);
    uint8_t* second = nullptr;
    EXPECT_EQ(buffer.acquireWriteBlock(second), 0u);
    // An empty commit keeps the block for the next lend.
    buffer.commitPcm(0, 0);
    uint8_t* again = nullptr;
    EXPECT_EQ(buffer.acquireWriteBlock(again), 4096u);
    EXPECT_EQ(again, data);
    buffer.commitPcm(0, 100);
    for (uint32_t block = 1; block < 9; ++block) writePcm(buffer, block * 10, 100, 1);
    EXPECT_EQ(buffer.freeCapacity(), 0);
    EXPECT_EQ(buffer.acquireWriteBlock(data), 0u);
    EXPECT_EQ(data, nullptr);
}

TEST(PcmBlockBuffer, ReadsAcrossBlocksWithTheFirstBytesTime) {
    PcmBlockBuffer buffer(nullptr, 10, 4096);
    buffer.setBytesPerSecond(1000);
    writePcm(buffer, 500, 100, 1);
    writePcm(buffer, 600, 100, 2);
    std::vector<uint8_t> out(150);
    uint32_t timestamp = 0;
    EXPECT_EQ(buffer.read(out.data(), 50, timestamp), 50u);
    EXPECT_EQ(timestamp, 500u);
    EXPECT_EQ(buffer.read(out.data(), 150, timestamp), 150u);
    EXPECT_EQ(timestamp, 550u);
    EXPECT_EQ(out[49], 1);
    EXPECT_EQ(out[50], 2);
    EXPECT_EQ(buffer.read(out.data(), 150, timestamp), 0u);
    EXPECT_EQ(buffer.freeCapacity(), 36864);
}

TEST(PcmBlockBuffer, GapsReadAsSilenceUntilTheNextBlock) {
    PcmBlockBuffer buffer(nullptr, 10, 4096);
    buffer.setBytesPerSecond(1000);
    uint8_t* data = nullptr;
    buffer.acquireWriteBlock(data);
    buffer.commitGap(100);
    std::vector<uint8_t> out(3000, 7);
    uint32_t timestamp = 0;
    // The only block: silence on every read.
    for (int read = 0; read < 3; ++read) {
        std::fill(out.begin(), out.end(), 7);
        EXPECT_EQ(buffer.read(out.data(), 700, timestamp), 700u);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[699], 0);
    }
    EXPECT_EQ(timestamp, 100u + 2100u);
    // With a block 50 ms after the gap's current time, 50 bytes of silence are left.
    writePcm(buffer, timestamp + 50, 20, 9);
    EXPECT_EQ(buffer.read(out.data(), 3000, timestamp), 50u);
    EXPECT_EQ(buffer.read(out.data(), 3000, timestamp), 20u);
    EXPECT_EQ(out[0], 9);
}

TEST(PcmBlockBuffer, FormatBlocksReachTheListenerAndOutliveAReset) {
    FormatListener listener;
    PcmBlockBuffer buffer(&listener, 10, 4096);
    uint8_t* data = nullptr;
    buffer.acquireWriteBlock(data);
    buffer.commitFormat(0, 8000, 1, 2);
    writePcm(buffer, 0, 64, 1);
    buffer.acquireWriteBlock(data);
    buffer.commitFormat(40, 11025, 2, 2);
    writePcm(buffer, 40, 64, 2);
    buffer.reset();
    std::vector<uint8_t> out(64);
    uint32_t timestamp = 0;
    EXPECT_EQ(buffer.read(out.data(), 64, timestamp), 0u);
    EXPECT_EQ(listener.formatTimes, std::vector<uint32_t>({40}));
    EXPECT_EQ(buffer.bytesPerSecond(), 11025u * 4);
    EXPECT_EQ(buffer.read(out.data(), 64, timestamp), 0u);
    EXPECT_EQ(buffer.freeCapacity(), 36864);
}
