/*
 * Plays generated tones through the mixer into the iOS output and checks what the audio queue
 * captured. Most mixer tests run on a virtual clock: channels are added, time is stepped a
 * millisecond at a time, and the captured samples are measured by frequency, length or peak. The
 * threaded tests use the system clock and a real audio thread instead, and look for progress and
 * correct channel counts while the main thread changes channels. The last test needs no output and
 * checks the sound record's own arithmetic. Queue form and audio session are process-wide, so the
 * fixture resets them and the threaded tests put the capture form back.
 */
#include "media/sound/SoundMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "ios/shell/audio/IosSoundOutput.h"
#include "player/core/StreamSoundChannel.h"
#include "tests/ios/ToneLevel.h"
#include "tests/support/TestTime.h"

namespace coreplayer {
namespace {

using tonelevel::kPi;
using tonelevel::level;

// The owner of a test's channels. The mix asks for these values as it runs, so changing `paused`
// or `muted` takes effect on the next mixed buffer; `stops` counts how often the mixer told the
// host that its sound was stopped.
struct TestHost : SoundChannelHost {
    bool soundPaused() const override { return paused; }
    bool soundMuted() const override { return muted; }
    SoundXform globalSoundXform() const override { return global; }
    void soundStopped() override { ++stops; }
    bool paused = false;
    bool muted = false;
    SoundXform global;
    int stops = 0;
};

// A 16-bit mono 44.1 kHz tone: every sound of a test has a frequency of its own, so one
// bin of a DFT of the mix tells how loud it came out on each side.
struct Tone {
    // `record.data` points into `bytes`, so a Tone must outlive the mixing of its channels, and a
    // copy would still point at the first one's samples. The threaded tests therefore stop their
    // channels before their Tone goes out of scope.
    Tone(double hz, uint32_t frames, double amplitude = 8000) : bytes(frames * 2) {
        for (uint32_t i = 0; i < frames; ++i) {
            const auto value = int16_t(std::lrint(amplitude * std::sin(2 * kPi * hz * i / 44100)));
            std::memcpy(&bytes[2 * i], &value, 2);
        }
        record.format = soundFormat(kSoundPcmLittleEndian, 3, true, false);
        record.data = bytes.data();
        record.dataLength = uint32_t(bytes.size());
        record.sampleCount = frames;
    }
    std::vector<uint8_t> bytes;
    SoundRecord record;
};

// Holds one mixer, one output and one reference to each channel made through channel(). The output
// is built with a reference to the mixer, so `mix` is declared first, and init() runs in the
// constructor body once both exist.
struct MixWorld : ::testing::Test {
    MixWorld() {
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::resetAudioSession();
        host::AVAudioSession::sharedInstance().reset();
        ios::AudioSessionManager::resetForTesting();
        mix.init(&output);
    }
    ~MixWorld() override {
        for (CSoundChannel* channel : channels) channel->release();
        // Called in the destructor body because members go in reverse order: by the time `mix`
        // itself is destroyed, `output` is already gone.
        mix.shutdown();
    }
    // The fixture keeps the creation reference until it is destroyed, so a test can still read a
    // channel after the mixer has dropped it. The channel is not yet added to the mix.
    CSoundChannel* channel(Tone& tone, int32_t loops = 1) {
        auto* made = new CSoundChannel(&player, &tone.record);
        made->loopsLeft = loops;
        channels.push_back(made);
        return made;
    }
    // Asks for the queue on every step, because closing and reopening the output changes it.
    void play(uint64_t millis) {
        for (uint64_t i = 0; i < millis; ++i) {
            clock.advance(kMillisecond);
            host::audioQueuePumpDue(output.queue());
        }
    }
    std::vector<int16_t> side(int which) {
        return tonelevel::sideOf(host::audioQueueCapturedBytes(output.queue()), which);
    }
    // Returns the size when all samples are silent, which is why callers assert that the capture
    // reaches past this index before they measure.
    static size_t firstSound(const std::vector<int16_t>& samples) {
        size_t i = 0;
        while (i < samples.size() && samples[i] == 0) ++i;
        return i;
    }
    // Spans from the first to the last nonzero sample, silence in between included: 0 0 5 0 7 0
    // gives 3. A sound that begins or ends on zero comes out short.
    static size_t soundedFrames(const std::vector<int16_t>& samples) {
        size_t first = firstSound(samples), last = samples.size();
        while (last > first && samples[last - 1] == 0) --last;
        return last - first;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    TestHost player;
    SoundMix mix;
    ios::IosSoundOutput output{mix};
    std::vector<CSoundChannel*> channels;
};

TEST_F(MixWorld, TheOutputKeepsTheMixersTwoBlocksAndTheMixShowsEachSoundsVolumeAndPan) {
    EXPECT_EQ(mix.samplesPerBuffer(), 1024u);
    EXPECT_EQ(mix.bufferCount(), 2u);
    EXPECT_FALSE(mix.isOutputOpen()) << "closed until a sound plays";

    // 44100 / 64 and 44100 / 32 Hz: the 8192 frames measured hold exactly 128 and 256 periods, so
    // neither tone leaks into the other's measurement.
    Tone centre(689.0625, 44100), right(1378.125, 44100);
    CSoundChannel* a = channel(centre);
    CSoundChannel* b = channel(right);
    b->setTransform({50, 0, 0, 0, 100});  // half volume, right side only
    ASSERT_TRUE(mix.addChannel(a, 10));
    ASSERT_TRUE(mix.isOutputOpen());
    // Blocks 0 and 1 are the mixer's; the output gives 2-7 back, so only those two play.
    for (uint32_t block = 2; block < kMaxSoundOutputBuffers; ++block) EXPECT_TRUE(mix.isBufferFree(block));
    ASSERT_TRUE(mix.addChannel(b, 10));
    play(300);

    const std::vector<int16_t> left = side(0), rightSide = side(1);
    const size_t from = firstSound(left);
    ASSERT_GT(left.size(), from + 8192);
    const size_t to = from + 8192;
    EXPECT_NEAR(level(left, 689.0625, from, to), 8000, 80);
    EXPECT_NEAR(level(rightSide, 689.0625, from, to), 8000, 80);
    // The second tone must be absent on the left and at half of 8000 on the right, while the
    // untransformed mono tone is at full level on both sides.
    EXPECT_NEAR(level(left, 1378.125, from, to), 0, 80);
    EXPECT_NEAR(level(rightSide, 1378.125, from, to), 4000, 80);
    // A played buffer's userData is its block index, so this shows that blocks 2 to 7 never
    // reached the queue.
    for (const auto& played : host::audioQueuePlayedBuffers(output.queue())) EXPECT_LT(played.userData, 2u);
}

TEST_F(MixWorld, ThirtyTwoChannelsPlayAndOldContentStopsAtEight) {
    Tone tone(441, 4410);
    // The second argument of addChannel decides the limit: 7 allows eight channels, while 8 goes
    // on to 32. A refused channel still belongs to the fixture and is released with the others.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(mix.addChannel(channel(tone), 7)) << i;
    EXPECT_FALSE(mix.addChannel(channel(tone), 7)) << "a ninth channel of old content";
    for (int i = 8; i < 32; ++i) ASSERT_TRUE(mix.addChannel(channel(tone), 8)) << i;
    EXPECT_FALSE(mix.addChannel(channel(tone), 10)) << "a 33rd channel";
    EXPECT_EQ(mix.channelCount(), 32u);
    play(50);
    // 32 full channels of the same tone saturate rather than wrap.
    const std::vector<int16_t> left = side(0);
    // All channels start before any time passes and so run in phase; 32 times 8000 is 256000, far
    // beyond the 16-bit range.
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 32767);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), -32768);
}

