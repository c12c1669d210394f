// A stream's audio on virtual time through the real decoder host and the sound mixer:
// FLV files that ffmpeg made are appended to a stream in data generation mode, the
// mixer's output buffers are pumped as an output's thread would, and the PCM that
// reaches them is compared with ffmpeg's own decode of the same file. The stream's
// clock follows the heard audio, a codec change restarts the audio decoder once, the
// stream's sound transform shapes what is heard, and a stream closed while its decoders
// work joins their threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/sound/SoundMix.h"
#include "media/video/StreamAudioDecoder.h"
#include "tests/media/FlvAudioOracle.h"
#include "tests/player/SoundFixtures.h"
#include "tests/stream/FileStreamFixture.h"

using namespace coreplayer;
using namespace filestreamfixtures;

namespace streamaudiotests {

// Keeps every buffer the mixer hands it, as 16-bit stereo frames.
class RecordingOutput final : public soundfixtures::SilentStereoOutput {
public:
    void submitBuffer(SoundOutputBuffer& buffer) override {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data);
        heard.insert(heard.end(), samples, samples + buffer.size / 2);
    }
    std::vector<int16_t> heard;
};

class StreamSoundHost final : public SoundChannelHost {
public:
    bool soundPaused() const override { return false; }
    bool soundMuted() const override { return false; }
    SoundXform globalSoundXform() const override { return {}; }
};

// The frames of `pcm` (stereo) without its runs of 64 or more silent frames: an
// underrun of the output leaves such a run and loses nothing of the stream.
std::vector<int16_t> withoutSilentRuns(const std::vector<int16_t>& pcm) {
    static constexpr size_t kRun = 64;
    std::vector<int16_t> kept;
    const size_t frames = pcm.size() / 2;
    for (size_t frame = 0; frame < frames;) {
        size_t end = frame;
        while (end < frames && pcm[2 * end] == 0 && pcm[2 * end + 1] == 0) ++end;
        if (end == frame) ++end;
        if (end - frame < kRun || pcm[2 * frame] != 0 || pcm[2 * frame + 1] != 0)
            kept.insert(kept.end(), pcm.begin() + long(2 * frame), pcm.begin() + long(2 * end));
        frame = end;
    }
    return kept;
}

class StreamAudioTest : public FileStreamTest {
protected:
    void SetUp() override {
        FileStreamTest::SetUp();
        mix.init(&output);
    }
    void TearDown() override {
        FileStreamTest::TearDown();
        mix.shutdown();
    }
    // A stream playing in data generation mode with the real decoders and this mixer,
    // given the whole file.
    NetStreamCore& appendedStream(const std::vector<uint8_t>& file, uint32_t bufferTimeMs = 100) {
        StreamEnvironment environment;
        environment.soundMix = &mix;
        environment.soundHost = &soundHost;
        environment.decoderSources.createAudioDecoder = [this] {
            ++audioDecodersMade;
            return createStreamAudioDecoder();
        };
        auto& stream = makeCore(std::move(environment));
        stream.setFileStreamHost(&host);
        stream.attachVideo(&viewer, &viewer.source, false);
        host.stream = &stream;
        stream.call(command("play", {CommandValue::null()}));
        stream.setBufferTime(bufferTimeMs);
        stream.fileController()->appendBytesAction("resetBegin");
        stream.fileController()->appendBytes(file.data(), file.size());
        stream.fileController()->appendBytesAction("endSequence");
        return stream;
    }
    // Player frames of 5 ms; the output asks for one buffer (1024 frames) every 23 ms,
    // and its thread takes a little real time for each, as a device's would.
    template <class Each>
    void playFor(uint32_t ms, Each each) {
        for (uint32_t t = 0; t < ms; t += 5) {
            frame(5);
            m_sinceBuffer += 5;
            if (m_sinceBuffer >= 23) {
                m_sinceBuffer -= 23;
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                soundfixtures::pumpBuffers(mix, m_next, 1);
            }
            each();
        }
    }
    void playFor(uint32_t ms) {
        playFor(ms, [] {});
    }

    RecordingOutput output;
    SoundMix mix;
    StreamSoundHost soundHost;
    std::atomic<int> audioDecodersMade{0};

private:
    uint32_t m_next = 0;
    uint32_t m_sinceBuffer = 0;
};

