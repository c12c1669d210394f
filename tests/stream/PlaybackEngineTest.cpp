// The playback engine on virtual time: the decode thread feeding a recording decoder in
// timestamp order, the picture due at each clock value through the threaded decoder
// host, a step and a seek with their descriptions, one drain after the end of input, a
// codec change that restarts the decoders once, and streams closed from their status
// handlers while frames are in flight.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "tests/stream/LoggingDecoder.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

class PlaybackEngineTest : public StreamFixture {
protected:
    StreamEnvironment directDecoder() { return decoders.environment(); }
    // The decoder host with recording decoders for Sorenson video and for audio.
    StreamEnvironment hostDecoders() {
        StreamEnvironment environment;
        for (auto& row : environment.decoderSources.videoRows) {
            if (row.codecId != VideoCodec::kSorenson) continue;
            row.createWithBridge = nullptr;
            row.createWithPlayer = [this](CorePlayer*) { return new RecordingMediaDecoder(&counters); };
        }
        environment.decoderSources.createAudioDecoder = [this] {
            return new RecordingMediaDecoder(&audioCounters);
        };
        return environment;
    }

    LoggingDecoders decoders;
    OrderLog& log = decoders.log;
    RecordingMediaDecoder::Counters& counters = decoders.counters;
    RecordingMediaDecoder::Counters audioCounters;
    std::vector<MediaConfig>& opened = decoders.opened;
    LoggingDecoder*& direct = decoders.last;
    RecordingViewer viewer;
};

// Each AAC sequence header the decoder is given becomes the stream's audio
// configuration, the later one replacing the earlier; a new play forgets it.
TEST_F(PlaybackEngineTest, AacSequenceHeadersBecomeTheHeldAudioConfiguration) {
    auto& stream = playingCore(100, directDecoder());
    const std::vector<uint8_t> first = {0xAF, 0, 0x12, 0x10}, second = {0xAF, 0, 0x11, 0x90};
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->message(8, 0, first), false);
    stream.enqueueMessage(connection->message(8, 10, {0xAF, 1, 0x21, 0x10}), false);
    stream.enqueueMessage(connection->message(8, 30, second), false);
    stream.enqueueMessage(connection->message(8, 40, {0xAF, 1, 0x21, 0x10}), false);
    stream.enqueueMessage(connection->video(40, 2), false);
    ASSERT_TRUE(stepUntil([&] { return stream.buffer().empty(); }));
    EXPECT_EQ(stream.heldAudioConfiguration(), second);
    EXPECT_EQ(opened.at(0).soundFormat, SoundFormat::kAac);
    stream.beginPlay("again");
    EXPECT_TRUE(stream.heldAudioConfiguration().empty());
    stream.close();
}