// The out point is exclusive and each loop plays the range again: 1000 to 2500 is 1500 frames,
// twice 3000. A loop count of 0 plays once, like 1.
TEST_F(MixWorld, LoopsAndInAndOutPointsSetHowMuchPlaysAndTheEndIsToldOnTheNextFrame) {
    struct Case {
        int32_t loops;
        uint32_t inPoint, outPoint;
        size_t frames;
    } cases[] = {
        {0, 0, CSoundChannel::kNoOutPoint, 3000},
        {1, 0, CSoundChannel::kNoOutPoint, 3000},
        {3, 0, CSoundChannel::kNoOutPoint, 9000},
        {1, 1000, 2500, 1500},
        {2, 1000, 2500, 3000},
    };
    for (const Case& c : cases) {
        // The samples are overwritten in place with a square wave, which keeps the record's
        // pointer good and leaves no zero sample, so soundedFrames() gives the exact length.
        Tone tone(441, 3000, 8000);
        // The tone starts at a peak so the first and last frames are never silent.
        for (uint32_t i = 0; i < 3000; ++i) {
            const auto value = int16_t(std::cos(2 * kPi * 441 * i / 44100) > 0 ? 8000 : -8000);
            std::memcpy(&tone.bytes[2 * i], &value, 2);
        }
        CSoundChannel* made = channel(tone, c.loops);
        made->inPoint = c.inPoint;
        made->outPoint = c.outPoint;
        made->wantsCompletion = true;
        ASSERT_TRUE(mix.addChannel(made, 10));
        // 400 ms is 17640 frames, well past the longest case of 9000.
        play(400);
        EXPECT_EQ(soundedFrames(side(0)), c.frames) << c.loops << " " << c.inPoint;
        EXPECT_TRUE(made->stopRequested) << "the mix only marks the end";
        // A finished channel is handed out only after startPendingChannels() has gone through the
        // list on the main thread; until then it is just marked.
        EXPECT_EQ(mix.takeCompletedChannel(&player), nullptr);
        mix.startPendingChannels(&player);
        CSoundChannel* told = mix.takeCompletedChannel(&player);
        EXPECT_EQ(told, made);
        EXPECT_FALSE(made->isListed());
        // takeCompletedChannel() passes a reference to the caller, apart from the one the fixture
        // holds.
        if (told) told->release();
        // soundedFrames() spans the whole capture, so the next case has to begin with a newly
        // opened output or it would count this sound too.
        output.stopOutput();
    }
    Tone tone(441, 1000);
    CSoundChannel* late = channel(tone);
    late->inPoint = 1000;
    EXPECT_FALSE(mix.addChannel(late, 10)) << "an in point at the end never starts";
}

