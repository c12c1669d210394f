// The clock data messages are due at: at buffer time 0 the live audio output's time (the
// last audio given it until it has played a buffer), and none at all once the audio is
// gone or has been silent for more than 500 ms; while paused, the stream time.

#include <gtest/gtest.h>

#include "host/audiotoolbox/AudioQueue.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

class DataClockTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    }
    // A server stream whose script set the buffer time to 0 while it played.
    NetStreamCore& directStream() {
        auto& stream = playingCore(1000);
        stream.setBufferTime(0);
        // Nothing to open a decoder for: the live audio plays on its own.
        stream.decodeStep();
        EXPECT_TRUE(stream.feederRunning());
        return stream;
    }
    // 20 ms of PCM at `timestamp`, waited for until the decode thread took it.
    bool audio(NetStreamCore& stream, uint32_t timestamp) {
        std::vector<uint8_t> payload(1 + 441 * 2, 0);
        payload[0] = 0x0A;
        stream.enqueueMessage(connection->message(8, timestamp, std::move(payload)), true);
        return liveAudioTaken(stream);
    }
    bool due(NetStreamCore& stream) {
        StreamMessagePtr message = stream.takeDueDataMessage();
        if (!message) return false;
        stream.releaseMessage(std::move(message));
        return true;
    }
};

TEST_F(DataClockTest, AtBufferTimeZeroWithoutAudioDataIsDueAtOnce) {
    auto& stream = directStream();
    stream.enqueueMessage(connection->data(5000), true);
    EXPECT_TRUE(due(stream));
    stream.close();
}

TEST_F(DataClockTest, AtBufferTimeZeroDataWaitsForTheLiveAudio) {
    auto& stream = directStream();
    for (uint32_t t = 0; t <= 4000; t += 20) {
        ASSERT_TRUE(audio(stream, t));
        advanceMs(1);
    }
    stream.enqueueMessage(connection->data(5000), true);
    EXPECT_EQ(stream.dataClockMs(), 4000u) << "the last audio given, nothing played yet";
    EXPECT_FALSE(due(stream));
    for (uint32_t t = 4020; t <= 5000; t += 20) {
        ASSERT_TRUE(audio(stream, t));
        advanceMs(1);
    }
    EXPECT_TRUE(due(stream));
    stream.close();
}

TEST_F(DataClockTest, AtBufferTimeZeroDataStopsWaitingForSilentAudio) {
    auto& stream = directStream();
    ASSERT_TRUE(audio(stream, 0));
    stream.enqueueMessage(connection->data(5000), true);
    advanceMs(500);
    EXPECT_FALSE(due(stream)) << "silent for 500 ms";
    advanceMs(1);
    EXPECT_TRUE(due(stream)) << "silent for longer";
    stream.close();
}

TEST_F(DataClockTest, APausedStreamsDataClockIsItsStreamTime) {
    auto& stream = playingCore(1000);
    stream.setStreamTime(2.5);
    stream.setPaused(true);
    EXPECT_EQ(stream.dataClockMs(), 2500u);
    stream.enqueueMessage(connection->data(2500), false);
    stream.enqueueMessage(connection->data(2600), false);
    EXPECT_TRUE(due(stream));
    EXPECT_FALSE(due(stream));
    EXPECT_EQ(stream.lastDataClock(), 2500u);
    stream.close();
}

}  // namespace
