// MP3 sound loaded whole by a sound load becomes a movie of one loaded-sound definition:
// its sample count in 44.1 kHz units, its bytes from the first frame on, and a sound that
// plays through the mixer like any sound character.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/SoundMix.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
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

namespace {

// A streamed sound load fed in chunks, and the tags of the movie written for it.
struct StreamedSound {
    StreamedSound(const Bytes& file, size_t chunk, uint32_t total) {
        player.rootMovie = &movie;
        movie.loadFlags = ScriptPlayer::kStreamingSoundLoad;
        movie.setBytesTotal(total);
        for (size_t at = 0; at < file.size(); at += chunk)
            movie.onStreamData(file.data() + at, int32_t(std::min(chunk, file.size() - at)));
        movie.onStreamComplete();
    }
    Bytes written() const {
        const uint8_t* data = movie.parser.bytesAt(0);
        return data ? Bytes(data, data + movie.bytesAvailable) : Bytes{};
    }
    struct Tag {
        uint16_t code;
        Bytes body;
    };
    std::vector<Tag> tags() const {
        const Bytes bytes = written();
        std::vector<Tag> out;
        // "FWS", version, length, a RECT of 15-bit fields, the rate and the count.
        for (size_t at = 8 + 9 + 4; at + 2 <= bytes.size();) {
            const uint16_t code = uint16_t((bytes[at] | bytes[at + 1] << 8) >> 6);
            size_t length = bytes[at] & 0x3F, header = 2;
            if (length == 0x3F) {
                length =
                    size_t(bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | bytes[at + 5] << 24);
                header = 6;
            }
            out.push_back(
                {code, Bytes(bytes.begin() + long(at + header), bytes.begin() + long(at + header + length))});
            at += header + length;
        }
        return out;
    }
    // The sound bytes of the stream blocks after the first frame's silent one.
    Bytes streamedSound() const {
        Bytes sound;
        bool first = true;
        for (const Tag& tag : tags()) {
            if (tag.code != 19) continue;
            if (!first) sound.insert(sound.end(), tag.body.begin() + 4, tag.body.end());
            first = false;
        }
        return sound;
    }
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
};

// The byte offsets at which the file's frames start.
std::vector<size_t> frameStarts(const Bytes& mp3) {
    std::vector<size_t> starts;
    MpegAudioHeaderInfo info;
    for (size_t at = 0; at + 4 <= mp3.size() && parseMpegAudioHeader(mp3.data() + at, info);
         at += size_t(info.frameBits / 8))
        starts.push_back(at);
    return starts;
}

}  // namespace

// A 44.1 kHz MPEG-1 Layer III stream becomes a movie of one frame per MP3 frame, each with
// a stream block of 1152 samples, at 38 frames a second; however it is cut into chunks,
// the same movie is written and its blocks hold the whole stream.
TEST_F(MediaSoundMovie, AStreamedMp3BecomesAFramePerMp3FrameInAnyChunking) {
    const Bytes tone = encodedTone(44100, "1");
    ASSERT_GT(tone.size(), 4000u);
    const size_t frames = frameStarts(tone).size();
    ASSERT_GT(frames, 30u);
    StreamedSound whole(tone, tone.size(), uint32_t(tone.size()));
    const Bytes expected = whole.written();
    ASSERT_GT(expected.size(), tone.size());
    EXPECT_EQ(expected[3], 6) << "the version of a movie that had none";
    EXPECT_EQ(expected[17], 0);
    EXPECT_EQ(expected[18], 38) << "whole frames a second";
    EXPECT_EQ(whole.movie.frameRate, 38);
    EXPECT_EQ(whole.movie.frameCount, int32_t(frames));
    EXPECT_NEAR(whole.movie.framePeriod, 1152 * 1000.0 / 44100, 1e-3);
    const std::vector<StreamedSound::Tag> tags = whole.tags();
    ASSERT_GE(tags.size(), 4u);
    EXPECT_EQ(tags[0].code, 18);
    EXPECT_EQ(tags[0].body, (Bytes{0x2F, 0x2F, 1152 & 0xFF, 1152 >> 8, 0, 0}));
    EXPECT_EQ(tags[1].code, 1);
    EXPECT_EQ(tags[2].code, 19);
    EXPECT_EQ(tags[2].body.size(), tags[3].body.size()) << "a silent block as long as the first frame";
    EXPECT_EQ(std::count(tags[2].body.begin() + 4, tags[2].body.end(), 0), long(tags[2].body.size() - 4));
    size_t blocks = 0;
    for (const StreamedSound::Tag& tag : tags) {
        if (tag.code != 19) continue;
        ++blocks;
        EXPECT_EQ(tag.body[0] | tag.body[1] << 8, 1152);
        EXPECT_EQ(tag.body[2] | tag.body[3] << 8, 1152);
    }
    EXPECT_EQ(blocks, frames + 1);
    EXPECT_EQ(whole.streamedSound(), tone);
    for (size_t chunk : {1, 3, 417, 4999, 5001, 12345}) {
        // With and without a total to size the buffer by, one far too small and some far
        // too large, which the buffer never grows to.
        for (uint32_t total : {0u, uint32_t(tone.size()), 100u, 1u << 30, 0x6AAAAAAAu, 1u << 31}) {
            StreamedSound streamed(tone, chunk, total);
            EXPECT_EQ(streamed.movie.status, 0);
            EXPECT_EQ(streamed.written(), expected) << "chunks of " << chunk << ", total " << total;
            EXPECT_LT(streamed.movie.parser.buffer->capacity(), size_t{4} << 20)
                << "chunks of " << chunk << ", total " << total;
        }
    }
}

// Bytes between frames that are no frame, and a frame too large for a stream block
// (1152 bytes: 256 kb/s at 32 kHz), are left out; so is the frame before the junk,
// since no header follows it inside its chunk (a frame that ends a chunk's bytes is taken
// without that check). The frames around them stream on.
TEST_F(MediaSoundMovie, AStreamSkipsBytesThatAreNoFrameAndFramesTooLargeForABlock) {
    const Bytes tone = encodedTone(44100, "1");
    ASSERT_GT(tone.size(), 4000u);
    const std::vector<size_t> starts = frameStarts(tone);
    ASSERT_GT(starts.size(), 20u);
    Bytes large = {0xFF, 0xFB, 0xD8, 0xC4};
    large.resize(1152, 0x00);
    const Bytes junk(37, 0x5A);
    Bytes damaged(tone.begin(), tone.begin() + long(starts[5]));
    damaged.insert(damaged.end(), junk.begin(), junk.end());
    damaged.insert(damaged.end(), tone.begin() + long(starts[5]), tone.begin() + long(starts[12]));
    damaged.insert(damaged.end(), large.begin(), large.end());
    damaged.insert(damaged.end(), tone.begin() + long(starts[12]), tone.end());
    Bytes expected(tone.begin(), tone.begin() + long(starts[4]));
    expected.insert(expected.end(), tone.begin() + long(starts[5]), tone.end());
    for (size_t chunk : {size_t(1000), size_t(4096), damaged.size()}) {
        StreamedSound streamed(damaged, chunk, 0);
        EXPECT_EQ(streamed.streamedSound(), expected) << "chunks of " << chunk;
        EXPECT_EQ(streamed.movie.frameCount, int32_t(starts.size()) - 1);
    }
}