TEST_F(MixWorld, PausingClosesTheOutputAndResumingFadesIn) {
    // Ten seconds, so the tone cannot run out during any of the steps below.
    Tone tone(441, 441000);
    ASSERT_TRUE(mix.addChannel(channel(tone), 10));
    play(100);
    // Closes because every channel in the mix belongs to this host, and tells the host once.
    mix.closeIfOnlyHost(&player);
    EXPECT_FALSE(mix.isOutputOpen());
    EXPECT_EQ(player.stops, 1);
    mix.resumeHost(&player);
    ASSERT_TRUE(mix.isOutputOpen());
    play(100);
    const std::vector<int16_t> left = side(0);
    const size_t from = firstSound(left);
    ASSERT_GT(left.size(), from + 2048);
    int32_t early = 0, late = 0;
    // The tone has a period of 100 frames, so any 64 in a row hold a peak near 8000 unless the
    // level is being faded. The second window starts 1024 frames on, past the first buffer.
    for (size_t i = from; i < from + 64; ++i) early = std::max(early, std::abs(int32_t(left[i])));
    for (size_t i = from + 1024; i < from + 2048; ++i) late = std::max(late, std::abs(int32_t(left[i])));
    EXPECT_LT(early, 1000) << "the first buffer after resuming fades in";
    EXPECT_GT(late, 7900);

    // A paused host's channels stand still, a muted host's advance in silence.
    CSoundChannel* playing = channels.back();
    const int64_t before = playing->framePos;
    // Set directly, without closing the output: buffers go on being played, and only the mix's
    // handling of the host can hold the position still.
    player.paused = true;
    play(100);
    EXPECT_EQ(playing->framePos, before);
    player.paused = false;
    player.muted = true;
    play(100);
    EXPECT_GT(playing->framePos, before);
}

TEST_F(MixWorld, TheMixOfTwoTonesIsWrittenAsWaveInTheBuildTree) {
    Tone low(441, 22050), high(882, 22050);
    ASSERT_TRUE(mix.addChannel(channel(low), 10));
    ASSERT_TRUE(mix.addChannel(channel(high), 10));
    play(600);
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // The link to the running program is read through /proc; where that fails, the file goes to
    // the current directory.
    if (error) dir = std::filesystem::current_path();
    const std::string path = (dir / "sound-mix-two-tones.wav").string();
    ASSERT_TRUE(host::audioQueueWriteWav(output.queue(), path));
    // 44 bytes of header and four bytes for each of 22050 stereo frames. The 600 ms played are
    // 26460 frames, so the whole of both tones fits.
    EXPECT_GT(std::filesystem::file_size(path), 44u + 22050u * 4u);
}

