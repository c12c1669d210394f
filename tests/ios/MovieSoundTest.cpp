#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "ios/shell/audio/IosSoundOutput.h"
#include "media/sound/SoundMix.h"
#include "tests/ios/ToneLevel.h"
#include "tests/player/MovieTestPlayer.h"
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

// This player has no stream channels: a timeline's streaming sound head is read into the
// timeline's stream state and its blocks are skipped, so only the event sound beside
// them reaches the mixer and the output.
TEST(MovieSound, StreamSoundTagsAreReadAndSkippedAndStartNoChannel) {
    struct Case {
        swfwriter::SoundStreamHead head;
        const char* what;
    };
    const Case cases[] = {
        {{0x0e, 0x1a, 1470, 0, false}, "an ADPCM head"},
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
        EXPECT_FALSE(stream->hasChannel) << c.what;
        EXPECT_EQ(world.mix.channelCount(), 1u) << c.what << ": the event sound only";
        world.play(200);
        const std::vector<int16_t> left = world.side(0);
        const size_t from = CapturedMix::firstSound(left);
        ASSERT_GT(left.size(), from + 4096) << c.what;
        EXPECT_NEAR(level(left, 689.0625, from, from + 4096), 8000, 100) << c.what;
    }
}

}  // namespace
}  // namespace coreplayer