// What was heard, less underrun silence, lines up with ffmpeg's decode from its first
// sample, within the difference of two MP3 decoders.
void expectHeardMatches(const std::vector<int16_t>& heard, const std::vector<int16_t>& reference,
                        double tolerance) {
    const std::vector<int16_t> kept = withoutSilentRuns(heard);
    const std::vector<int16_t> expected = withoutSilentRuns(reference);
    ASSERT_GT(kept.size(), expected.size() / 2);
    const mediatest::PcmMatch match = mediatest::matchPcm(kept, expected, 2, 600);
    // A signal that starts on a silent frame loses it to the output's silence before it.
    EXPECT_LE(std::abs(match.offsetFrames), 1);
    EXPECT_LT(match.relativeError, tolerance);
    EXPECT_NEAR(match.rmsRatio, 1.0, tolerance);
    EXPECT_NEAR(double(kept.size()), double(expected.size()), 2.0 * 2048);
}

TEST_F(StreamAudioTest, AppendedMp3IsHeardAsFfmpegDecodesIt) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle =
        mediatest::makeAudioOracle("stream-mp3", "libmp3lame", 44100, 2, 1.5, 44100, "-b:a 128k");
    ASSERT_TRUE(oracle.ok());
    NetStreamCore& stream = appendedStream(oracle.flv);
    playFor(2500);
    EXPECT_TRUE(stream.hasAudio());
    expectHeardMatches(output.heard, oracle.decoded, 0.02);
    stream.close();
    EXPECT_EQ(audioDecodersMade.load(), 1);
}

TEST_F(StreamAudioTest, AppendedAdpcmAndPcmAreHeardAsFfmpegDecodesThem) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    for (const char* encoder : {"adpcm_swf", "pcm_s16le"}) {
        SCOPED_TRACE(encoder);
        const auto oracle =
            mediatest::makeAudioOracle(std::string("stream-") + encoder, encoder, 44100, 2, 1.0, 44100);
        ASSERT_TRUE(oracle.ok());
        output.heard.clear();
        NetStreamCore& stream = appendedStream(oracle.flv);
        playFor(2000);
        expectHeardMatches(output.heard, oracle.decoded, 0.002);
        stream.close();
        core.reset();
    }
}

// The stream's clock, by which its pictures come due, is the audio heard: it stays
// within a buffer or two of the samples the output took, and it stands still while the
// output takes nothing, however far the player's time runs on.
TEST_F(StreamAudioTest, TheClockFollowsTheHeardAudio) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle =
        mediatest::makeAudioOracle("stream-clock", "libmp3lame", 44100, 2, 2.0, 44100, "-b:a 128k");
    ASSERT_TRUE(oracle.ok());
    NetStreamCore& stream = appendedStream(oracle.flv);
    int checked = 0;
    double worst = 0;
    playFor(1500, [&] {
        if (!stream.hasAudioChannel()) return;
        const std::vector<int16_t> heard = withoutSilentRuns(output.heard);
        if (heard.empty()) return;
        const double heardMs = double(heard.size() / 2) * 1000.0 / 44100.0;
        worst = std::max(worst, std::abs(double(stream.streamTimeMs()) - heardMs));
        ++checked;
    });
    EXPECT_GT(checked, 200);
    // What was mixed counts once its buffer is settled: two buffers of 23 ms are in
    // flight, and the first decoded time anchors the clock.
    EXPECT_LT(worst, 75.0);
    const uint32_t held = stream.streamTimeMs();
    for (int i = 0; i < 100; ++i) frame(5);
    EXPECT_NEAR(double(stream.streamTimeMs()), double(held), 1.0) << "no output, no clock";
    playFor(200);
    EXPECT_GT(stream.streamTimeMs(), held + 150);
    stream.close();
}