// The audio thread mixes while the main thread starts and stops channels and drops its
// references; the list's references keep every channel alive until its purge.
TEST_F(MixWorld, TheThreadedOutputMixesWhileTheMainThreadStartsAndStopsChannels) {
    Zunder::SystemClock system;
    // Replaces the fixture's virtual clock for this scope, since the audio thread runs in real
    // time. The form is set before the first channel is added, because that opens the queue.
    Zunder::ScopedClockSource realTime{system};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    Tone tone(441, 2205);
    for (int round = 0; round < 40; ++round) {
        auto* started = new CSoundChannel(&player, &tone.record);
        started->loopsLeft = 2;
        started->setTransform({80, 100, 0, 0, 100});
        mix.addChannel(started, 10);
        if (round == 0) {
            ASSERT_EQ(host::audioQueueForm(output.queue()), host::AudioQueueOutputForm::kThreaded);
        }
        if (round % 3 == 0) started->stop();
        // Gives up the only reference the test holds, possibly while the audio thread is mixing
        // the channel, so `started` must not be touched after this.
        started->release();
        mix.startPendingChannels(&player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        Zunder::CriticalSectionLocker hold(&mix.soundLock());
        const std::vector<uint8_t> bytes = host::audioQueueCapturedBytes(output.queue());
        // One buffer is 1024 frames of four bytes, so more than 4096 bytes means that more than
        // one buffer was played.
        EXPECT_GT(bytes.size(), 4096u) << "the thread played";
        // The audio thread mixes under this same lock, so closing must finish without waiting for
        // a mix that cannot start.
        mix.closeIfOnlyHost(&player);
        EXPECT_FALSE(mix.isOutputOpen()) << "closing under the sound lock";
    }
    mix.stopAllChannels();
    EXPECT_EQ(mix.channelCount(), 0u);
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
}

// The audio thread mixes eight looping channels while the main thread changes their
// transforms, stops and replaces them: every change is taken under the sound lock, so
// the mix sees each transform whole (run under the thread sanitizer).
TEST_F(MixWorld, TheThreadedOutputMixesWhileTheMainThreadTransformsStopsAndStartsChannels) {
    Zunder::SystemClock system;
    Zunder::ScopedClockSource realTime{system};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    Tone tone(441, 4410);
    std::vector<CSoundChannel*> playing;
    auto start = [&] {
        auto* made = new CSoundChannel(&player, &tone.record);
        // 1000 loops of 4410 frames last 100 seconds, so no channel ends by itself and the count
        // of eight at the end is exact.
        made->loopsLeft = 1000;
        mix.addChannel(made, 10);
        playing.push_back(made);
    };
    for (int i = 0; i < 8; ++i) start();
    ASSERT_EQ(host::audioQueueForm(output.queue()), host::AudioQueueOutputForm::kThreaded);
    for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < playing.size(); ++i) {
            // Keeps `pan` within 0 to 100. For round 3 and channel 2 it is (21 + 26) % 101 = 47,
            // giving {53, 47, 53, 53, 47}: the values belong together, so a half-written transform
            // would be a mismatched set.
            const auto pan = int32_t((round * 7 + int(i) * 13) % 101);
            playing[i]->setTransform({50 + round % 50, pan, 100 - pan, 100 - pan, pan});
        }
        if (round % 4 == 3) {
            CSoundChannel* oldest = playing.front();
            // Taken out of the list before its release, so the transform loop never reaches a
            // channel the test no longer holds. start() then brings the number back to eight.
            playing.erase(playing.begin());
            oldest->stop();
            oldest->release();
            start();
        }
        mix.startPendingChannels(&player);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        Zunder::CriticalSectionLocker hold(&mix.soundLock());
        EXPECT_GT(host::audioQueueCapturedBytes(output.queue()).size(), 4096u) << "the thread played";
    }
    EXPECT_EQ(mix.channelCount(), 8u);
    for (CSoundChannel* channel : playing) {
        channel->stop();
        channel->release();
    }
    // stop() takes a channel out of the count at once, without another startPendingChannels().
    EXPECT_EQ(mix.channelCount(), 0u);
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
}

