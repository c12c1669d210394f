#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "ios/shell/audio/IosSoundOutput.h"
#include "media/sound/SoundDecoders.h"
#include "media/sound/SoundMix.h"
#include "media/sound/codecs/Nellymoser.h"
#include "player/core/StreamSoundChannel.h"
#include "tests/ios/ToneLevel.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/SoundFixtures.h"
#include "tools/swf/MovieWriter.h"

namespace coreplayer {
namespace {

using tonelevel::kPi;
using tonelevel::level;

// The timeline's own sound start, not the recording one.
struct SoundingPlayer : movietest::RecordingPlayer {
    void startSound(ScriptThread* thread, SCharacter* sound, const SoundInfo& info) override {
        CorePlayer::startSound(thread, sound, info);
    }
};

// 16-bit mono 44.1 kHz little-endian PCM (flags 0x3e) of one frequency.
swfwriter::DefineSound tone(uint16_t id, double hz, uint32_t frames) {
    swfwriter::DefineSound sound{id, 0x3e, frames, std::vector<uint8_t>(frames * 2)};
    for (uint32_t i = 0; i < frames; ++i) {
        const auto value = int16_t(std::lrint(8000 * std::sin(2 * kPi * hz * i / 44100)));
        std::memcpy(&sound.data[2 * i], &value, 2);
    }
    return sound;
}

// The mixer over the iOS output on a capture queue and a virtual clock.
struct CapturedMix {
    CapturedMix() {
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::resetAudioSession();
        host::AVAudioSession::sharedInstance().reset();
        ios::AudioSessionManager::resetForTesting();
        mix.init(&output);
    }
    ~CapturedMix() { mix.shutdown(); }
    void play(int millis) {
        for (int ms = 0; ms < millis; ++ms) {
            clock.advance(1'000'000);
            host::audioQueuePumpDue(output.queue());
        }
    }
    std::vector<int16_t> side(int which) const {
        return tonelevel::sideOf(host::audioQueueCapturedBytes(output.queue()), which);
    }
    static size_t firstSound(const std::vector<int16_t>& samples) {
        size_t from = 0;
        while (from < samples.size() && samples[from] == 0) ++from;
        return from;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    SoundMix mix;
    ios::IosSoundOutput output{mix};
};

// A player of the mixer that has loaded a whole writer movie, its first frame run.
struct LoadedMovie {
    LoadedMovie(SoundMix& mix, const swfwriter::MovieDescription& description)
        : file(swfwriter::writeMovie(description)) {
        player.setSoundMix(&mix);
        player.setAvmCore(new movietest::RecordingAvmCore(&player));
        movie = ScriptPlayer::create(&player);
        player.rootMovie = movie;
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
    }
    std::vector<uint8_t> file;
    SoundingPlayer player;
    ScriptPlayer* movie = nullptr;
};

// A writer movie starts two sounds on its first frame: one panned left by its envelope,
// one looped twice; both reach the mixer and the output, and the mix is kept as WAV.
TEST(MovieSound, AWriterMoviesTimelineSoundsReachTheMixerAndTheOutput) {
    CapturedMix world;
    swfwriter::MovieDescription description;
    swfwriter::StartSound left{1, 0, {}, {}, {}, {}};
    left.envelope = {{0, 32768, 0}};
    swfwriter::StartSound twice{2, 0, {}, {}, {}, {}};
    twice.loops = 2;
    description.frames.push_back({{}, {tone(1, 689.0625, 22050), tone(2, 1378.125, 4410), left, twice}});
    LoadedMovie loaded(world.mix, description);
    ASSERT_EQ(world.mix.channelCount(), 2u);
    ASSERT_TRUE(world.mix.isOutputOpen());
    world.play(600);

    const std::vector<int16_t> sides[2] = {world.side(0), world.side(1)};
    const size_t from = CapturedMix::firstSound(sides[0]);
    ASSERT_GT(sides[0].size(), from + 8192);
    EXPECT_NEAR(level(sides[0], 689.0625, from, from + 4096), 8000, 100);
    EXPECT_NEAR(level(sides[1], 689.0625, from, from + 4096), 0, 100) << "the envelope keeps it left";
    EXPECT_NEAR(level(sides[1], 1378.125, from, from + 4096), 8000, 100);
    size_t last = sides[1].size();
    while (last > from && sides[1][last - 1] == 0) --last;
    EXPECT_NEAR(double(last - from), 8820, 2) << "two loops of 4410 frames, then it ends";

    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) dir = std::filesystem::current_path();
    EXPECT_TRUE(host::audioQueueWriteWav(world.output.queue(), (dir / "writer-movie-sounds.wav").string()));
    loaded.player.updateSounds();
    EXPECT_EQ(world.mix.channelCount(), 0u) << "both ended and were purged on the next frame";
}

// 16-bit mono 44.1 kHz PCM at one level, as a stream block or a sound character.
std::vector<uint8_t> levelBytes(int16_t value, uint32_t frames) {
    std::vector<uint8_t> bytes(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) std::memcpy(&bytes[2 * i], &value, 2);
    return bytes;
}

// Streams whose blocks this player cannot play by blocks (MP3, whose frames run across
// blocks) have their head read, and their blocks start no channel: only the event sound
// beside them is heard.
TEST(MovieSound, StreamsItCannotPlayAreReadAndStartNoChannel) {
    struct Case {
        swfwriter::SoundStreamHead head;
        const char* what;
    };
    const Case cases[] = {
        {{0x0e, 0x2e, 1470, -529, true}, "an MP3 second head with its latency seek"},
    };
    for (const Case& c : cases) {
        CapturedMix world;
        swfwriter::MovieDescription description;
        swfwriter::SoundStreamBlock block{std::vector<uint8_t>(400, 0x5a)};
        swfwriter::StartSound start;
        start.id = 1;
        description.frames.push_back({{}, {c.head, block, tone(1, 689.0625, 22050), start}});
        description.frames.push_back({{}, {block}});
        LoadedMovie loaded(world.mix, description);
        const SoundStreamState* stream = loaded.movie->soundStream.get();
        ASSERT_TRUE(stream) << c.what;
        EXPECT_EQ(stream->playbackFormat, 0x0e) << c.what;
        EXPECT_EQ(stream->streamFormat, c.head.streamFormat) << c.what;
        EXPECT_EQ(stream->samplesPerFrame, 1470) << c.what;
        EXPECT_EQ(stream->latencySeek, c.head.latencySeek) << c.what;
        EXPECT_FALSE(stream->hasChannel()) << c.what;
        EXPECT_EQ(world.mix.channelCount(), 1u) << c.what << ": the event sound only";
        world.play(200);
        const std::vector<int16_t> left = world.side(0);
        const size_t from = CapturedMix::firstSound(left);
        ASSERT_GT(left.size(), from + 4096) << c.what;
        EXPECT_NEAR(level(left, 689.0625, from, from + 4096), 8000, 100) << c.what;
    }
}

// Plays the loaded movie's frames as its streaming sound decides them, a millisecond
// of output at a time, up to its last frame; answers, for each frame, the frames the
// output had played when the timeline reached it.
std::vector<uint32_t> playStreamedFrames(CapturedMix& world, LoadedMovie& loaded, int frames) {
    std::vector<uint32_t> heardAtFrame{0};
    for (int ms = 0; ms < 100 * frames && loaded.movie->currentFrame < frames - 1; ++ms) {
        world.play(1);
        loaded.player.updateSounds();
        FrameClock::StreamPosition position{};
        ScriptThread* driving = loaded.player.findStreamSyncTimeline(position);
        EXPECT_EQ(driving, loaded.movie);
        if (!driving) break;
        EXPECT_EQ(position.soundRateCode, 3);
        for (int due = position.streamFrame - position.timelineFrame; due > 0; --due) {
            loaded.movie->advance();
            heardAtFrame.push_back(uint32_t(world.side(0).size()));
        }
    }
    return heardAtFrame;
}

// Six frames of a PCM stream, block f at level 100 (f + 1), and an event sound of one
// frame's length started on frame 3. The timeline advances when the stream's position
// says a frame is due; every block is heard once, in order, the event sound over block
// 3 (to an output buffer), and each frame begins within a frame's samples of the time
// the output plays its block.
TEST(MovieSound, AStreamedSoundPlaysItsBlocksInStepWithTheFrames) {
    constexpr uint32_t kPerFrame = 1470;
    constexpr int kFrames = 6;
    CapturedMix world;
    swfwriter::MovieDescription description;
    description.frameRate = 30 * 256;
    for (int f = 0; f < kFrames; ++f) {
        swfwriter::Frame frame;
        if (f == 0) frame.tags.push_back(swfwriter::SoundStreamHead{0x3e, 0x3e, kPerFrame, 0, false});
        if (f == 3) {
            frame.tags.push_back(swfwriter::DefineSound{9, 0x3e, kPerFrame, levelBytes(1000, kPerFrame)});
            swfwriter::StartSound start;
            start.id = 9;
            frame.tags.push_back(start);
        }
        frame.tags.push_back(swfwriter::SoundStreamBlock{levelBytes(int16_t(100 * (f + 1)), kPerFrame)});
        description.frames.push_back(frame);
    }
    LoadedMovie loaded(world.mix, description);
    const SoundStreamState* stream = loaded.movie->soundStream.get();
    ASSERT_TRUE(stream && stream->hasChannel());
    EXPECT_EQ(loaded.movie->currentFrame, 0);

    const std::vector<uint32_t> heardAtFrame = playStreamedFrames(world, loaded, kFrames);
    ASSERT_EQ(loaded.movie->currentFrame, kFrames - 1);
    ASSERT_EQ(heardAtFrame.size(), size_t(kFrames));
    for (int f = 1; f < kFrames; ++f)
        EXPECT_NEAR(double(heardAtFrame[size_t(f)]), double(f * kPerFrame), kPerFrame) << "frame " << f;
    world.play(200);

    const std::vector<int16_t> left = world.side(0);
    const size_t from = CapturedMix::firstSound(left);
    ASSERT_GE(left.size(), from + kFrames * kPerFrame);
    // The event sound starts with an output buffer, within one buffer of block 3.
    size_t eventStart = 0, eventFrames = 0;
    for (uint32_t i = 0; i < kFrames * kPerFrame; ++i) {
        const int block = 100 * int(i / kPerFrame + 1);
        const int extra = left[from + i] - block;
        ASSERT_TRUE(extra == 0 || extra == 1000) << "sample " << i << " is " << left[from + i];
        if (extra && !eventFrames++) eventStart = i;
    }
    EXPECT_NEAR(double(eventStart), 3.0 * kPerFrame, world.mix.samplesPerBuffer());
    EXPECT_EQ(eventFrames, kPerFrame);
    for (size_t i = from + kFrames * kPerFrame; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << "sample " << i;
}

// An ADPCM stream decodes block by block: each block starts its own packet, so the
// output is every block decoded on its own, one after the other.
TEST(MovieSound, AnAdpcmStreamIsHeardAsItsBlocksDecodedOneByOne) {
    constexpr uint32_t kPerFrame = 1470;
    constexpr int kFrames = 4;
    CapturedMix world;
    swfwriter::MovieDescription description;
    description.frameRate = 30 * 256;
    std::vector<int16_t> expected;
    for (int f = 0; f < kFrames; ++f) {
        swfwriter::Frame frame;
        if (f == 0) frame.tags.push_back(swfwriter::SoundStreamHead{0x1e, 0x1e, kPerFrame, 0, false});
        const std::vector<uint8_t> block = soundfixtures::adpcmStream(4, false, kPerFrame, uint32_t(f + 1));
        SoundRecord record = soundfixtures::recordOf(0x1e, block, kPerFrame);
        AdpcmSoundDecoder reference;
        reference.setup(&record, true, 0);
        std::vector<int16_t> decoded(kPerFrame);
        ASSERT_EQ(reference.decompress(decoded.data(), int32_t(kPerFrame), 0), int32_t(kPerFrame));
        expected.insert(expected.end(), decoded.begin(), decoded.end());
        frame.tags.push_back(swfwriter::SoundStreamBlock{block});
        description.frames.push_back(frame);
    }
    LoadedMovie loaded(world.mix, description);
    ASSERT_TRUE(loaded.movie->soundStream && loaded.movie->soundStream->hasChannel());
    playStreamedFrames(world, loaded, kFrames);
    ASSERT_EQ(loaded.movie->currentFrame, kFrames - 1);
    world.play(200);
    const std::vector<int16_t> left = world.side(0);
    ASSERT_GE(left.size(), expected.size());
    size_t from = 0;
    while (from < left.size() && left[from] == 0 && expected[0] != 0) ++from;
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(left[from + i], expected[i]) << "sample " << i;
}

// A sprite's timeline starts a sound; the sprite's timeline transform shapes it, and a
// change of that transform is heard from the next buffer on.
TEST(MovieSound, ASpritesSoundTransformIsHeardInItsTimelinesSounds) {
    CapturedMix world;
    swfwriter::MovieDescription description;
    swfwriter::Sprite sprite{2, {}};
    swfwriter::StartSound start;
    start.id = 1;
    sprite.frames.push_back({{}, {start}});
    swfwriter::PlaceObject place;
    place.characterId = 2;
    swfwriter::DefineSound sound{1, 0x3e, 44100, levelBytes(8000, 44100)};
    description.frames.push_back({{}, {sound, sprite, place}});
    LoadedMovie loaded(world.mix, description);
    SObject* root = static_cast<ScriptThread*>(loaded.movie)->rootObject;
    ASSERT_TRUE(root && root->firstChild && root->firstChild->timeline);
    ScriptThread* spriteTimeline = root->firstChild->timeline;
    if (world.mix.channelCount() == 0) spriteTimeline->advance();
    ASSERT_EQ(world.mix.channelCount(), 1u);
    world.play(50);
    spriteTimeline->getSoundTransform() = SoundXform{50, 100, 0, 0, 0};
    loaded.player.refreshTimelineSoundXforms();
    const size_t changedAt = world.side(0).size();
    world.play(100);
    const std::vector<int16_t> left = world.side(0), right = world.side(1);
    ASSERT_GE(left.size(), changedAt + 4096);
    EXPECT_EQ(left[CapturedMix::firstSound(left)], 8000);
    EXPECT_EQ(left.back(), 4000);
    EXPECT_EQ(right.back(), 0) << "the left side only";
}

// 44.1 kHz Nellymoser (format 0x6e) of a voiced sound, encoded block by block.
std::vector<uint8_t> nellymoserVoiceBytes(int blocks) {
    std::vector<int16_t> samples(size_t(blocks) * kNellymoserBlockSamples);
    for (size_t i = 0; i < samples.size(); ++i) {
        double s = 0;
        for (int h = 1; h < 40; ++h) s += 3000.0 / h * std::sin(2 * kPi * h * 220 * double(i) / 44100 + h);
        samples[i] = int16_t(std::lrint(s));
    }
    NellymoserHandle* encoder = nullptr;
    EXPECT_EQ(nellymoserEncoderCreate(&encoder), kNellymoserOk);
    std::vector<uint8_t> bytes(size_t(blocks) * kNellymoserPacketBytes);
    for (int b = 0; b < blocks; ++b) {
        NellymoserBuffers buffers;
        buffers.pcm = samples.data() + b * kNellymoserBlockSamples;
        buffers.packet = bytes.data() + b * kNellymoserPacketBytes;
        buffers.packetLength = kNellymoserPacketBytes;
        EXPECT_EQ(nellymoserEncodeBlock(encoder, &buffers), kNellymoserOk);
    }
    nellymoserEncoderDestroy(&encoder);
    return bytes;
}

std::vector<int16_t> nellymoserDecoded(const std::vector<uint8_t>& bytes) {
    SoundRecord record = soundfixtures::recordOf(0x6e, bytes);
    NellymoserSoundDecoder decoder;
    decoder.setup(&record, true, 0);
    std::vector<int16_t> samples(bytes.size() * 4);
    EXPECT_EQ(decoder.decompress(samples.data(), int32_t(samples.size()), 0), int32_t(samples.size()));
    return samples;
}

// How closely the heard side follows the decoded sound from its first sample on, in dB;
// the sign of the noise that fills coefficients without bits follows the clock, so the
// mixer's decoding differs from the test's by that noise floor only.
double heardSignalToNoise(const std::vector<int16_t>& side, size_t from,
                          const std::vector<int16_t>& decoded) {
    double signal = 0, error = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const double heard = from + i < side.size() ? side[from + i] : 0;
        signal += double(decoded[i]) * decoded[i];
        error += (heard - decoded[i]) * (heard - decoded[i]);
    }
    return 10 * std::log10(signal / std::max(error, 1.0));
}

// A movie's Nellymoser event sound is heard as its blocks decode, and then it ends.
TEST(MovieSound, ANellymoserEventSoundIsHeardAsItsBlocksDecode) {
    CapturedMix world;
    const std::vector<uint8_t> bytes = nellymoserVoiceBytes(40);
    const std::vector<int16_t> decoded = nellymoserDecoded(bytes);
    swfwriter::MovieDescription description;
    swfwriter::StartSound start;
    start.id = 1;
    description.frames.push_back(
        {{}, {swfwriter::DefineSound{1, 0x6e, uint32_t(decoded.size()), bytes}, start}});
    LoadedMovie loaded(world.mix, description);
    ASSERT_EQ(world.mix.channelCount(), 1u);
    world.play(400);
    const std::vector<int16_t> left = world.side(0);
    const size_t from = CapturedMix::firstSound(left);
    ASSERT_GE(left.size(), from + decoded.size());
    EXPECT_GT(heardSignalToNoise(left, from, decoded), 20);
    size_t last = left.size();
    while (last > from && left[last - 1] == 0) --last;
    EXPECT_NEAR(double(last - from), double(decoded.size()), 16) << "it ends with its last block";
}

// A Nellymoser stream of two blocks a frame plays its blocks in step with the frames,
// each block continuing from the one before.
TEST(MovieSound, ANellymoserStreamPlaysItsBlocksInStepWithTheFrames) {
    constexpr uint32_t kPerFrame = 2 * kNellymoserBlockSamples;
    constexpr int kFrames = 8;
    CapturedMix world;
    const std::vector<uint8_t> bytes = nellymoserVoiceBytes(2 * kFrames);
    swfwriter::MovieDescription description;
    description.frameRate = uint16_t(44100 * 256 / kPerFrame);
    for (int f = 0; f < kFrames; ++f) {
        swfwriter::Frame frame;
        if (f == 0) frame.tags.push_back(swfwriter::SoundStreamHead{0x6e, 0x6e, kPerFrame, 0, false});
        const auto at = bytes.begin() + ptrdiff_t(f) * 2 * kNellymoserPacketBytes;
        frame.tags.push_back(
            swfwriter::SoundStreamBlock{std::vector<uint8_t>(at, at + 2 * kNellymoserPacketBytes)});
        description.frames.push_back(frame);
    }
    LoadedMovie loaded(world.mix, description);
    ASSERT_TRUE(loaded.movie->soundStream && loaded.movie->soundStream->hasChannel());
    const std::vector<uint32_t> heardAtFrame = playStreamedFrames(world, loaded, kFrames);
    ASSERT_EQ(loaded.movie->currentFrame, kFrames - 1);
    ASSERT_EQ(heardAtFrame.size(), size_t(kFrames));
    // Frames shorter than an output buffer are reached a buffer at a time.
    const double slack = kPerFrame + world.mix.samplesPerBuffer();
    for (int f = 1; f < kFrames; ++f)
        EXPECT_NEAR(double(heardAtFrame[size_t(f)]), double(f * kPerFrame), slack) << "frame " << f;
    world.play(200);
    const std::vector<int16_t> left = world.side(0);
    const size_t from = CapturedMix::firstSound(left);
    EXPECT_GT(heardSignalToNoise(left, from, nellymoserDecoded(bytes)), 20);
}

}  // namespace
}  // namespace coreplayer