// Pictures the decode thread has handed to the decoder and the clock has not reached are
// still buffered: with the play buffer empty and no more media coming, the stream does
// not start buffering again over them (it would wait for media that never comes and
// never show them).
TEST_F(PlaybackEngineTest, PicturesHandedToTheDecoderStillCountAsBuffered) {
    auto& stream = playingCore(100, directDecoder());
    for (uint32_t t : {0u, 50u, 100u}) stream.enqueueMessage(connection->video(t, t ? 2 : 1), false);
    ASSERT_TRUE(stepAtThisTime([&] { return stream.buffer().empty() && !stream.resyncPending(); }));
    ASSERT_EQ(stream.lastSubmittedVideo(), 100);
    EXPECT_EQ(stream.buffer().bufferLength(true), 100u - stream.streamTimeMs());
    EXPECT_EQ(stream.buffer().bufferLength(false), 0u) << "without the clock, only what is queued";
    for (int pass = 0; pass < 20; ++pass) {
        stream.wakeDecodeThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(stream.buffer().buffering());
    stream.close();
}

TEST_F(PlaybackEngineTest, TheDecodeThreadFeedsAudioFirstOnlyWhenStrictlyEarlier) {
    auto& stream = playingCore(100, directDecoder());
    stream.enqueueMessage(connection->video(0), false);
    stream.enqueueMessage(connection->audio(0), false);
    stream.enqueueMessage(connection->audio(30), false);
    stream.enqueueMessage(connection->video(40, 2), false);
    stream.enqueueMessage(connection->audio(40), false);
    stream.enqueueMessage(connection->audio(60), false);
    stream.enqueueMessage(connection->video(80, 2), false);
    stream.enqueueMessage(connection->video(120, 2), false);
    ASSERT_TRUE(stepUntil([&] { return stream.buffer().empty(); }));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v0", "a0", "a30", "v40", "a40", "a60", "v80", "v120"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].videoCodec, VideoCodec::kSorenson);
    EXPECT_EQ(opened[0].soundFormat, SoundFormat::kMp3);
    EXPECT_EQ(opened[0].queueLimitMs, 100u);
    EXPECT_TRUE(stream.feederRunning());
    stream.close();
    EXPECT_FALSE(stream.feederRunning());
}

TEST_F(PlaybackEngineTest, ThePictureDueAtEachClockValueReachesTheViewer) {
    auto& stream = playingCore(100, hostDecoders());
    stream.attachVideo(&viewer, &viewer.source, false);
    for (uint32_t t = 0; t <= 2000; t += 40)
        stream.enqueueMessage(connection->video(t, t % 400 ? 2 : 1), false);
    ASSERT_TRUE(stepUntil([&] { return viewer.last() == 0; }));
    ASSERT_NE(stream.decoder(), nullptr);
    for (int tick = 0; tick < 40; ++tick) {
        advanceMs(10);
        // A picture becomes due half way between the one shown and its own time.
        ASSERT_TRUE(stepAtThisTime([&] {
            const uint32_t clock = stream.streamTimeMs();
            return viewer.last() == (clock + 20) / 40 * 40;
        })) << "clock "
            << stream.streamTimeMs() << " shows " << viewer.last();
    }
    EXPECT_EQ(script.take().front(), "NetStream.Buffer.Full");
    // Every picture from the first to the last was shown once, in order.
    std::vector<uint32_t> expected;
    for (uint32_t t = 0; t <= viewer.last(); t += 40) expected.push_back(t);
    EXPECT_EQ(viewer.shown, expected);
    stream.close();
    EXPECT_EQ(counters.created.load(), counters.destroyed.load());
    EXPECT_EQ(counters.framesOut.load(), counters.framesBack.load());
}

TEST_F(PlaybackEngineTest, AStepAndASeekCompleteWithTheirDescriptions) {
    // A step walks the buffered frames, which a stream keeps when it seeks in its buffer.
    connection->capabilities = 64;
    auto& stream = playingCore(100, directDecoder());
    stream.setInBufferSeek(true);
    stream.attachVideo(&viewer, &viewer.source, false);
    for (uint32_t t = 0; t <= 400; t += 40) stream.enqueueMessage(connection->video(t), false);
    ASSERT_TRUE(stepUntil([&] { return viewer.last() != 0xFFFFFFFF; }));
    stream.setPaused(true);
    advanceMs(100);
    stream.decodeStep();
    script.take();
    const uint32_t shown = viewer.last();
    stream.step(1);
    ASSERT_TRUE(stepUntil([&] { return viewer.last() != shown; }));
    advanceMs(100);
    stream.decodeStep();
    auto statuses = script.take();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        "NetStream.Step.Complete Step Complete" + std::to_string(viewer.last())),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "NetStream.Step.Notify"), statuses.end());

    // The step moved the decoder to the frame it found.
    const size_t stepSeeks = direct->seekTimes().size();
    EXPECT_EQ(direct->seekTimes().back(), viewer.last());

    // The emptied buffer has started buffering again, with the first underrun's 5 s.
    stream.seek(5000);
    // The server begins the stream anew at the seek target.
    stream.onStreamReset(true);
    for (uint32_t t = 5000; t <= 10400; t += 40) stream.enqueueMessage(connection->video(t), false);
    ASSERT_TRUE(stepUntil([&] { return viewer.last() >= 5000; }));
    stream.decodeStep();
    statuses = script.take();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "NetStream.Seek.Complete Seek Complete 5000"),
              statuses.end());
    // The seek and the stream begin each move the decoder, both to the target.
    const auto seeks = direct->seekTimes();
    ASSERT_GT(seeks.size(), stepSeeks);
    for (size_t index = stepSeeks; index < seeks.size(); ++index) EXPECT_EQ(seeks[index], 5000u);
}