// A stream of pictures and MP3: each picture is shown while the audio heard is at its
// time, within the buffers in flight and the half frame by which a picture comes early.
TEST_F(StreamAudioTest, PicturesComeDueWithTheHeardAudio) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle = mediatest::makeAudioOracle(
        "stream-av", "libmp3lame", 44100, 2, 2.0, 44100, "-b:a 128k",
        "-f lavfi -i testsrc2=size=64x48:rate=25:d=2 -c:v flv -q:v 4 -g 6 -map 0:a -map 1:v -shortest");
    ASSERT_TRUE(oracle.ok());
    NetStreamCore& stream = appendedStream(oracle.flv);
    uint32_t lastPicture = 0xFFFFFFFF;
    int checked = 0;
    double worst = 0;
    playFor(2500, [&] {
        const uint32_t picture = viewer.last();
        if (picture == lastPicture || picture == 0xFFFFFFFF || !stream.hasAudioChannel()) return;
        lastPicture = picture;
        const double heardMs = double(withoutSilentRuns(output.heard).size() / 2) * 1000.0 / 44100.0;
        worst = std::max(worst, std::abs(double(picture) - heardMs));
        ++checked;
    });
    EXPECT_GT(checked, 30);
    EXPECT_LT(worst, 80.0);
    EXPECT_GE(viewer.last(), 1800u);
    stream.close();
}

// MP3 for the first half second, then 16-bit PCM: the audio decoder restarts once at the
// change, and both parts are heard.
TEST_F(StreamAudioTest, ACodecChangeRestartsTheAudioDecoderOnce) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto mp3 =
        mediatest::makeAudioOracle("stream-change-mp3", "libmp3lame", 44100, 2, 1.0, 44100, "-b:a 128k");
    const auto pcm = mediatest::makeAudioOracle("stream-change-pcm", "pcm_s16le", 44100, 2, 1.0, 44100);
    ASSERT_TRUE(mp3.ok() && pcm.ok());
    Bytes file = flvHeader(4);
    for (const auto& tag : mp3.audio)
        if (tag.timestamp < 500) append(file, flvTag(8, tag.timestamp, tag.payload));
    for (const auto& tag : pcm.audio)
        if (tag.timestamp >= 500) append(file, flvTag(8, tag.timestamp, tag.payload));
    NetStreamCore& stream = appendedStream(file);
    playFor(2500);
    EXPECT_EQ(audioDecodersMade.load(), 2);
    const std::vector<int16_t> kept = withoutSilentRuns(output.heard);
    // Roughly the whole second is heard: half of it MP3, half PCM.
    EXPECT_NEAR(double(kept.size() / 2), 44100.0, 4096.0);
    const size_t tail = kept.size() - 2 * 4410;
    const std::vector<int16_t> lastTenth(kept.begin() + long(tail), kept.end());
    const std::vector<int16_t> reference(pcm.decoded.end() - long(2 * 4410) - 2 * 2048, pcm.decoded.end());
    EXPECT_LT(mediatest::matchPcm(lastTenth, reference, 2, 2048).relativeError, 1e-6);
    stream.close();
}

// Half volume halves every sample; a transform that sends nothing to the right leaves
// the right channel silent; both hold for the channel playing when it is set.
TEST_F(StreamAudioTest, TheSoundTransformShapesWhatIsHeard) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle = mediatest::makeAudioOracle("stream-transform", "pcm_s16le", 44100, 2, 2.0, 44100);
    ASSERT_TRUE(oracle.ok());
    NetStreamCore& stream = appendedStream(oracle.flv);
    SoundXform half;
    half.volume = 50;
    stream.setSoundTransform(half);
    playFor(600);
    ASSERT_TRUE(stream.hasAudioChannel());
    std::vector<int16_t> before = withoutSilentRuns(output.heard);
    const size_t heardAtHalf = before.size();
    ASSERT_GT(heardAtHalf, size_t(2 * 4410));
    const mediatest::PcmMatch halfMatch = mediatest::matchPcm(before, oracle.decoded, 2, 0);
    EXPECT_NEAR(halfMatch.rmsRatio, 0.5, 0.01);

    SoundXform left;
    left.rightToRight = 0;
    left.leftToRight = 0;
    stream.setSoundTransform(left);
    EXPECT_EQ(stream.soundTransform(), left);
    output.heard.clear();
    playFor(600);
    const std::vector<int16_t> after = withoutSilentRuns(output.heard);
    ASSERT_GT(after.size(), size_t(2 * 4410));
    double leftEnergy = 0, rightEnergy = 0;
    // The first buffers were mixed before the change.
    for (size_t i = 2 * 4096; i + 1 < after.size(); i += 2) {
        leftEnergy += double(after[i]) * after[i];
        rightEnergy += double(after[i + 1]) * after[i + 1];
    }
    EXPECT_GT(leftEnergy, 0);
    EXPECT_EQ(rightEnergy, 0);
    stream.close();
}

