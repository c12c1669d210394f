// The segment queue that feeds a new decoder from the last key frame: its byte limits,
// trimming to the playback time and handing its markers back.

#include <gtest/gtest.h>

#include <vector>

#include "media/stream/SegmentQueue.h"
#include "media/video/MediaDecoder.h"
#include "tests/player/CountedMediaMarker.h"

using namespace coreplayer;

namespace {

constexpr uint32_t kKey = MediaMarker::kKeyFrame, kInter = MediaMarker::kInterFrame,
                   kDisposable = MediaMarker::kDisposableInterFrame,
                   kConfig = MediaMarker::kCodecConfiguration;

MediaMarker* segmentVideo(uint32_t timestamp, uint32_t frameClass, uint32_t size = 10) {
    return new CountedMediaMarker(MediaMarker::kVideoData, timestamp, frameClass, size);
}

MediaMarker* segmentAudio(uint32_t timestamp, uint32_t size = 10) {
    return new CountedMediaMarker(MediaMarker::kAudioData, timestamp, 0, size);
}

// Adds and lets go of the caller's reference: the queue keeps its own.
bool add(SegmentQueue& queue, MediaMarker* marker) {
    const bool kept = queue.add(marker);
    marker->release();
    return kept;
}

std::vector<uint32_t> movedBackTimes(const SegmentQueue& queue) {
    std::vector<MediaMarker*> list;
    queue.moveBack(list);
    std::vector<uint32_t> times;
    for (MediaMarker* marker : list) {
        times.push_back(marker->timestamp());
        marker->release();
    }
    return times;
}

constexpr uint32_t kMegabyte = 1048576;

}  // namespace

TEST(SegmentQueue, TrimDropsOnlyWhatLiesWhollyBeforeThePlaybackTime) {
    {
        SegmentQueue queue;
        add(queue, segmentVideo(0, kConfig));
        add(queue, segmentVideo(0, kKey));
        add(queue, segmentVideo(40, kDisposable));
        add(queue, segmentVideo(80, kInter));
        add(queue, segmentVideo(120, kKey));
        add(queue, segmentVideo(160, kDisposable));
        add(queue, segmentVideo(200, kDisposable));
        for (uint32_t t : {0u, 100u, 130u, 150u}) add(queue, segmentAudio(t));
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({1, 4}));
        // Inside the second segment: the first goes, its configuration is held and comes
        // first; the audio current at 170 stays, and so does the disposable frame at 200.
        queue.trim(170);
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({0}));
        EXPECT_NE(queue.heldConfiguration(), nullptr);
        EXPECT_EQ(movedBackTimes(queue), std::vector<uint32_t>({0, 120, 200, 150}));
        EXPECT_EQ(queue.byteCount(), 30u);
        EXPECT_EQ(queue.resyncTime(), 150);
        // The queue still holds its markers after handing them back.
        EXPECT_EQ(movedBackTimes(queue).size(), 4u);
        // Every audio marker after the time: nothing dropped.
        queue.trim(10);
        EXPECT_EQ(queue.audioCount(), 1u);
    }
    EXPECT_EQ(g_markersAlive, 0);
    SegmentQueue empty;
    EXPECT_TRUE(movedBackTimes(empty).empty());
    EXPECT_EQ(empty.resyncTime(), -1);
}

TEST(SegmentQueue, AboveThreeMegabytesTheFirstOfSeveralSegmentsGoes) {
    {
        SegmentQueue queue;
        add(queue, segmentVideo(0, kKey, 2 * kMegabyte));
        add(queue, segmentVideo(40, kDisposable, 100));
        add(queue, segmentVideo(80, kKey, kMegabyte));
        add(queue, segmentVideo(120, kInter, 1));
        // Over 3 MB: the disposable frame goes, still over: the first segment goes, and the
        // new marker is kept whatever its kind.
        EXPECT_TRUE(add(queue, segmentVideo(160, kInter, 10)));
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({0}));
        EXPECT_EQ(movedBackTimes(queue), std::vector<uint32_t>({80, 120, 160}));
        EXPECT_EQ(queue.byteCount(), kMegabyte + 11);
    }
    EXPECT_EQ(g_markersAlive, 0);
}

