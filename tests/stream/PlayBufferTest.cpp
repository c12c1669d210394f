// The play buffer and the live queue: admission, the buffer events and their order in one
// pump, the adaptive buffer step, moves between the buffer and the live queue, the
// per-stream byte bound, and every dropped message released.

#include <gtest/gtest.h>

#include <thread>

#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

// Drives one stream core on a clock that the tests move by hand and checks what shows from
// outside: queue counts, latched statuses, messages sent and messages released. Tests usually
// build a core with a buffer time in milliseconds, enqueue messages made by the fixture's
// connection, then force a change such as an underrun, a seek notice or a close. Statuses are read
// either straight from the buffer's latch or, for the pump's timing, from what reaches the script.
// The last tests push from a second thread, because an enqueue may block until another thread
// makes room or closes the stream.
class PlayBufferTest : public StreamFixture {
protected:
    // Taking the statuses also clears them, so each call returns only what was latched since the
    // one before. Code and description are joined by a space.
    std::vector<std::string> latched() {
        std::vector<std::string> out;
        for (const auto& status : core->buffer().takeLatchedStatus())
            out.push_back(status.description.empty() ? status.code : status.code + " " + status.description);
        return out;
    }
    // Queues key frames from `from` to `to` every 100 ms.
    void fill(uint32_t from, uint32_t to) {
        // Both ends are included: fill(0, 100) queues frames at 0 and 100, a span of 100 ms that
        // just ends buffering for a buffer time of 100.
        for (uint32_t t = from; t <= to; t += 100) core->enqueueMessage(connection->video(t), false);
    }
    std::vector<net::RtmpMessage> bufferLengthMessages() {
        std::vector<net::RtmpMessage> out;
        for (auto& [queue, message] : connection->sentMessages()) {
            // Type 4 is the RTMP user control message. The event inside is not checked here, so
            // the caller compares the payload.
            if (message.type == 4) out.push_back(message);
        }
        return out;
    }
};

