// In-buffer seeks and steps of a playing server stream, through its commands and its
// decode thread: a seek inside the buffered data is served locally (the server only
// hears "seekRaw") and restarts the decoder at the key frame before the target; a seek
// outside it goes to the server; steps walk the buffered frames forward and back. After a
// local seek the server is asked to stop or start sending by what is left ahead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/stream/BackBufferFixture.h"
#include "tests/stream/LoggingDecoder.h"

using namespace coreplayer;

namespace {

class InBufferSeekTest : public BackBufferFixture {
protected:
    NetStreamCore& playingFromServer(bool inBufferSeek) {
        connection->capabilities = 64;
        auto& stream = makeCore(decoders.environment());
        stream.setBufferTime(1000);
        stream.setInBufferSeek(inBufferSeek);
        // A recorded stream: a pause keeps what is buffered.
        stream.buffer().setRecordedStream(true);
        stream.call(command("play", {CommandValue::of(std::string("clip"))}));
        stream.onStreamReset(false);
        stream.attachVideo(&viewer, &viewer.source, false);
        return stream;
    }
    static StreamCall command(const char* name, std::vector<CommandValue> arguments) {
        StreamCall call = {CommandValue::object(), CommandValue::of(std::string(name)), CommandValue::null()};
        for (auto& argument : arguments) call.push_back(std::move(argument));
        return call;
    }
    // The names of the commands sent since the last look.
    std::vector<std::string> commandNames() {
        std::vector<std::string> names;
        const auto all = connection->sentMessages();
        for (size_t index = seen; index < all.size(); ++index) {
            const auto& payload = all[index].second.payload;
            if (all[index].second.type != 20 || payload.size() < 3 || payload[0] != 2) continue;
            const size_t length = size_t(payload[1]) << 8 | payload[2];
            names.emplace_back(payload.begin() + 3, payload.begin() + long(3 + length));
        }
        seen = all.size();
        return names;
    }
    static bool has(const std::vector<std::string>& statuses, const std::string& status) {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
    // The first entry of the decoder's log after a seek that starts with `kind`.
    static std::string firstOf(const std::vector<std::string>& log, char kind) {
        for (const std::string& entry : log)
            if (entry[0] == kind) return entry;
        return "none";
    }

    // 100 s of pictures queued, played to 1.5 s; the commands sent so far are seen.
    bool playIntoALongBuffer(NetStreamCore& stream) {
        for (uint32_t t = 0; t <= 100000; t += 40)
            stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
        const bool played = stepUntil([&] { return stream.streamTimeMs() >= 1500; });
        commandNames();
        return played;
    }

    LoggingDecoders decoders;
    RecordingViewer viewer;
    size_t seen = 0;
};

TEST_F(InBufferSeekTest, ASeekInsideTheBufferIsServedLocally) {
    const auto& tags = clip("sorenson");
    if (tags.empty()) GTEST_SKIP() << "ffmpeg is absent";
    auto& stream = playingFromServer(true);
    enqueue(tags);
    ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 6000; }));
    EXPECT_GT(stream.buffer().backBufferLength(), 2000.0);
    commandNames();
    script.take();
    decoders.log.take();

    stream.call(command("seek", {CommandValue::of(4500.0)}));
    EXPECT_EQ(commandNames(), std::vector<std::string>{"seekRaw"});
    ASSERT_TRUE(stepUntil([&] {
        const auto shown = viewer.last();
        return shown >= 4500 && shown < 5000;
    }));
    ASSERT_TRUE(stepUntil([&] { return has(script.take(), "NetStream.Seek.Complete Seek Complete 4500"); }));
    // The decoder restarts at the key picture before the target, the sound at the target
    // with a time marker first.
    EXPECT_EQ(decoders.last->seekTimes().back(), 4500u);
    const auto log = decoders.log.take();
    EXPECT_EQ(firstOf(log, 'v'), "v4000");
    EXPECT_EQ(firstOf(log, 'a'), "a4500");
    EXPECT_TRUE(commandNames().empty());
}

