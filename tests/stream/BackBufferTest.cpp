// The back buffer of a server stream that seeks in its buffer: how much it keeps behind
// the play position, where a local seek restarts each queue (key frame, repeated
// configurations, metadata), what a seek outside the buffered data leaves alone, and the
// frames a step lands on, in presentation order.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/stream/BackBufferFixture.h"

using namespace coreplayer;

namespace {

class BackBufferTest : public BackBufferFixture {};

const std::vector<uint8_t> kAvcSequenceHeader = {0x17, 0x00};
const std::vector<uint8_t> kAvcKeyFrame = {0x17, 0x01};

TEST_F(BackBufferTest, KeepsAboutItsTimeBehindThePlayPositionAndNoMore) {
    const auto& tags = clip("sorenson");
    if (tags.empty()) GTEST_SKIP() << "ffmpeg is absent";
    for (uint32_t window : {1000u, 3000u, 5000u}) {
        SCOPED_TRACE(window);
        auto& stream = seekingCore(window);
        enqueue(tags);
        size_t largest = 0;
        for (uint32_t t = 0; t <= 11000; t += 40) {
            playTo(t);
            largest = std::max(largest, stream.buffer().backBufferCount());
            if (t < window + 1000) continue;
            // The kept video starts at the first key picture (one a second) within the
            // window behind the position.
            const int64_t front = stream.buffer().backBufferFrontTime();
            ASSERT_NE(front, NetStreamBuffer::kNone);
            EXPECT_EQ(front % 1000, 0) << t;
            EXPECT_LE(int64_t(t) - front, int64_t(window)) << t;
            EXPECT_GT(int64_t(t) - front, int64_t(window) - 1000) << t;
            const double length = stream.buffer().backBufferLength();
            EXPECT_GT(length, window - 1000.0) << t;
            EXPECT_LE(length, window + 200.0) << t;
        }
        // 25 pictures and about 11 sound blocks a second, over the window, a picture
        // interval of key frame slack and what is handed on ahead.
        EXPECT_LE(largest, size_t(25 * (window + 1240) / 1000 + 1));
        core.reset();
    }
}

TEST_F(BackBufferTest, ALocalSeekBackRestartsAtTheKeyFrameBehindTheHeldConfiguration) {
    const auto& tags = clip("h264");
    if (tags.empty()) GTEST_SKIP() << "ffmpeg is absent";
    auto& stream = seekingCore(3000);
    enqueue(tags);
    for (uint32_t t = 0; t <= 6000; t += 40) playTo(t);
    const size_t commands = commandsSent();
    ASSERT_TRUE(stream.buffer().seekTo(4500));
    EXPECT_EQ(stream.streamTimeMs(), 4500u);
    const auto video = takeQueued(StreamQueue::kVideo);
    ASSERT_GE(video.size(), 3u);
    // The stream's only configuration came first in the file and was trimmed off long
    // ago: a copy of the held one stands in front of the key picture at 4 s.
    EXPECT_EQ(video[0], (Queued{4000, kAvcSequenceHeader}));
    EXPECT_EQ(video[1], (Queued{4000, kAvcKeyFrame}));
    EXPECT_EQ(video[2].head[0] >> 4, 2);
    // Sound restarts at the target behind a copy of its configuration.
    const auto audio = takeQueued(StreamQueue::kAudio);
    ASSERT_GE(audio.size(), 2u);
    EXPECT_EQ(audio[0], (Queued{4500, {0xAF, 0x00}}));
    EXPECT_GE(audio[1].timestamp, 4500u);
    EXPECT_LT(audio[1].timestamp, 4500u + 30);
    // The metadata, held since it was trimmed, is repeated at the target.
    const auto data = takeQueued(StreamQueue::kData, 13);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].timestamp, 4500u);
    EXPECT_EQ(std::string(data[0].head.begin() + 3, data[0].head.end()), "onMetaData");
    EXPECT_EQ(commandsSent(), commands);
}

TEST_F(BackBufferTest, ALocalSeekForwardCutsTheQueueAtTheKeyFrameBeforeTheTarget) {
    const auto& tags = clip("h264");
    if (tags.empty()) GTEST_SKIP() << "ffmpeg is absent";
    auto& stream = seekingCore(3000);
    enqueue(tags);
    for (uint32_t t = 0; t <= 6000; t += 40) playTo(t);
    ASSERT_TRUE(stream.buffer().seekTo(9500));
    // What lay between goes behind: the back buffer now reaches to the new start.
    EXPECT_GT(stream.buffer().backBufferLength(), 5000.0);
    const auto video = takeQueued(StreamQueue::kVideo);
    ASSERT_GE(video.size(), 2u);
    EXPECT_EQ(video[0], (Queued{9000, kAvcSequenceHeader}));
    EXPECT_EQ(video[1], (Queued{9000, kAvcKeyFrame}));
}

