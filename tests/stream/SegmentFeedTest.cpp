// The stream's segment queue in use: it holds what the decoder took since the key frame
// at or before the play position, feeds a decoder that asked to be fed again from that
// key frame, and lets go of everything on a codec change and on close.

#include <gtest/gtest.h>

#include "tests/stream/LoggingDecoder.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

class SegmentFeedTest : public StreamFixture {
protected:
    // The held markers' times, read with the decode thread stopped.
    std::vector<uint32_t> heldTimes() {
        std::vector<MediaMarker*> markers;
        {
            std::lock_guard live(core->liveQueue().lock());
            std::lock_guard buffer(core->buffer().lock());
            core->segments().moveBack(markers);
        }
        std::vector<uint32_t> times;
        for (MediaMarker* marker : markers) {
            times.push_back(marker->timestamp());
            marker->release();
        }
        return times;
    }
    void enqueueVideo(uint32_t from, uint32_t to, uint8_t codec = 2) {
        for (uint32_t t = from; t <= to; t += 40)
            core->enqueueMessage(connection->video(t, t % 400 ? 2 : 1, codec), false);
    }
    static std::vector<uint32_t> every40(uint32_t from, uint32_t to) {
        std::vector<uint32_t> times;
        for (uint32_t t = from; t <= to; t += 40) times.push_back(t);
        return times;
    }

    LoggingDecoders decoders;
};

TEST_F(SegmentFeedTest, HoldsWhatTheDecoderTookSinceTheKeyFrameBeforeThePlayPosition) {
    auto& stream = playingCore(100, decoders.environment());
    enqueueVideo(0, 4000);
    ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 1500; }));
    stream.stopDataFeeder();
    const auto held = heldTimes();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held, every40(1200, held.back()));
    EXPECT_GE(held.back(), 1500u);
    EXPECT_EQ(stream.segments().byteCount(), 4 * held.size());
    stream.close();
    EXPECT_EQ(stream.segments().byteCount(), 0u);
    EXPECT_TRUE(heldTimes().empty());
}

TEST_F(SegmentFeedTest, ADecoderThatAsksToBeFedAgainGetsTheSegmentFromItsKeyFrame) {
    auto& stream = playingCore(100, decoders.environment());
    enqueueVideo(0, 4000);
    ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 1500; }));
    stream.stopDataFeeder();
    const auto held = heldTimes();
    decoders.log.take();
    decoders.last->openedWith.listener->resyncToSegments();
    stream.startDataFeeder();
    std::vector<std::string> log;
    ASSERT_TRUE(stepUntil([&] {
        for (auto& entry : decoders.log.take()) log.push_back(entry);
        return log.size() > held.size();
    }));
    EXPECT_EQ(decoders.last->seekTimes().back(), 1200u);
    // The held markers come again in their order, then the queue goes on after them.
    for (size_t index = 0; index < held.size(); ++index)
        EXPECT_EQ(log[index], "v" + std::to_string(held[index]));
    EXPECT_EQ(log[held.size()], "v" + std::to_string(held.back() + 40));
}

TEST_F(SegmentFeedTest, ACodecChangeLeavesNothingOfTheOldCodecToFeedAgain) {
    auto& stream = playingCore(100, decoders.environment());
    enqueueVideo(0, 200);
    enqueueVideo(240, 1200, 4);
    ASSERT_TRUE(stepUntil([&] { return decoders.opened.size() == 2 && stream.buffer().empty(); }));
    stream.stopDataFeeder();
    for (uint32_t time : heldTimes()) EXPECT_GE(time, 240u);
}

}  // namespace