TEST_F(PlayBufferTest, AdmissionKeepsOnlyWhatTheStreamCanUse) {
    struct Case {
        const char* what;
        uint32_t bufferTime;
        bool receiveAudio;
        // The first video byte holds the frame type above the codec: 0x12 is a key frame, 0x22 an
        // inter frame, 0x52 an info frame. In the second case the first 0x22 is dropped, 0x12
        // opens the gate and the next 0x22 follows it, so two are kept.
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> messages;  // type, payload
        size_t keptAudio, keptVideo;
    };
    const std::vector<Case> cases = {
        {"buffer time 0 keeps nothing", 0, true, {{9, {0x12, 0}}, {8, {0x2F, 0}}}, 0, 0},
        {"inter frames wait for a key frame",
         1000,
         true,
         {{9, {0x22, 0}}, {9, {0x12, 0}}, {9, {0x22, 0}}},
         0,
         2},
        {"an info frame passes while a key frame is awaited", 1000, true, {{9, {0x52, 0}}}, 0, 1},
        {"disabled audio is dropped", 1000, false, {{8, {0x2F, 0}}, {8, {}}}, 0, 0},
        {"unsupported sound formats are dropped, empty audio kept",
         1000,
         true,
         {{8, {0x7F, 0}}, {8, {}}},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamEnvironment environment;
        // The format arrives as the upper four bits left in place, so a payload starting 0x7F asks
        // about 0x70 and is refused, while 0x2F passes.
        environment.soundFormatSupported = [](uint32_t format) { return format != 0x70; };
        auto& stream = playingCore(c.bufferTime, environment);
        stream.setReceiveAudio(c.receiveAudio);
        // A reset (a seek, a new play) waits for a key frame again.
        stream.buffer().reset(false, false);
        uint32_t t = 0;
        for (const auto& [type, payload] : c.messages)
            stream.enqueueMessage(connection->message(type, t++, payload), false);
        EXPECT_EQ(stream.buffer().count(StreamQueue::kAudio), c.keptAudio);
        EXPECT_EQ(stream.buffer().count(StreamQueue::kVideo), c.keptVideo);
        const size_t kept = c.keptAudio + c.keptVideo;
        // Messages still out must equal those queued, which shows that a dropped message is
        // released during the enqueue itself and not only when the core goes away.
        EXPECT_EQ(size_t(connection->handedOut - connection->released), kept);
        core.reset();
        EXPECT_EQ(connection->released.load(), connection->handedOut.load());
    }
}

TEST_F(PlayBufferTest, InBufferSeekingDropsStaleAndRepeatedMessages) {
    connection->capabilities = 64;
    auto& stream = playingCore(1000);
    stream.setInBufferSeek(true);
    stream.enqueueMessage(connection->video(100), false);
    stream.enqueueMessage(connection->video(100), false);
    stream.enqueueMessage(connection->video(50), false);
    // Same timestamp as the first frame but another codec, so it is not a repeat and is kept. With
    // the second 100 and the stale 50 dropped, two remain.
    stream.enqueueMessage(connection->video(100, 1, 3), false);
    EXPECT_EQ(stream.buffer().count(StreamQueue::kVideo), 2u);
}

TEST_F(PlayBufferTest, EmptyAndFullInOneWindowGoInTheOrderTheyHappened) {
    auto& stream = playingCore(100);
    fill(0, 100);
    ASSERT_FALSE(stream.buffer().buffering());
    EXPECT_EQ(latched(), std::vector<std::string>{"NetStream.Buffer.Full"});
    // Empties, then refills within the window: Empty first.
    advanceMs(10);
    stream.startBuffering();
    advanceMs(10);
    // The underrun has raised the buffer time to 5000 ms, so the refill spans 200 to 5200 to
    // become full again.
    fill(200, 5200);
    EXPECT_EQ(latched(), (std::vector<std::string>{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));
    // Becomes full, then empties: Full first.
    stream.startBuffering();
    advanceMs(10);
    // The second underrun raised the buffer time to 10000 ms, hence a span of 10000.
    fill(5300, 15300);
    advanceMs(10);
    // This is the second underrun in the window, yet a single Empty is expected, placed after the
    // Full by the later of the two.
    stream.startBuffering();
    EXPECT_EQ(latched(), (std::vector<std::string>{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
}

TEST_F(PlayBufferTest, AfterAResetAnUnderrunWaitsForAFullBeforeItReportsEmpty) {
    auto& stream = playingCore(100);
    fill(0, 100);
    // The first Full has not been taken yet when this underrun comes, unlike in the test above,
    // and no Empty is reported.
    stream.startBuffering();
    EXPECT_EQ(latched(), std::vector<std::string>{"NetStream.Buffer.Full"});
}

TEST_F(PlayBufferTest, LatchedNotificationsKeepTheirOrder) {
    auto& stream = playingCore(100);
    stream.buffer().latchSeekNotify(5000);
    EXPECT_EQ(latched(), (std::vector<std::string>{"NetStream.Seek.Notify Seeking 5000;client-inBufferSeek",
                                                   "NetStream.Play.Start"}));
    // Unpause is latched before pause but comes out after it: these notices leave in a fixed
    // order, not in call order.
    stream.buffer().latchUnpauseNotify();
    stream.buffer().latchPauseNotify();
    stream.buffer().latchStepNotify();
    stream.buffer().latchPlayStatus(true);
    EXPECT_EQ(latched(), (std::vector<std::string>{"NetStream.Pause.Notify", "NetStream.Unpause.Notify",
                                                   "NetStream.Step.Notify", "NetStream.Play.Start",
                                                   "NetStream.Play.Stop", "NetStream.Buffer.Flush"}));
    stream.buffer().setEndOfData();
    // Repeating the end of data before the latch is taken still gives one Flush.
    stream.buffer().setEndOfData();
    EXPECT_EQ(latched(), std::vector<std::string>{"NetStream.Buffer.Flush"});
}

TEST_F(PlayBufferTest, ThePumpSendsAtMostEvery100Ms) {
    auto& stream = playingCore(100);
    stream.buffer().latchPauseNotify();
    stream.buffer().statusPump();
    EXPECT_EQ(script.take(), std::vector<std::string>{"NetStream.Pause.Notify"});
    stream.buffer().latchUnpauseNotify();
    // At 99 ms the pump holds the notice back without losing it; one more millisecond completes
    // the interval and it goes out.
    advanceMs(99);
    stream.buffer().statusPump();
    EXPECT_TRUE(script.take().empty());
    advanceMs(1);
    stream.buffer().statusPump();
    EXPECT_EQ(script.take(), std::vector<std::string>{"NetStream.Unpause.Notify"});
}

TEST_F(PlayBufferTest, UnderrunsRaiseTheBufferTimeByTheAdaptiveStep) {
    auto& stream = playingCore(100);
    EXPECT_EQ(stream.adaptiveBufferStep(), NetStreamCore::kFirstBufferStepMs);
    fill(0, 100);
    stream.startBuffering();
    // The first underrun lifts 100 to the 5000 ms step itself, not to 5100; the next one goes on
    // to 10000.
    EXPECT_EQ(stream.bufferTime(), 5000u);
    fill(200, 5200);
    ASSERT_FALSE(stream.buffer().buffering());
    stream.startBuffering();
    EXPECT_EQ(stream.bufferTime(), 10000u);
}

TEST_F(PlayBufferTest, TheServerHearsEachNewBufferTimeOnce) {
    auto& stream = makeCore();
    stream.registerStreamId(0x01020304);
    stream.setBufferTime(2500);
    stream.setBufferTime(2500);
    const auto sent = bufferLengthMessages();
    ASSERT_EQ(sent.size(), 1u);
    // Big-endian fields: event 3 (set buffer length) in two bytes, the stream id 0x01020304 in
    // four, then 2500 as 0x000009C4.
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0, 3, 1, 2, 3, 4, 0, 0, 0x09, 0xC4}));
}

TEST_F(PlayBufferTest, ZeroBufferTimeMovesQueuedMediaToTheLiveQueueAndBack) {
    auto& stream = playingCore(1000);
    stream.enqueueDataMessage(connection->data(0), false);
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->audio(0), false);
    // Queued messages must move across, not be dropped: each of the three live queues has a head
    // afterwards.
    stream.setBufferTime(0);
    EXPECT_TRUE(stream.buffer().empty());
    EXPECT_TRUE(stream.directMode());
    for (uint32_t queue : {StreamQueue::kAudio, StreamQueue::kVideo, StreamQueue::kData})
        EXPECT_NE(stream.liveQueue().head(queue), nullptr) << queue;
    stream.setBufferTime(500);
    EXPECT_FALSE(stream.directMode());
    EXPECT_EQ(stream.buffer().count(StreamQueue::kData), 1u);
    EXPECT_EQ(stream.buffer().count(StreamQueue::kVideo), 1u);
    EXPECT_TRUE(stream.liveQueue().empty());
}

TEST_F(PlayBufferTest, LiveQueueRestartsOnATimeGoingBackAndSkipsDueDisposableFrames) {
    auto& stream = playingCore(0);
    stream.enqueueLive(connection->video(100));
    stream.enqueueLive(connection->video(200));
    // 150 is earlier than the queued 200, so the frames at 100 and 200 are discarded and the queue
    // starts again from 150.
    stream.enqueueLive(connection->video(150));
    EXPECT_EQ(stream.liveQueue().head(StreamQueue::kVideo)->timestamp, 150u);
    stream.enqueueLive(connection->video(160, 3));
    stream.enqueueLive(connection->video(170, 3));
    stream.enqueueLive(connection->video(400, 3));
    // At 165 both 150 and 160 are due, but 150 is a key frame and may not be skipped in favour of
    // the later one.
    auto popped = stream.liveQueue().pop(StreamQueue::kVideo, 165);
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->timestamp, 150u);
    stream.releaseMessage(std::move(popped));
    // 160 and 170 are due and disposable: the later one comes out.
    popped = stream.liveQueue().pop(StreamQueue::kVideo, 300);
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->timestamp, 170u);
    stream.releaseMessage(std::move(popped));
    // The frame at 400 is still queued but not due at 300, so nothing is handed out.
    EXPECT_FALSE(stream.liveQueue().pop(StreamQueue::kVideo, 300));
}