TEST_F(BackBufferTest, ASeekOutsideTheBufferedDataChangesNothing) {
    auto& stream = seekingCore(3000);
    for (uint32_t t = 0; t <= 2000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    for (uint32_t t = 0; t <= 1200; t += 40) playTo(t, 0);
    const size_t behind = stream.buffer().backBufferCount();
    const size_t queued = stream.buffer().count(StreamQueue::kVideo);
    for (uint32_t target : {2001u, 5000u}) {
        EXPECT_FALSE(stream.buffer().seekTo(target)) << target;
        EXPECT_EQ(stream.buffer().backBufferCount(), behind);
        EXPECT_EQ(stream.buffer().count(StreamQueue::kVideo), queued);
        EXPECT_EQ(stream.streamTimeMs(), 1200u);
    }
    // The newest queued message is still inside.
    EXPECT_TRUE(stream.buffer().seekTo(2000));
    EXPECT_EQ(takeQueued(StreamQueue::kVideo).front().timestamp, 2000u);
}

TEST_F(BackBufferTest, VideoInfoFramesMetByALocalSeekAreRemoved) {
    auto& stream = seekingCore(3000);
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->message(9, 40, {0x52, 0x00}), false);
    stream.enqueueMessage(connection->video(80, 2), false);
    stream.enqueueMessage(connection->message(9, 120, {0x52, 0x01}), false);
    stream.enqueueMessage(connection->video(160, 2), false);
    playTo(40, 0);
    ASSERT_TRUE(stream.buffer().seekTo(140));
    const auto video = takeQueued(StreamQueue::kVideo, 1);
    EXPECT_EQ(video, (std::vector<Queued>{{0, {0x12}}, {80, {0x22}}, {160, {0x22}}}));
}

TEST_F(BackBufferTest, DataRestartsBehindTheMetadataOrStaysJoinedWithoutIt) {
    auto metaData = [&](uint32_t t) {
        return connection->message(18, t,
                                   {2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 3, 0, 0, 9});
    };
    struct Case {
        bool withMetaData;
        std::vector<uint32_t> dataAfterSeek;
    };
    for (const Case& c : {Case{false, {0, 100, 300}}, Case{true, {200, 300}}}) {
        SCOPED_TRACE(c.withMetaData);
        auto& stream = seekingCore(3000);
        stream.enqueueMessage(connection->video(0), false);
        stream.enqueueMessage(connection->video(400, 2), false);
        stream.enqueueDataMessage(c.withMetaData ? metaData(0) : connection->data(0), false);
        stream.enqueueDataMessage(connection->data(100), false);
        stream.enqueueDataMessage(connection->data(300), false);
        playTo(100, 0);
        ASSERT_TRUE(stream.buffer().seekTo(200));
        std::vector<uint32_t> times;
        for (const Queued& queued : takeQueued(StreamQueue::kData)) times.push_back(queued.timestamp);
        EXPECT_EQ(times, c.dataAfterSeek);
        core.reset();
    }
}

TEST_F(BackBufferTest, TheFrameAtAPendingSeeksTargetStaysInTheBackBuffer) {
    auto& stream = seekingCore(3000);
    for (uint32_t t = 0; t <= 2000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    playTo(1000, 0);
    const StreamCall call = {CommandValue::undefined(), CommandValue::of(std::string("step")),
                             CommandValue::undefined(), CommandValue::of(600.0)};
    ASSERT_TRUE(stream.seekInBuffer(600, call, false, true));
    ASSERT_TRUE(stream.seekPending());
    // Handed on again from the key frame at 400: the frame at 600 is kept, so a step
    // back from 640 lands on it.
    playTo(1000, 0);
    stream.setStreamTime(0.64);
    EXPECT_EQ(stream.buffer().stepTarget(-1), 600);
}

// The presentation times of the clip's pictures, in presentation order.
std::vector<uint32_t> pictureTimes(const std::vector<mediatest::FlvTag>& tags) {
    std::vector<uint32_t> times;
    for (const auto& tag : tags) {
        if (tag.type != 9 || tag.payload.size() < 5 || tag.payload[1] != 1) continue;
        const auto message = net::RtmpMessage::make(9, 1, tag.timestamp, tag.payload);
        times.push_back(presentationTime(message));
    }
    std::sort(times.begin(), times.end());
    return times;
}

TEST_F(BackBufferTest, AStepCountsFramesInPresentationOrder) {
    const auto& tags = clip("h264");
    if (tags.empty()) GTEST_SKIP() << "ffmpeg is absent";
    const std::vector<uint32_t> shown = pictureTimes(tags);
    // B pictures: the stored order is not the presentation order.
    std::vector<uint32_t> stored;
    for (const auto& tag : tags)
        if (tag.type == 9 && tag.payload.size() >= 5 && tag.payload[1] == 1)
            stored.push_back(presentationTime(net::RtmpMessage::make(9, 1, tag.timestamp, tag.payload)));
    ASSERT_FALSE(std::is_sorted(stored.begin(), stored.end()));
    auto& stream = seekingCore(3000);
    enqueue(tags);
    for (uint32_t t = 0; t <= 6000; t += 40) playTo(t);
    const auto reference = std::find(shown.begin(), shown.end(), 6000u + 80);
    ASSERT_NE(reference, shown.end());
    stream.setStreamTime(*reference / 1000.0);
    for (int32_t frames : {1, 2, 3, 5, 6, 9, 20, -1, -2, -3, -6, -11}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(stream.buffer().stepTarget(frames), int64_t(*(reference + frames)));
    }
}

TEST_F(BackBufferTest, AStepFindsNothingOutsideTheBufferedFrames) {
    auto& stream = seekingCore(3000);
    EXPECT_EQ(stream.buffer().stepTarget(1), NetStreamBuffer::kNone);
    for (uint32_t t = 0; t <= 400; t += 40) stream.enqueueMessage(connection->video(t, t ? 2 : 1), false);
    playTo(200, 0);
    EXPECT_EQ(stream.buffer().stepTarget(1), 240);
    EXPECT_EQ(stream.buffer().stepTarget(5), 400);
    EXPECT_EQ(stream.buffer().stepTarget(6), NetStreamBuffer::kNone);
    EXPECT_EQ(stream.buffer().stepTarget(-5), 0);
    EXPECT_EQ(stream.buffer().stepTarget(-6), NetStreamBuffer::kNone);
    EXPECT_EQ(stream.buffer().stepTarget(-40), NetStreamBuffer::kNone);
}

}  // namespace