// The audio thread takes a stream's packets while the main thread queues more, asks how
// much is queued and stops and replaces the stream: the queue changes only under the
// sound lock, and a packet the mix plays stays whole until it takes the next (run under
// the thread sanitizer).
TEST_F(MixWorld, TheThreadedOutputPlaysStreamPacketsTheMainThreadQueues) {
    Zunder::SystemClock system;
    Zunder::ScopedClockSource realTime{system};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    const Tone block(441, 735);
    const uint32_t format = soundFormat(kSoundPcmLittleEndian, 3, true, false);
    auto start = [&] {
        auto* made = new StreamSoundChannel(&player, format, 735);
        // Queued before the channel is added, so the stream has a packet to play from the first
        // mix on.
        made->queuePacket(block.bytes.data(), uint32_t(block.bytes.size()), 735);
        EXPECT_TRUE(mix.addChannel(made, 10));
        return made;
    };
    StreamSoundChannel* stream = start();
    ASSERT_EQ(host::audioQueueForm(output.queue()), host::AudioQueueOutputForm::kThreaded);
    for (int round = 0; round < 200; ++round) {
        // Each round adds at most one packet of 735 frames, so the queue settles just above the
        // mark: six packets make 4410, and no more is added until the mix has taken some.
        if (stream->queuedFrames() < 4096)
            stream->queuePacket(block.bytes.data(), uint32_t(block.bytes.size()), 735);
        // Replaces the stream in rounds 24, 74, 124 and 174; the last one still has 26 rounds of
        // at least a millisecond in which to be heard.
        if (round % 50 == 24) {
            stream->stop();
            stream->release();
            stream = start();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        Zunder::CriticalSectionLocker hold(&mix.soundLock());
        EXPECT_GT(host::audioQueueCapturedBytes(output.queue()).size(), 4096u) << "the thread played";
        // playedTotal grows only when a heard buffer comes round again, so the counts still held
        // for the two buffers are added.
        EXPECT_GT(stream->playedTotal + stream->played[0] + stream->played[1], 0u);
    }
    stream->stop();
    stream->release();
    EXPECT_EQ(mix.channelCount(), 0u);
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
}

// For uncompressed sound the count follows from the packet's bytes: 4096 bytes of 16-bit stereo
// are 1024 frames. For codec 6 it doubles with each rate step, from 256 to 2048.
TEST(SoundRecordFormat, PacketFramesDurationAndSupportFollowTheCodec) {
    struct Case {
        uint32_t format;
        int32_t bytesPerPacket, framesPerPacket, speexMode;
        uint32_t sampleCount;
    } cases[] = {
        {soundFormat(0, 3, true, true), 4096, 0, 0, 1024}, {soundFormat(3, 1, true, false), 0, 0, 0, 256},
        {soundFormat(1, 2, true, false), 0, 0, 0, 1024},   {soundFormat(6, 0, true, false), 0, 0, 0, 256},
        {soundFormat(6, 1, true, false), 0, 0, 0, 512},    {soundFormat(6, 2, true, false), 0, 0, 0, 1024},
        {soundFormat(6, 3, true, false), 0, 0, 0, 2048},   {soundFormat(4, 0, true, false), 0, 0, 0, 768},
        {soundFormat(5, 0, true, false), 130, 0, 0, 512},  {soundFormat(7, 0, true, false), 0, 2, 0, 160},
        {soundFormat(11, 0, true, false), 0, 2, 9, 640},
    };
    for (const Case& c : cases) {
        SoundRecord record;
        // Any nonzero value will do: it shows that setFormat() clears the length.
        record.dataLength = 99;
        record.setFormat(c.format, c.bytesPerPacket, true, c.framesPerPacket, c.speexMode);
        EXPECT_EQ(record.sampleCount, c.sampleCount) << std::hex << c.format;
        EXPECT_EQ(record.dataLength, 0u);
        EXPECT_EQ(record.complete, 1);
    }
    std::vector<uint8_t> pcm(4000);
    SoundRecord record;
    record.format = soundFormat(0, 3, true, true);
    record.data = pcm.data();
    record.dataLength = 4000;
    // Claims more than the data holds: 4000 bytes at four a frame are 1000 frames. The duration
    // expected is that frame count, not milliseconds, of which it would be about 23.
    record.sampleCount = 5000;
    record.computeDuration();
    EXPECT_EQ(record.duration, 1000);
    EXPECT_EQ(record.sampleCount, 1000u) << "lowered to the data";

    // The codec sits above the four low bits of the format. The loop runs on to 16, one more than
    // four bits can hold, which must not be taken for codec 0.
    for (uint32_t codec = 0; codec < 17; ++codec)
        EXPECT_EQ(isSupportedSoundFormat(codec << 4), codec <= 8 || codec == 10 || codec == 11) << codec;
}

}  // namespace
}  // namespace coreplayer