TEST_F(PlayBufferTest, TruncationDropsFromTheSwitchAndEndsAnAvcSequence) {
    auto& stream = playingCore(1000);
    for (uint32_t t : {0u, 100u, 200u, 300u}) stream.enqueueMessage(connection->video(t, 1, 7), false);
    stream.enqueueMessage(connection->audio(250), false);
    // The switch at 200 removes the video at 200 and 300 and the audio at 250. Frames 0 and 100
    // stay and an end marker is added, which makes three.
    stream.onStreamBegin(200, true);
    EXPECT_EQ(stream.buffer().count(StreamQueue::kAudio), 0u);
    ASSERT_EQ(stream.buffer().count(StreamQueue::kVideo), 3u);
    auto first = stream.buffer().popHead(StreamQueue::kVideo);
    auto second = stream.buffer().popHead(StreamQueue::kVideo);
    auto end = stream.buffer().popHead(StreamQueue::kVideo);
    EXPECT_EQ(end->timestamp, 200u);
    // 0x17 is an AVC key frame header and 0x02 the end of sequence packet type.
    EXPECT_EQ(end->payload, (std::vector<uint8_t>{0x17, 0x02, 0, 0, 0, 0}));
    // popHead passes ownership to the caller, so each message has to be given back.
    for (auto* message : {&first, &second, &end}) stream.releaseMessage(std::move(*message));
}

