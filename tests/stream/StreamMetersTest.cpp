// The stream's rate meters and stream clock on a connection whose time the test sets,
// and the small message tests of the play buffer.

#include <gtest/gtest.h>

#include "media/stream/RateMeter.h"
#include "media/stream/StreamClock.h"
#include "media/stream/StreamMessage.h"
#include "tests/stream/StreamTestWorld.h"

using namespace coreplayer;

namespace {

// Replaces the player time with a field the test sets, so ages and spans come out exact without a
// virtual clock.
struct ManualTimeConnection : TestStreamConnection {
    uint32_t playerTimeMs() const override { return now; }
    uint32_t now = 100000;
};

class RateMeterTest : public ::testing::Test {
protected:
    RateMeterTest() { meter.setConnection(&connection); }
    void sampleAt(uint32_t time, uint32_t bytes) {
        // The time is set before the sample is added, because the meter takes the stamp from its
        // connection and not from an argument.
        connection.now = time;
        meter.addSample(bytes, 0);
    }
    void markAt(uint32_t time, uint16_t marker) {
        connection.now = time;
        meter.mark(marker);
    }

    ManualTimeConnection connection;
    RateMeter meter;
};

// The connection is where a meter gets its time, so without one it drops samples and marks and
// reports 0 for its rates.
TEST(RateMeter, WithoutAConnectionRecordsNothingAndReportsZero) {
    RateMeter meter;
    meter.addSample(1000, 1);
    meter.mark(RateMeter::kPauseMarker);
    EXPECT_EQ(meter.writeCounter(), 0u);
    EXPECT_EQ(meter.totalBytes(), 0);
    EXPECT_EQ(meter.currentBytesPerSecond(), 0);
    EXPECT_EQ(meter.maxBytesPerSecond(), 0);
}

TEST_F(RateMeterTest, CurrentRateWeighsTheOlderSecondDown) {
    struct Case {
        uint32_t age;
        double expected;
    };
    // Ten samples of 1000 bytes: within the last second they count whole; 1.5 s old
    // each weighs 0.5 and the span reaches back to them.
    for (auto [age, expected] :
         {Case{500, 10000.0}, Case{1000, 10000.0}, Case{1500, 5000.0 * 1000 / 1500}, Case{2000, 0.0}}) {
        RateMeter fresh;
        fresh.setConnection(&connection);
        connection.now = 200000 - age;
        for (int i = 0; i < 10; ++i) fresh.addSample(1000, 0);
        connection.now = 200000;
        EXPECT_NEAR(fresh.currentBytesPerSecond(), expected, 1e-6) << age;
    }
}

TEST_F(RateMeterTest, SamplesStampedAfterNowCountAsOld) {
    sampleAt(200000, 5000);
    // The clock now stands 1000 ms before the sample's stamp. Such a sample must add nothing to
    // the current rate.
    connection.now = 199000;
    EXPECT_EQ(meter.currentBytesPerSecond(), 0);
}

TEST_F(RateMeterTest, APauseMarkerNeverLandsInTheLastSlot) {
    for (uint32_t i = 0; i < 510; ++i) sampleAt(100000 + i, 10);
    ASSERT_EQ(meter.writeCounter(), 510u);
    markAt(100600, RateMeter::kPauseMarker);
    // The counter moves before each write, so the 510th sample is in slot 510 and the next write
    // would go to slot 511, the last. The pause first fills that slot with an empty entry stamped
    // with the current time, then goes in at count 512, which wraps to slot 0.
    EXPECT_EQ(meter.writeCounter(), 512u);
    EXPECT_EQ(meter.slot(511).marker, 0);
    EXPECT_EQ(meter.slot(511).bytes, 0u);
    EXPECT_EQ(meter.slot(511).time, 100600u);
    EXPECT_EQ(meter.slot(0).marker, RateMeter::kPauseMarker);
    // A resume marker takes the last slot like any sample.
    RateMeter other;
    other.setConnection(&connection);
    for (uint32_t i = 0; i < 510; ++i) other.addSample(10, 0);
    other.mark(RateMeter::kResumeMarker);
    EXPECT_EQ(other.slot(511).marker, RateMeter::kResumeMarker);
}

TEST_F(RateMeterTest, MaximumRateLeavesOutTheServersPause) {
    // 1000 bytes every second from 1 s to 11 s, paused from 4 s to 6 s.
    for (uint32_t second = 1; second <= 11; ++second) {
        if (second == 4) markAt(4000, RateMeter::kPauseMarker);
        if (second == 6) markAt(6000, RateMeter::kResumeMarker);
        // Seconds 4 to 6 bring no sample, which leaves 1 to 3 and 7 to 11. Those 8000 bytes over 8
        // s make 1000 a second, while counting the pause in would give 800.
        if (second < 4 || second > 6) sampleAt(second * 1000, 1000);
    }
    connection.now = 11000;
    // Eight samples over 10 s less the 2 s pause.
    EXPECT_DOUBLE_EQ(meter.maxBytesPerSecond(), 8000.0 * 1000 / 8000);
}

// All samples share one stamp, so there is no span to divide by, and the maximum falls back to the
// current rate: 4 times 500 bytes over one second.
TEST_F(RateMeterTest, MaximumRateOfOneInstantIsTheCurrentRate) {
    for (int i = 0; i < 4; ++i) sampleAt(150000, 500);
    EXPECT_DOUBLE_EQ(meter.maxBytesPerSecond(), meter.currentBytesPerSecond());
    EXPECT_DOUBLE_EQ(meter.maxBytesPerSecond(), 2000.0);
}

TEST_F(RateMeterTest, PlaybackMeterRatesItsTimedSamples) {
    PlaybackRateMeter playback;
    playback.setConnection(&connection);
    EXPECT_EQ(playback.bytesPerSecond(), 0);
    // The sample brings its own time, so the connection's time plays no part in the rate. A single
    // sample has no span and reports its bytes as they are. With the second one, 4000 bytes over
    // 7000 - 5000 ms make 2000 a second.
    playback.addTimedSample(1000, 5000, 0);
    EXPECT_DOUBLE_EQ(playback.bytesPerSecond(), 1000.0);
    playback.addTimedSample(3000, 7000, 0);
    EXPECT_DOUBLE_EQ(playback.bytesPerSecond(), 4000.0 * 1000 / 2000);
    EXPECT_EQ(playback.sampleCount(), 2u);
    // The ring holds 256: the 257th sample overwrites the first.
    for (int i = 0; i < 255; ++i) playback.addTimedSample(0, 7000, 0);
    EXPECT_EQ(playback.slot(0).bytes, 0u);
}

TEST(StreamClock, FreeRunsFromItsFirstReadingAndFollowsABase) {
    ManualTimeConnection connection;
    StreamClock clock;
    clock.setConnection(&connection);
    EXPECT_EQ(clock.elapsedMs(5000), 5000u);
    EXPECT_EQ(clock.elapsedMs(5250), 5250u);
    connection.now = 6000;
    // The base ties the reading 100 to the connection's time of 6000, so at 6400 the clock reads
    // 100 + 400 = 500.
    clock.set(100);
    connection.now = 6400;
    EXPECT_EQ(clock.elapsedMs(6400), 500u);
    // Back to free-running: it goes on from its reading.
    clock.set(StreamClock::kUnset);
    EXPECT_FALSE(clock.hasBase());
    // The first reading after the base is gone returns the last value, 500, and ties it to the
    // time 7000 given here. The 600 ms since the reading before are not counted, and from here on
    // the clock follows its argument.
    EXPECT_EQ(clock.elapsedMs(7000), 500u);
    EXPECT_EQ(clock.elapsedMs(7100), 600u);
}

TEST(StreamClock, ReadsAcrossTheWrapOfThePlayerClock) {
    ManualTimeConnection connection;
    StreamClock clock;
    clock.setConnection(&connection);
    // The player clock is 32 bits wide and wraps between these two times. Unsigned subtraction
    // still gives 0x100 - 0xFFFFFF00 = 0x200, or 512 ms, so the reading is 1512.
    connection.now = 0xFFFFFF00u;
    clock.set(1000);
    connection.now = 0x100u;
    EXPECT_EQ(clock.elapsedMs(0), 1000u + 0x200u);
}

// In 0x17 the high four bits mean a key frame and the low four AVC, and a second byte of 0 marks
// the sequence header. High bits of 5 make an info frame with any codec, as 0x57 and 0x52 show.
// Audio with the same bytes is neither, and a payload of one byte is too short for a header.
TEST(StreamMessage, SequenceHeadersAndInfoFramesAreToldByTheirFirstBytes) {
    struct Case {
        uint8_t type;
        std::vector<uint8_t> payload;
        bool sequenceHeader;
        bool infoFrame;
    };
    for (const auto& c : {Case{9, {0x17, 0x00}, true, false}, Case{9, {0x17, 0x01}, false, false},
                          Case{9, {0x57, 0x00}, false, true}, Case{9, {0x17}, false, false},
                          Case{8, {0x17, 0x00}, false, false}, Case{9, {0x52, 0x00}, false, true}}) {
        const auto message = net::RtmpMessage::make(c.type, 1, 0, c.payload);
        EXPECT_EQ(isAvcSequenceHeader(&message), c.sequenceHeader) << int(c.payload[0]);
        EXPECT_EQ(isVideoInfoFrame(message), c.infoFrame) << int(c.payload[0]);
    }
    EXPECT_FALSE(isAvcVideoMessage(nullptr));
}

TEST(StreamMessage, WriteBigEndianWritesTheLowBytes) {
    struct Case {
        int32_t count;
        std::vector<uint8_t> expected;
    };
    // A count of 3 keeps the low three bytes, 2, 3, 4. A count above four puts zeros in front, and
    // zero or a negative count writes nothing.
    for (const auto& [count, expected] :
         {Case{3, {2, 3, 4, 0xEE, 0xEE, 0xEE}}, Case{0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
          Case{-2, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}}, Case{6, {0, 0, 1, 2, 3, 4}}}) {
        // The 0xEE filling shows which bytes were left untouched, so a write past the count would
        // be seen.
        std::vector<uint8_t> bytes(6, 0xEE);
        writeBigEndian(bytes.data(), 0x01020304, count);
        EXPECT_EQ(bytes, expected) << count;
    }
}

// The payload is empty, so the queue must come from the type alone, and several types share queues
// 2 and 3.
TEST(StreamMessage, QueuesFollowTheMessageType) {
    struct Case {
        uint8_t type;
        uint32_t queue;
    };
    for (auto [type, queue] :
         {Case{8, 0}, Case{9, 1}, Case{15, 2}, Case{18, 2}, Case{50, 2}, Case{20, 3}, Case{22, 3}})
        EXPECT_EQ(streamQueueOf(net::RtmpMessage::make(type, 1, 0, {})), queue) << int(type);
}

}  // namespace
