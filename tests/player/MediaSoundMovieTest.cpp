// MP3 sound loaded whole by a sound load becomes a movie of one loaded-sound definition:
// its sample count in 44.1 kHz units, its bytes from the first frame on, and a sound that
// plays through the mixer like any sound character.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/SoundMix.h"
#include "player/CorePlayer.h"
#include "player/PlayerSounds.h"
#include "player/SCharacter.h"
#include "player/SParser.h"
#include "player/ScriptPlayer.h"
#include "tests/player/SoundFixtures.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

constexpr int kToneHz = 1000;

// A tone of `seconds` at `rate`, stereo, at -6 dB, as lame encodes it.
Bytes encodedTone(int rate, const char* seconds) {
    const std::string base = soundfixtures::path("mediasound-" + std::to_string(rate) + "-" + seconds);
    if (!soundfixtures::run("sox -D -n -r " + std::to_string(rate) + " -c 2 -b 16 " + base + ".wav synth " +
                            seconds + " sine " + std::to_string(kToneHz) +
                            " gain -6 && lame -t --quiet -b 128 " + base + ".wav " + base + ".mp3"))
        return {};
    return soundfixtures::readBytes(base + ".mp3");
}

struct LoadedSound {
    explicit LoadedSound(const Bytes& file, size_t chunk = 1500) {
        player.rootMovie = &movie;
        movie.loadFlags = ScriptPlayer::kEventSoundLoad;
        for (size_t at = 0; at < file.size(); at += chunk)
            movie.onStreamData(file.data() + at, int32_t(std::min(chunk, file.size() - at)));
        movie.onStreamComplete();
    }
    SCharacter* sound() const {
        SCharacter* character = movie.findCharacter(1);
        return character && character->type == CharacterType::Sound ? character : nullptr;
    }
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
};

class MediaSoundMovie : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOL("sox");
        SKIP_WITHOUT_TOOL("lame");
    }
};

TEST_F(MediaSoundMovie, AWholeMp3BecomesALoadedSoundOfItsSamplesAt44kHz) {
    const Bytes tone44 = encodedTone(44100, "1");
    const Bytes tone22 = encodedTone(22050, "1");
    ASSERT_GT(tone44.size(), 4000u);
    ASSERT_GT(tone22.size(), 4000u);
    // An ID3 tag before the first frame: its bytes are not sound.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
    tagged.resize(tagged.size() + 100, 0);
    tagged.insert(tagged.end(), tone44.begin(), tone44.end());
    const Bytes cut(tone44.begin(), tone44.end() - 100);
    struct Case {
        const char* name;
        const Bytes* file;
        size_t soundBytes;
    };
    const Case cases[] = {
        {"44.1 kHz", &tone44, tone44.size()},
        {"22.05 kHz counted in 44.1 kHz units", &tone22, tone22.size()},
        {"behind an ID3 tag", &tagged, tone44.size()},
        {"cut inside its last frame", &cut, cut.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedSound loaded(*c.file);
        ASSERT_EQ(loaded.movie.status, 0);
        EXPECT_EQ(loaded.movie.contentKind, ScriptPlayer::kEventMp3Content);
        EXPECT_EQ(loaded.movie.frameRect.xmax, 20);
        EXPECT_EQ(loaded.movie.frameRect.ymax, 20);
        EXPECT_EQ(loaded.movie.frameRate, 12);
        SCharacter* sound = loaded.sound();
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->loadedSound);
        EXPECT_EQ(sound->soundFormat, 0x2F) << "MP3, 44 kHz, 16-bit, stereo";
        EXPECT_EQ(sound->mp3SeekSamples, 0);
        // One second of sound plus the encoder's padding of at most a few frames.
        EXPECT_GE(sound->sampleCount, 44100u);
        EXPECT_LE(sound->sampleCount, 44100u + 4 * 1152u);
        // The sound's bytes: the MP3 from its first frame to the end.
        EXPECT_EQ(sound->dataLength, c.soundBytes);
    }
}

// The loaded sound plays: started as a sound character, its 1 kHz tone reaches the
// mixer's buffers at its level.
TEST_F(MediaSoundMovie, TheLoadedSoundPlaysThroughTheMixer) {
    const Bytes tone = encodedTone(44100, "1");
    ASSERT_GT(tone.size(), 4000u);
    soundfixtures::SilentStereoOutput output;
    SoundMix mix;
    mix.init(&output);
    {
        LoadedSound loaded(tone);
        SCharacter* sound = loaded.sound();
        ASSERT_NE(sound, nullptr);
        loaded.player.setSoundMix(&mix);
        loaded.player.startSound(&loaded.movie, sound, SoundInfo{});
        ASSERT_TRUE(sound->playedSound);
        EXPECT_TRUE(mix.isSoundPlaying(&sound->playedSound->record));
        std::vector<int16_t> left;
        uint32_t next = 0;
        for (int i = 0; i < 12; ++i) {
            const uint32_t index = next;
            soundfixtures::pumpBuffers(mix, next, 1);
            const SoundOutputBuffer& buffer = mix.buffer(index);
            for (uint32_t frame = 0; frame < 1024; ++frame) {
                int16_t sample;
                std::memcpy(&sample, buffer.data + 4 * frame, 2);
                left.push_back(sample);
            }
        }
        // Past the decoder's start-up delay: the level of a sine at -6 dB, and a zero
        // crossing every half period.
        const std::vector<int16_t> steady(left.begin() + 4096, left.end());
        double sum = 0;
        int crossings = 0;
        for (size_t i = 0; i < steady.size(); ++i) {
            sum += double(steady[i]) * steady[i];
            if (i > 0 && (steady[i - 1] < 0) != (steady[i] < 0)) ++crossings;
        }
        const double rms = std::sqrt(sum / double(steady.size()));
        EXPECT_NEAR(rms, 16384 / std::sqrt(2.0), 16384 * 0.1);
        EXPECT_NEAR(crossings, 2.0 * kToneHz * double(steady.size()) / 44100, 4);
        loaded.player.setSoundMix(nullptr);
    }
    mix.shutdown();
}

// Bytes in which no two frames follow each other are never taken for MP3: a sound load
// keeps them and, at the end, makes no movie of them.
TEST_F(MediaSoundMovie, BytesWithoutMp3FramesMakeNoMovie) {
    Bytes garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 % 251);
    const Bytes tone = encodedTone(44100, "1");
    Bytes oneHeader(tone.begin(), tone.begin() + 4);
    oneHeader.resize(3000, 0x11);
    for (const Bytes* file : {&garbage, &oneHeader}) {
        LoadedSound loaded(*file);
        EXPECT_EQ(loaded.movie.contentKind, ScriptPlayer::kUnknownContent);
        EXPECT_EQ(loaded.movie.headerCount, 0);
        EXPECT_EQ(loaded.sound(), nullptr);
    }
}

}  // namespace
