// The publish queue of a publishing stream: its buffer time, the drops that keep it near
// that time when the link is slow, the key-frame wait after a drop, the sources' pulls
// and the order of its Full and Empty events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/stream/PublishQueue.h"

namespace {

using coreplayer::PublishQueue;

// Drives one publish queue by hand, on a clock the tests move themselves, and checks what it
// keeps, drops and tells. The queue reads its time from `now` and reports new work by raising
// `wakes`. Messages go in through push and are read back by pulling until nothing comes, so
// drain() also empties what it inspects. A buffer time and a stream id must both be set before a
// push is kept, which is what publishing() does.
class PublishQueueTest : public ::testing::Test {
protected:
    static net::RtmpMessage audio(uint32_t timestamp) {
        return net::RtmpMessage::make(net::rtmp::kAudio, 0, timestamp, {0x82, 1, 2});
    }
    // A video message of `frameType` (1 key frame, 2 inter frame, 3 disposable inter frame).
    static net::RtmpMessage video(uint32_t timestamp, uint8_t frameType) {
        // The frame type sits in the high four bits of the first byte: a key frame gives 0x12, a
        // disposable frame 0x32.
        return net::RtmpMessage::make(net::rtmp::kVideo, 0, timestamp, {uint8_t(frameType << 4 | 2), 0});
    }
    PublishQueue& publishing(uint32_t bufferTimeMs) {
        queue.setBufferTime(bufferTimeMs);
        queue.setStreamId(5);
        return queue;
    }
    std::vector<uint32_t> drain(uint32_t index) {
        std::vector<uint32_t> times;
        while (auto message = queue.pull(index)) times.push_back(message->timestamp);
        return times;
    }
    std::vector<std::string> dispatch() {
        std::vector<std::string> events;
        queue.dispatchBufferEvents([&](const char* code) { events.emplace_back(code); });
        return events;
    }