// A close while the host's threads decode waits for them: every audio decoder made is
// gone and the decode thread has stopped, with the mixer's channel taken off.
TEST_F(StreamAudioTest, AStreamClosedWhileDecodingJoinsItsThreads) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle =
        mediatest::makeAudioOracle("stream-close", "libmp3lame", 44100, 2, 3.0, 44100, "-b:a 128k");
    ASSERT_TRUE(oracle.ok());
    for (uint32_t closeAfter : {0u, 50u, 300u}) {
        SCOPED_TRACE(closeAfter);
        NetStreamCore& stream = appendedStream(oracle.flv);
        playFor(closeAfter);
        stream.close();
        EXPECT_FALSE(stream.feederRunning());
        EXPECT_FALSE(stream.hasAudioChannel());
        EXPECT_EQ(stream.decoder(), nullptr);
        // The mixer goes on without the stream.
        playFor(50);
        EXPECT_EQ(mix.channelCount(), 0u);
        core.reset();
    }
}

}  // namespace streamaudiotests

namespace streamaudiotests {

// No decoder here plays AAC: a stream of pictures and AAC shows its pictures in silence
// instead of failing, and its audio is not kept; AAC alone fails the play.
TEST_F(StreamAudioTest, AacThatCannotBeDecodedLeavesTheVideoPlayingInSilence) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto withVideo = mediatest::makeAudioOracle(
        "stream-aac-video", "aac", 44100, 2, 1.0, 44100, "-b:a 96k",
        "-f lavfi -i testsrc2=size=64x48:rate=25:d=1 -c:v flv -q:v 4 -g 6 -map 0:a -map 1:v -shortest");
    ASSERT_TRUE(withVideo.ok());
    NetStreamCore& stream = appendedStream(withVideo.flv);
    playFor(1500);
    EXPECT_FALSE(stream.hasAudio());
    EXPECT_FALSE(stream.hasAudioChannel());
    EXPECT_GE(viewer.last(), 800u);
    EXPECT_EQ(stream.bufferByteLength(0), 0u);
    for (const std::string& status : script.take()) EXPECT_NE(status, "NetStream.Play.Failed");
    EXPECT_TRUE(withoutSilentRuns(output.heard).empty());
    stream.close();
    core.reset();

    const auto alone = mediatest::makeAudioOracle("stream-aac", "aac", 44100, 2, 1.0, 44100, "-b:a 96k");
    ASSERT_TRUE(alone.ok());
    appendedStream(alone.flv);
    playFor(300);
    const std::vector<std::string> statuses = script.take();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "NetStream.Play.Failed"), statuses.end());
}

}  // namespace streamaudiotests

namespace streamaudiotests {

// While paused the stream gives the mixer nothing and its clock stands; on resuming the
// sound goes on from where it stood, with nothing lost.
TEST_F(StreamAudioTest, APauseHoldsTheClockAndLosesNoSound) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto oracle = mediatest::makeAudioOracle("stream-pause", "pcm_s16le", 44100, 2, 1.0, 44100);
    ASSERT_TRUE(oracle.ok());
    NetStreamCore& stream = appendedStream(oracle.flv);
    playFor(400);
    stream.setPaused(true);
    playFor(50);
    const uint32_t held = stream.streamTimeMs();
    const size_t heardBefore = withoutSilentRuns(output.heard).size();
    playFor(500);
    EXPECT_EQ(stream.streamTimeMs(), held);
    EXPECT_EQ(withoutSilentRuns(output.heard).size(), heardBefore) << "nothing is mixed while paused";
    stream.setPaused(false);
    playFor(1200);
    EXPECT_GT(stream.streamTimeMs(), held + 500);
    expectHeardMatches(output.heard, oracle.decoded, 1e-6);
    stream.close();
}

}  // namespace streamaudiotests
