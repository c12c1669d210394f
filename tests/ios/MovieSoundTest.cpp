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

// A writer movie starts two sounds on its first frame: one panned left by its envelope,
// one looped twice; both reach the mixer and the output, and the mix is kept as WAV.
TEST(MovieSound, AWriterMoviesTimelineSoundsReachTheMixerAndTheOutput) {
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    host::resetAudioSession();
    host::AVAudioSession::sharedInstance().reset();
    ios::AudioSessionManager::resetForTesting();
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    SoundMix mix;
    ios::IosSoundOutput output{mix};
    mix.init(&output);

    swfwriter::MovieDescription description;
    swfwriter::StartSound left{1};
    left.envelope = {{0, 32768, 0}};
    swfwriter::StartSound twice{2};
    twice.loops = 2;
    description.frames.push_back({{}, {tone(1, 689.0625, 22050), tone(2, 1378.125, 4410), left, twice}});
    const std::vector<uint8_t> file = swfwriter::writeMovie(description);
    {
        SoundingPlayer player;
        player.setSoundMix(&mix);
        player.setAvmCore(new movietest::RecordingAvmCore(&player));
        ScriptPlayer& movie = *ScriptPlayer::create(&player);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        ASSERT_EQ(mix.channelCount(), 2u);
        ASSERT_TRUE(mix.isOutputOpen());
        for (int ms = 0; ms < 600; ++ms) {
            clock.advance(1'000'000);
            host::audioQueuePumpDue(output.queue());
        }

        const std::vector<uint8_t> bytes = host::audioQueueCapturedBytes(output.queue());
        std::vector<int16_t> sides[2];
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            for (int side = 0; side < 2; ++side) {
                int16_t value;
                std::memcpy(&value, &bytes[at + 2 * size_t(side)], 2);
                sides[side].push_back(value);
            }
        size_t from = 0;
        while (from < sides[0].size() && sides[0][from] == 0) ++from;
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
        EXPECT_TRUE(host::audioQueueWriteWav(output.queue(), (dir / "writer-movie-sounds.wav").string()));
        player.updateSounds();
        EXPECT_EQ(mix.channelCount(), 0u) << "both ended and were purged on the next frame";
    }
    mix.shutdown();
}

}  // namespace
}  // namespace coreplayer