TEST_F(InBufferSeekTest, ASeekTellsItsNoticesInOrder) {
    auto& stream = playingFromServer(true);
    for (uint32_t t = 0; t <= 4000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 1500; }));
    script.take();
    // The latched notices go out at most every 100 ms: here the next decode step sends
    // them, before the frame at the target completes the seek.
    advanceMs(100);
    stream.call(command("seek", {CommandValue::of(600.0)}));
    std::vector<std::string> statuses = script.take();
    ASSERT_TRUE(stepUntil([&] {
        for (auto& status : script.take()) statuses.push_back(status);
        return has(statuses, "NetStream.Seek.Complete Seek Complete 600");
    }));
    const auto seekStart =
        std::find(statuses.begin(), statuses.end(), "NetStream.SeekStart.Notify Start Seeking 600");
    const auto notify =
        std::find(statuses.begin(), statuses.end(), "NetStream.Seek.Notify Seeking 600;client-inBufferSeek");
    const auto start = std::find(statuses.begin(), statuses.end(), "NetStream.Play.Start");
    const auto complete =
        std::find(statuses.begin(), statuses.end(), "NetStream.Seek.Complete Seek Complete 600");
    ASSERT_NE(notify, statuses.end()) << ::testing::PrintToString(statuses);
    EXPECT_LT(seekStart, notify);
    EXPECT_LT(notify, start);
    EXPECT_LT(start, complete);
}

// After a local seek the server is asked to hold back once more than 90 s lie ahead, and
// to send again once a forward seek left less than the buffer time; each request goes
// once until the other one is made.
TEST_F(InBufferSeekTest, ALocalSeekStopsAndRestartsTheServersSending) {
    auto& stream = playingFromServer(true);
    ASSERT_TRUE(playIntoALongBuffer(stream));
    const size_t before = connection->sentMessages().size();

    stream.call(command("seek", {CommandValue::of(1000.0)}));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"seekRaw", "stopTransmit"}));
    EXPECT_TRUE(stream.controller()->transmitStopped());
    EXPECT_TRUE(stream.inBufferPause());
    // "stopTransmit", 0, null, the pause state and the last video time queued.
    const net::RtmpMessage stop = connection->sentMessages().at(before + 1).second;
    std::vector<uint8_t> expected = {2, 0, 12};
    for (char c : std::string("stopTransmit")) expected.push_back(uint8_t(c));
    const auto number = [&](double value) {
        expected.push_back(0);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int shift = 56; shift >= 0; shift -= 8) expected.push_back(uint8_t(bits >> shift));
    };
    number(0);
    expected.insert(expected.end(), {5, 1, 0});
    number(100000);
    EXPECT_EQ(stop.payload, expected);

    ASSERT_TRUE(stepUntil([&] { return !stream.seekPending(); }));
    stream.call(command("seek", {CommandValue::of(1200.0)}));
    EXPECT_EQ(commandNames(), std::vector<std::string>{"seekRaw"}) << "asked once";

    ASSERT_TRUE(stepUntil([&] { return !stream.seekPending(); }));
    // Near the end the decode thread would soon take what is left ahead: it stands.
    stream.stopDataFeeder();
    stream.call(command("seek", {CommandValue::of(99800.0)}));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"seekRaw", "startTransmit"}));
    EXPECT_FALSE(stream.controller()->transmitStopped());
}

// A live stream is not asked for more, and a paused one is not held back.
TEST_F(InBufferSeekTest, FlowControlLeavesLiveAndPausedStreamsAlone) {
    auto& stream = playingFromServer(true);
    ASSERT_TRUE(playIntoALongBuffer(stream));
    stream.call(command("seek", {CommandValue::of(1000.0)}));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"seekRaw", "stopTransmit"}));
    ASSERT_TRUE(stepUntil([&] { return !stream.seekPending(); }));

    // Near the end the decode thread would soon take what is left ahead: it stands.
    stream.stopDataFeeder();
    stream.buffer().setRecordedStream(false);
    stream.call(command("seek", {CommandValue::of(99800.0)}));
    EXPECT_EQ(commandNames(), std::vector<std::string>{"seekRaw"}) << "live";
    stream.buffer().setRecordedStream(true);
    stream.call(command("seek", {CommandValue::of(99900.0)}));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"seekRaw", "startTransmit"})) << "recorded";

    stream.setPaused(true);
    stream.call(command("seek", {CommandValue::of(1000.0)}));
    EXPECT_EQ(commandNames(), std::vector<std::string>{"seekRaw"}) << "paused";
}