TEST_F(PlayBufferTest, APushOverTheByteBoundWaitsUntilTheDecodeSideTakesSome) {
    auto& stream = playingCore(1000);
    std::atomic<bool> returned{false};
    std::thread network([&] {
        // One message exceeds the bound by a single byte. It is still queued, and the push then
        // blocks instead of refusing it; the 0x12 filler makes it read as a key frame.
        stream.enqueueMessage(
            connection->message(9, 0, std::vector<uint8_t>(NetStreamBuffer::kByteBound + 1, 0x12)), false);
        returned = true;
    });
    while (stream.buffer().count(StreamQueue::kVideo) == 0) std::this_thread::yield();
    // Gives a push that wrongly did not block time to return before the flag is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    stream.buffer().popAndRelease(StreamQueue::kVideo);
    network.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(PlayBufferTest, ClosingWakesAPushWaitingForRoom) {
    auto& stream = playingCore(1000);
    std::thread network([&] {
        stream.enqueueMessage(
            connection->message(9, 0, std::vector<uint8_t>(NetStreamBuffer::kByteBound + 1, 0x12)), false);
    });
    while (stream.buffer().count(StreamQueue::kVideo) == 0) std::this_thread::yield();
    stream.close();
    // The join is the check: nothing is popped, so it would hang if close() left the push waiting.
    network.join();
}

TEST_F(PlayBufferTest, BufferLengthSpansTheQueuesAcrossTheTimestampWrap) {
    auto& stream = playingCore(100000);
    stream.enqueueMessage(connection->video(0xFFFFFF00u), false);
    stream.enqueueMessage(connection->audio(0xFFFFFFF0u), false);
    stream.enqueueMessage(connection->video(0x100u, 2), false);
    // From 0xFFFFFF00 to the wrap is 0x100 and from there to 0x100 another 0x100, giving 0x200. A
    // plain comparison of timestamps would take the newest frame for the oldest.
    EXPECT_EQ(stream.buffer().bufferLength(false), 0x200u);
}

}  // namespace