TEST(SegmentQueue, DownToOneSegmentOnlyAudioAndKeyFramesGetIn) {
    {
        SegmentQueue queue;
        add(queue, segmentVideo(0, kConfig, 1));
        add(queue, segmentVideo(0, kKey, 3 * kMegabyte));
        EXPECT_TRUE(add(queue, segmentAudio(10, 1)));
        // Over 3 MB with one segment: inter video stays out, audio comes in up to 4 MB.
        EXPECT_FALSE(add(queue, segmentVideo(40, kInter)));
        EXPECT_TRUE(add(queue, segmentAudio(20, kMegabyte)));
        EXPECT_FALSE(add(queue, segmentAudio(30)));
        // A key frame drops the whole video side and starts a new segment at index 0.
        EXPECT_TRUE(add(queue, segmentVideo(80, kKey, 5)));
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({0}));
        EXPECT_EQ(queue.heldConfiguration(), nullptr);
        EXPECT_EQ(movedBackTimes(queue), std::vector<uint32_t>({80, 10, 20}));
    }
    {
        // With no video at all, the key frame drops the audio too.
        SegmentQueue queue;
        add(queue, segmentAudio(0, 4 * kMegabyte));
        EXPECT_TRUE(add(queue, segmentVideo(80, kKey, 5)));
        EXPECT_EQ(movedBackTimes(queue), std::vector<uint32_t>({80}));
        EXPECT_EQ(queue.byteCount(), 5u);
    }
    EXPECT_EQ(g_markersAlive, 0);
}

TEST(SegmentQueue, DisposableFramesGoOnlyBeforeTheTimeAndKeepTheStartsRight) {
    {
        SegmentQueue queue;
        add(queue, segmentVideo(0, kKey));
        add(queue, segmentVideo(40, kDisposable));
        add(queue, segmentVideo(80, kKey));
        add(queue, segmentVideo(120, kDisposable));
        add(queue, segmentVideo(160, kKey));
        queue.dropDisposable(100);
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({0, 1, 3}));
        queue.dropDisposable(coreplayer::kAnyFrameTime);
        EXPECT_EQ(queue.segmentStarts(), std::vector<uint32_t>({0, 1, 2}));
        EXPECT_EQ(movedBackTimes(queue), std::vector<uint32_t>({0, 80, 160}));
    }
    EXPECT_EQ(g_markersAlive, 0);
}

TEST(SegmentQueue, TrimGoesBySegmentStartsAcrossGapsAndOverlaps) {
    struct Marker {
        uint32_t time;
        uint32_t frameClass;
    };
    struct Case {
        const char* name;
        std::vector<Marker> video;
        uint32_t trimTime;
        std::vector<uint32_t> kept;
    };
    const std::vector<Case> cases = {
        // Inside a gap between two segments: the first is still the current one.
        {"gap",
         {{0, kKey}, {40, kInter}, {80, kInter}, {5000, kKey}, {5040, kInter}},
         1000,
         {0, 40, 80, 5000, 5040}},
        {"after the gap", {{0, kKey}, {40, kInter}, {5000, kKey}, {5040, kInter}}, 5020, {5000, 5040}},
        // A segment stamped before the end of the one before it (a seek inside the
        // buffer): its start decides, the first segment goes whole.
        {"overlap", {{0, kKey}, {40, kInter}, {80, kInter}, {60, kKey}, {100, kInter}}, 70, {60, 100}},
        // Only one segment goes per trim.
        {"three segments", {{0, kKey}, {40, kKey}, {80, kKey}, {120, kInter}}, 200, {40, 80, 120}},
        {"no key frame", {{0, kInter}, {40, kDisposable}, {80, kInter}}, 60, {0, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentQueue queue;
        for (const Marker& marker : c.video) add(queue, segmentVideo(marker.time, marker.frameClass));
        queue.trim(c.trimTime);
        EXPECT_EQ(movedBackTimes(queue), c.kept);
        EXPECT_EQ(queue.byteCount(), 10 * c.kept.size());
    }
    EXPECT_EQ(g_markersAlive, 0);
}