TEST_F(InBufferSeekTest, SeeksOutsideTheBufferedDataGoToTheServer) {
    // Before the back buffer's front, and after the newest queued message.
    for (double target : {500.0, 9000.0}) {
        SCOPED_TRACE(target);
        auto& stream = playingFromServer(true);
        for (uint32_t t = 0; t <= 8000; t += 40)
            stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
        ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 5000; }));
        ASSERT_GT(stream.buffer().backBufferCount(), 0u);
        commandNames();
        stream.call(command("seek", {CommandValue::of(target)}));
        EXPECT_EQ(commandNames(), std::vector<std::string>{"seek"});
        EXPECT_TRUE(stream.buffer().empty());
        EXPECT_EQ(stream.buffer().backBufferCount(), 0u);
        EXPECT_TRUE(stream.seekPending());
        core.reset();
        seen = 0;
    }
}

TEST_F(InBufferSeekTest, WithoutInBufferSeekEverySeekGoesToTheServerAndStepsDoNothing) {
    auto& stream = playingFromServer(false);
    for (uint32_t t = 0; t <= 4000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    ASSERT_TRUE(stepUntil([&] { return stream.streamTimeMs() >= 1000; }));
    EXPECT_EQ(stream.buffer().backBufferCount(), 0u);
    commandNames();
    stream.step(1);
    EXPECT_TRUE(commandNames().empty());
    EXPECT_FALSE(stream.seekPending());
    stream.call(command("seek", {CommandValue::of(2000.0)}));
    EXPECT_EQ(commandNames(), std::vector<std::string>{"seek"});
}

TEST_F(InBufferSeekTest, StepsWalkTheBufferedFramesForwardAndBack) {
    auto& stream = playingFromServer(true);
    // With nothing handed on yet, a step back finds nothing.
    stream.step(-1);
    EXPECT_TRUE(commandNames().size() == 1);  // the play
    EXPECT_FALSE(stream.seekPending());
    for (uint32_t t = 0; t <= 4000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    ASSERT_TRUE(stepUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 1000; }));
    stream.call(command("pause", {CommandValue::of(true), CommandValue::of(0.0)}));
    advanceMs(200);
    stream.decodeStep();
    script.take();
    commandNames();
    struct Case {
        int32_t frames;
        int32_t moved;
    };
    for (const Case& c : {Case{1, 40}, Case{3, 120}, Case{-1, -40}, Case{-7, -280}}) {
        SCOPED_TRACE(c.frames);
        const uint32_t from = viewer.last();
        // The notices latched by the step go out with the next decode step.
        advanceMs(100);
        stream.step(c.frames);
        EXPECT_EQ(commandNames(), std::vector<std::string>{"seekRaw"});
        const std::string complete = "NetStream.Step.Complete Step Complete" + std::to_string(from + c.moved);
        std::vector<std::string> statuses;
        ASSERT_TRUE(stepUntil([&] {
            for (auto& status : script.take()) statuses.push_back(status);
            return has(statuses, complete);
        })) << ::testing::PrintToString(statuses)
            << " shown " << viewer.last();
        EXPECT_TRUE(has(statuses, "NetStream.Step.Notify")) << ::testing::PrintToString(statuses);
        EXPECT_FALSE(has(statuses, "NetStream.Seek.Notify Seeking " + std::to_string(from + c.moved) +
                                       ";client-inBufferSeek"));
        EXPECT_EQ(viewer.last(), from + c.moved);
    }
}

}  // namespace