    // Declared before the queue, because members are initialised in order and the queue may read
    // the clock while it is built.
    uint32_t now = 10000;
    int wakes = 0;
    PublishQueue queue{[this] { return now; }, [this] { ++wakes; }};
};

TEST_F(PublishQueueTest, BufferTimesBelow500AreRaisedAndZeroTurnsTheQueueOff) {
    struct Case {
        uint32_t given;
        uint32_t kept;
    };
    // 500 passes unchanged and 501 is not rounded, so the floor is the one adjustment. 0 is exempt
    // from it because it means off.
    for (auto [given, kept] : {Case{0, 0}, {1, 500}, {100, 500}, {500, 500}, {501, 501}, {3000, 3000}}) {
        queue.setBufferTime(given);
        EXPECT_EQ(queue.bufferTime(), kept) << given;
        EXPECT_EQ(queue.isOn(), kept != 0) << given;
    }
}

TEST_F(PublishQueueTest, AnOffQueueOrOneWithoutStreamIdKeepsNothing) {
    queue.setStreamId(5);
    queue.push(audio(0));
    EXPECT_EQ(queue.length(), 0u) << "buffer time 0";
    queue.setStreamId(0);
    queue.setBufferTime(1000);
    queue.push(audio(0));
    EXPECT_EQ(queue.length(), 0u) << "no stream id";
    EXPECT_EQ(wakes, 0);
}

// With B = 1000 ms: above 1000 ms queued disposable frames go, above 1500 ms all video
// goes and video waits for a key frame, above 2000 ms audio goes too.
TEST_F(PublishQueueTest, ASlowLinkDropsVideoFirstAndThenEverything) {
    struct Case {
        uint32_t queuedMs;
        net::RtmpMessage pushed;
        std::vector<uint32_t> audioLeft;
        std::vector<uint32_t> videoLeft;
    };
    const Case cases[] = {
        {900, video(900, 3), {0, 900}, {0, 900, 900}},
        {1100, video(1100, 3), {0, 1100}, {0}},
        {1100, video(1100, 2), {0, 1100}, {0, 1100}},
        {1600, video(1600, 1), {0, 1600}, {1600}},
        {1600, video(1600, 2), {0, 1600}, {}},
        {1600, audio(1600), {0, 1600, 1600}, {}},
        {2100, audio(2100), {2100}, {}},
        {2100, video(2100, 2), {}, {}},
        {2100, video(2100, 1), {}, {2100}},
    };
    for (const Case& c : cases) {
        queue.reset();
        publishing(1000);
        queue.push(video(0, 1));
        queue.push(audio(0));
        queue.push(audio(c.queuedMs));
        // Added in the 900 ms row alone: at 1600 ms or more this push would itself trigger the
        // drops meant for the message under test.
        if (c.queuedMs <= 1000) queue.push(video(c.queuedMs, 2));
        // A push is judged by the length it finds, so the audio that brings the queue to 2100 ms
        // drops nothing and the next push does.
        ASSERT_EQ(queue.length(), c.queuedMs);
        queue.push(net::RtmpMessage(c.pushed));
        const std::string label = std::to_string(c.queuedMs) + " ms, type " + std::to_string(c.pushed.type) +
                                  ", frame " + std::to_string(c.pushed.payload[0] >> 4);
        EXPECT_EQ(drain(PublishQueue::kAudio), c.audioLeft) << label;
        EXPECT_EQ(drain(PublishQueue::kVideo), c.videoLeft) << label;
    }
}

TEST_F(PublishQueueTest, AfterADropVideoWaitsForAKeyFrame) {
    publishing(1000);
    queue.push(video(0, 2));
    EXPECT_EQ(drain(PublishQueue::kVideo), std::vector<uint32_t>{}) << "a new queue waits too";
    queue.push(video(40, 1));
    queue.push(video(80, 2));
    queue.push(audio(1700));
    // Messages from 40 to 1700 are queued, 1660 ms and so above 1500: video 40 and 80 go, this
    // inter frame is refused, and 1740 ends the wait.
    queue.push(video(1700, 2));
    queue.push(video(1740, 1));
    queue.push(video(1780, 2));
    EXPECT_EQ(drain(PublishQueue::kVideo), (std::vector<uint32_t>{1740, 1780}));
}

TEST_F(PublishQueueTest, SourcesGiveTheHeadWithTheStreamIdAndNothingWhileOff) {
    publishing(1000);
    queue.push(audio(10));
    queue.push(audio(30));
    EXPECT_EQ(wakes, 2);
    EXPECT_FALSE(queue.source(2));
    EXPECT_EQ(queue.bytesQueued(PublishQueue::kAudio), 6u);
    EXPECT_EQ(queue.queueDuration(PublishQueue::kAudio), 20.0);
    EXPECT_EQ(queue.queueDuration(PublishQueue::kVideo), 0.0);
    EXPECT_EQ(queue.queueDuration(7), 0.0);
    queue.setStreamId(0);
    EXPECT_EQ(queue.source(PublishQueue::kAudio)(), nullptr) << "no stream id";
    queue.setStreamId(9);
    // The push happened under id 5 and the pull gives 9, so the id is applied on the way out. The
    // refused pull above left message 10 in place.
    auto first = queue.source(PublishQueue::kAudio)();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->streamId, 9u);
    EXPECT_EQ(first->timestamp, 10u);
    // A single message has no span, so it counts as 1 ms to differ from an empty queue's 0.
    EXPECT_EQ(queue.queueDuration(PublishQueue::kAudio), 1.0) << "one message";
    EXPECT_EQ(queue.length(), 1u);
    queue.setBufferTime(0);
    EXPECT_EQ(queue.source(PublishQueue::kAudio)(), nullptr) << "off";
}

// Events go at most once a second; when the queue ran empty before it went over the
// buffer time, Empty comes first; one that never happened is not told.
TEST_F(PublishQueueTest, BufferEventsComeOnceASecondInTheOrderTheyHappened) {
    publishing(500);
    EXPECT_TRUE(dispatch().empty()) << "less than a second since the queue was made";
    now += 1000;
    EXPECT_TRUE(dispatch().empty()) << "nothing latched";

    queue.push(audio(0));
    drain(PublishQueue::kAudio);
    now += 10;
    queue.push(audio(0));
    queue.push(audio(600));
    queue.push(audio(700));
    // The dispatch at 11000 told nothing and still began a new second, so this one at 11010 comes
    // too early and the latched events wait.
    EXPECT_TRUE(dispatch().empty()) << "within the second";
    now += 1000;
    EXPECT_EQ(dispatch(), (std::vector<std::string>{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));

    now += 1000;
    // The queue still holds 0 to 700, over 500 ms, so Full is latched at 13010 and Empty 10 ms
    // later by the drain.
    queue.push(audio(800));
    now += 10;
    drain(PublishQueue::kAudio);
    now += 1000;
    EXPECT_EQ(dispatch(), (std::vector<std::string>{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    now += 1000;
    EXPECT_TRUE(dispatch().empty()) << "each event told once";

    queue.push(audio(900));
    drain(PublishQueue::kAudio);
    now += 1000;
    EXPECT_EQ(dispatch(), std::vector<std::string>{"NetStream.Buffer.Empty"});
}

}  // namespace