TEST_F(PlaybackEngineTest, TheEndOfInputDrainsTheDecoderOnce) {
    auto& stream = playingCore(100, directDecoder());
    for (uint32_t t = 0; t <= 200; t += 40) stream.enqueueMessage(connection->video(t), false);
    stream.onServerPlayStatus(true);
    advanceMs(100);
    ASSERT_TRUE(stepUntil([&] { return counters.drains.load() > 0; }));
    for (int i = 0; i < 200; ++i) {
        stream.decodeStep();
        advanceMs(1);
    }
    EXPECT_EQ(counters.drains.load(), 1);
}

TEST_F(PlaybackEngineTest, ACodecChangeRestartsTheDecodersOnce) {
    auto& stream = playingCore(100, directDecoder());
    for (uint32_t t = 0; t <= 200; t += 40) stream.enqueueMessage(connection->video(t), false);
    for (uint32_t t = 240; t <= 480; t += 40) stream.enqueueMessage(connection->video(t, 1, 4), false);
    // The old decoder takes what came before the change and drains; once it has drained,
    // the decoder of the new codec opens, once, and takes the rest.
    ASSERT_TRUE(stepUntil([&] { return counters.drains.load() > 0; }));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v0", "v40", "v80", "v120", "v160", "v200"}));
    ASSERT_TRUE(stepUntil([&] { return stream.buffer().empty(); }));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].videoCodec, VideoCodec::kVp6);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v240", "v280", "v320", "v360", "v400", "v440", "v480"}));
    for (int i = 0; i < 50; ++i) stream.decodeStep();
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(PlaybackEngineTest, WithoutAnyDecoderThePlayFails) {
    StreamEnvironment environment;
    environment.openDecoder = [](const MediaConfig&, MediaFormat&) -> MediaDecoder* { return nullptr; };
    auto& stream = playingCore(100, environment);
    stream.setPlayName("clip");
    for (uint32_t t = 0; t <= 200; t += 40) stream.enqueueMessage(connection->video(t), false);
    ASSERT_TRUE(stepUntil([&] { return stream.stopped(); }));
    const auto statuses = script.take();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "NetStream.Play.Failed"), statuses.end());
    EXPECT_TRUE(stream.playName().empty());
    EXPECT_FALSE(stream.feederRunning());
}

TEST_F(PlaybackEngineTest, StreamsClosedFromTheirStatusHandlersStopTheirThreads) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto& stream = playingCore(100, round % 2 ? hostDecoders() : directDecoder());
        stream.attachVideo(&viewer, &viewer.source, false);
        const std::string closeOn = round % 3 ? "NetStream.Video.DimensionChange" : "NetStream.Buffer.Full";
        bool closed = false;
        script.onStatus = [&](const std::string& code) {
            if (code != closeOn) return;
            stream.close();
            closed = true;
        };
        std::thread network([&] {
            for (uint32_t t = 0; t <= 4000; t += 20)
                stream.enqueueMessage(connection->video(t, t % 200 ? 2 : 1), true);
        });
        ASSERT_TRUE(stepUntil([&] { return closed; }));
        EXPECT_EQ(stream.decoder(), nullptr);
        EXPECT_FALSE(stream.feederRunning());
        // Frames keep arriving after the close; the steps after it stay quiet.
        for (int i = 0; i < 20; ++i) stream.decodeStep();
        network.join();
        script.onStatus = nullptr;
        stream.detachVideo(&viewer);
        core.reset();
        EXPECT_EQ(connection->released.load(), connection->handedOut.load());
    }
}

}  // namespace
