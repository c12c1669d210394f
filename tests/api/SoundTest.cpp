// The sound classes over a player whose root movie holds sound characters, played
// through a mixer whose output captures what it is given: each pump mixes the next
// output buffer and queues it, so the buffer two pumps back is the one heard. A tone's
// level on each side is one bin of a DFT.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "media/sound/SoundMix.h"
#include "player/ClassCharacterMap.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSounds.h"
#include "player/PlayerToplevel.h"
#include "player/ScriptPlayer.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/ios/ToneLevel.h"
#include "tools/swf/MovieWriter.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::SoundMix;
using coreplayer::SoundOutputBuffer;
using coreplayer::SoundPlaybackMode;
using tonelevel::kPi;
using tonelevel::level;

constexpr uint16_t kToneId = 5;
constexpr uint16_t kShortId = 6;
// A whole number of periods in every 1024-frame buffer: bin 32 of a 2048-point transform.
constexpr double kToneHz = 16 * 44100.0 / 1024;
constexpr double kShortHz = 40 * 44100.0 / 1024;
constexpr uint32_t kToneFrames = 44100;
constexpr uint32_t kShortFrames = 4410;
constexpr double kAmplitude = 8000;

// 44.1 kHz stereo 16-bit, two buffers of 1024 frames, kept as they were submitted.
class CaptureOutput final : public coreplayer::PlatformSoundOutput {
public:
    void setUseSpeakerphoneForVoice(bool on) override { speakerphone = on; }
    bool useSpeakerphoneForVoice() const override { return speakerphone; }
    bool mayCloseWhenIdle() const override { return false; }
    void applyPlaybackMode(SoundPlaybackMode mode) override { modes.push_back(mode); }
    bool startOutput() override { return open = true; }
    bool stopOutput() override {
        open = false;
        return true;
    }
    void configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) override {
        format = 0xf;
        bufferCount = 2;
        bufferBytes = 4096;
    }
    void teardown() override {}
    bool isOutputOpen() const override { return open; }
    void prepareBuffer(SoundOutputBuffer&) override {}
    void unprepareBuffer(SoundOutputBuffer&) override {}
    void submitBuffer(SoundOutputBuffer& buffer) override {
        for (uint32_t at = 0; at + 4 <= buffer.size; at += 4)
            for (int side = 0; side < 2; ++side) {
                int16_t value;
                std::memcpy(&value, buffer.data + at + 2 * side, 2);
                sides[side].push_back(value);
            }
    }

    bool open = false;
    bool speakerphone = false;
    std::vector<SoundPlaybackMode> modes;
    std::vector<int16_t> sides[2];
};

// 16-bit mono 44.1 kHz little-endian PCM (flags 0x3e) of a cosine.
swfwriter::DefineSound tone(uint16_t id, double hz, uint32_t frames) {
    swfwriter::DefineSound sound{id, 0x3e, frames, std::vector<uint8_t>(frames * 2)};
    for (uint32_t i = 0; i < frames; ++i) {
        const auto value = int16_t(std::lrint(kAmplitude * std::cos(2 * kPi * hz * i / 44100)));
        std::memcpy(&sound.data[2 * i], &value, 2);
    }
    return sound;
}

class SoundTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        mix.init(&output);
        player->setSoundMix(&mix);
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{
            std::nullopt, {tone(kToneId, kToneHz, kToneFrames), tone(kShortId, kShortHz, kShortFrames)}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    void TearDown() override {
        PlayerStageWorld<>::TearDown();
        mix.shutdown();
    }
    // Beep, a subclass of Sound, bound to the character as a symbol class binds it.
    void bindSound(uint16_t id) {
        static_cast<coreplayer::PlayerToplevel*>(toplevel)
            ->classMapOf(player->rootMovie)
            ->bindClass(player->rootMovie->findCharacter(id),
                        static_cast<ClassClosure*>(atomObject(definition("Beep", "test.media"))));
    }
    Atom newSound() { return keep(construct(definition("Sound", "vantor.media"))); }
    Atom newBeep() { return keep(construct(definition("Beep", "test.media"))); }
    Atom newTransform(double volume, double pan) {
        return keep(construct(definition("SoundTransform", "vantor.media"), {number(volume), number(pan)}));
    }
    Atom mixer() { return definition("SoundMixer", "vantor.media"); }
    double numberOf(Atom value) { return core->toNumber(value); }
    // Mixes and queues `count` buffers.
    void pump(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            Zunder::CriticalSectionLocker lock(&mix.soundLock());
            mix.fillBuffer(m_next, false);
            mix.markBufferQueued(m_next, 0);
            m_next = (m_next + 1) % mix.bufferCount();
        }
    }
    size_t firstSound(int side) const {
        size_t from = 0;
        while (from < output.sides[side].size() && output.sides[side][from] == 0) ++from;
        return from;
    }
    size_t lastSound(int side) const {
        size_t last = output.sides[side].size();
        while (last > 0 && output.sides[side][last - 1] == 0) --last;
        return last;
    }
    std::vector<float> spectrum(bool fftMode, int32_t stretchFactor) {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        call(mixer(), "computeSpectrum", {bytes, fftMode ? kTrueAtom : kFalseAtom, number(stretchFactor)});
        EXPECT_EQ(numberOf(get(bytes, "length")), 2048);
        EXPECT_EQ(numberOf(get(bytes, "position")), 0);
        std::vector<float> values;
        for (int i = 0; i < 512; ++i) values.push_back(float(numberOf(call(bytes, "readFloat"))));
        return values;
    }

    CaptureOutput output;
    SoundMix mix;

private:
    uint32_t m_next = 0;
};

// The pan is the matrix's left column read back; a transform's values reach the mixer
// in hundredths, truncated.
TEST_F(SoundTest, TransformsKeepTheirValuesAndReachTheMixerInHundredths) {
    struct Case {
        const char* name;
        double volume, pan;
        const char* write;
        double value;
        double leftToLeft, rightToRight, readPan;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"default", 1, 0, nullptr, 0, 1, 1, 0},
        {"half left", 0.5, -0.5, nullptr, 0, std::sqrt(1.5), std::sqrt(0.5), -0.5},
        {"cross term", 1, -1, "leftToRight", 0.2, std::sqrt(2.0), 0, 0},
        {"beyond the range", 1, 2, nullptr, 0, nan, std::sqrt(3.0), nan},
    };
    for (const Case& c : cases) {
        const Atom transform = newTransform(c.volume, c.pan);
        if (c.write) set(transform, c.write, number(c.value));
        EXPECT_EQ(numberOf(get(transform, "volume")), c.volume) << c.name;
        const auto same = [](double a, double b) {
            return std::isnan(a) ? std::isnan(b) : std::fabs(a - b) < 1e-12;
        };
        EXPECT_TRUE(same(c.leftToLeft, numberOf(get(transform, "leftToLeft")))) << c.name;
        EXPECT_TRUE(same(c.rightToRight, numberOf(get(transform, "rightToRight")))) << c.name;
        EXPECT_TRUE(same(c.readPan, numberOf(get(transform, "pan")))) << c.name;
        EXPECT_EQ(numberOf(get(transform, "rightToLeft")), 0) << c.name;
    }

    const Atom transform = newTransform(0.555, 0);
    set(transform, "rightToLeft", number(-0.999));
    set(mixer(), "soundTransform", transform);
    EXPECT_EQ(player->globalSoundXform(), (coreplayer::SoundXform{55, 100, -99, 0, 100}));
    const Atom read = get(mixer(), "soundTransform");
    EXPECT_DOUBLE_EQ(numberOf(get(read, "volume")), 0.55);
    EXPECT_DOUBLE_EQ(numberOf(get(read, "rightToLeft")), -0.99);
}

// A Sound of a subclass bound to a sound character is complete at once; one of a class
// bound to nothing stays empty.
TEST_F(SoundTest, ABoundClassMakesCompleteSoundsOfItsCharacter) {
    const Atom empty = newSound();
    EXPECT_EQ(numberOf(get(empty, "bytesTotal")), 0);
    EXPECT_EQ(numberOf(get(empty, "length")), 0);
    EXPECT_TRUE(isNullAtom(get(empty, "url")));

    bindSound(kShortId);
    const Atom sound = newBeep();
    EXPECT_EQ(numberOf(get(sound, "bytesLoaded")), kShortFrames * 2);
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), kShortFrames * 2);
    EXPECT_DOUBLE_EQ(numberOf(get(sound, "length")), kShortFrames / 44.1);
    EXPECT_EQ(get(sound, "isBuffering"), kFalseAtom);
    EXPECT_EQ(get(sound, "isURLInaccessible"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(get(sound, "id3"), "songName")));
    EXPECT_EQ(numberOf(get(newSound(), "bytesTotal")), 0) << "Sound itself is bound to nothing";
}

// Volume 0.5 and pan -1 play the tone on the left alone, at 0.5 x √2 of its level;
// the channel's position counts what was heard, its peaks what was mixed last.
TEST_F(SoundTest, APlayIsMixedWithItsTransformAndReportsPositionAndPeaks) {
    bindSound(kToneId);
    const Atom channel = call(newBeep(), "play", {number(0), number(0), newTransform(0.5, -1)});
    ASSERT_FALSE(isNullAtom(channel));
    EXPECT_EQ(mix.channelCount(), 1u);
    EXPECT_EQ(numberOf(get(channel, "leftPeak")), 0) << "peaks are tracked from the first read on";
    pump(8);
    const size_t from = firstSound(0);
    ASSERT_EQ(from, 0u);
    const double left = level(output.sides[0], kToneHz, 0, 8192);
    EXPECT_NEAR(left, kAmplitude * 141 * 50 / 10000, 8);
    EXPECT_EQ(level(output.sides[1], kToneHz, 0, 8192), 0);
    EXPECT_NEAR(numberOf(get(channel, "leftPeak")), 2 * left / 65536, 0.002);
    EXPECT_EQ(numberOf(get(channel, "rightPeak")), 0);
    EXPECT_DOUBLE_EQ(numberOf(get(channel, "position")), 6 * 1024 / 44.1) << "two buffers are not heard yet";
    EXPECT_DOUBLE_EQ(numberOf(get(get(channel, "soundTransform"), "leftToLeft")), 1.41);

    set(channel, "soundTransform", newTransform(1, 1));
    pump(2);
    EXPECT_NEAR(level(output.sides[1], kToneHz, 8192, 10240), kAmplitude * 141 / 100, 8);
    EXPECT_EQ(level(output.sides[0], kToneHz, 8192, 10240), 0);

    call(channel, "stop");
    EXPECT_EQ(mix.channelCount(), 0u);
    const double stoppedAt = numberOf(get(channel, "position"));
    EXPECT_DOUBLE_EQ(stoppedAt, 10 * 1024 / 44.1) << "a stop counts what was mixed";
    pump(2);
    EXPECT_EQ(numberOf(get(channel, "position")), stoppedAt);
    EXPECT_EQ(numberOf(get(channel, "leftPeak")), 0);
    EXPECT_EQ(lastSound(1), 10240u);
}

// The mix runs on a thread of its own while script code reads and changes the play:
// the two meet only under the sound lock.
TEST_F(SoundTest, TheMixOnAnotherThreadMeetsTheScriptOnlyUnderTheSoundLock) {
    bindSound(kToneId);
    const Atom channel = call(newBeep(), "play");
    constexpr uint32_t kBuffers = 40;  // within the tone's 44100 frames
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (uint32_t i = 0; i < kBuffers; ++i) {
            pump(1);
            std::this_thread::yield();
        }
        done = true;
    });
    const Atom transforms[] = {newTransform(0.5, 0), newTransform(1, 0)};
    double position = 0;
    for (int read = 0; read < 200 && !done; ++read) {
        const double now = numberOf(get(channel, "position"));
        EXPECT_GE(now, position);
        position = now;
        numberOf(get(channel, "leftPeak"));
        set(channel, "soundTransform", transforms[read % 2]);
    }
    audio.join();
    call(channel, "stop");
    EXPECT_DOUBLE_EQ(numberOf(get(channel, "position")), kBuffers * 1024 / 44.1);
}

// Two loops of the short tone from 50 ms in play twice what is left of it; the end is
// told on the player's next frame, not from the mix.
TEST_F(SoundTest, LoopsPlayInTurnAndTheEndIsToldOnALaterFrame) {
    bindSound(kShortId);
    const Atom channel = call(newBeep(), "play", {number(50), number(2)});
    ASSERT_FALSE(isNullAtom(channel));
    call(channel, "addEventListener", {text("soundComplete"), listeners->listener("a")});
    pump(12);
    const size_t played = 2 * (kShortFrames - 2205);
    EXPECT_EQ(lastSound(0) - firstSound(0), played);
    EXPECT_NEAR(level(output.sides[0], kShortHz, 0, 2048), kAmplitude, 8);
    EXPECT_TRUE(Listeners::calls().empty());
    EXPECT_EQ(mix.channelCount(), 0u) << "the mix marked it ended";
    player->updateSounds();
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"a"});
    EXPECT_NEAR(numberOf(get(channel, "position")), (2205 + (kShortFrames - 2205)) / 44.1, 1024 / 44.1);
    player->updateSounds();
    EXPECT_EQ(Listeners::calls().size(), 1u);

    EXPECT_TRUE(isNullAtom(call(newBeep(), "play", {number(kShortFrames / 44.1 + 1)})))
        << "a start beyond the end does not play";

    const Atom stopped = call(newBeep(), "play");
    call(stopped, "addEventListener", {text("soundComplete"), listeners->listener("b")});
    pump(8);
    EXPECT_EQ(mix.channelCount(), 0u);
    call(stopped, "stop");
    player->updateSounds();
    EXPECT_EQ(Listeners::calls().size(), 1u) << "an end not told before the stop is not told";
}

// stopAll stops every play the caller may reach; the spectrum then reads silence.
TEST_F(SoundTest, StopAllEndsEveryPlayWithoutTellingIt) {
    bindSound(kToneId);
    const Atom sound = newBeep();
    const Atom first = call(sound, "play");
    const Atom second = call(sound, "play", {number(100)});
    call(first, "addEventListener", {text("soundComplete"), listeners->listener("a")});
    pump(2);
    EXPECT_EQ(mix.channelCount(), 2u);
    EXPECT_EQ(call(mixer(), "areSoundsInaccessible"), kFalseAtom);
    call(mixer(), "stopAll");
    EXPECT_EQ(mix.channelCount(), 0u);
    player->updateSounds();
    EXPECT_TRUE(Listeners::calls().empty());
    EXPECT_EQ(numberOf(get(second, "leftPeak")), 0);
    pump(1);
    for (const float value : spectrum(true, 0)) ASSERT_EQ(value, 0.0f);
}

// The spectrum of the tone peaks at its bin (32 of 2048, value 16 at the default
// factor, 32 at factor 2); the raw values are the mixed samples, every second one by
// default, every one from factor 1.
TEST_F(SoundTest, TheSpectrumOfAToneReadsItsSamplesAndPeaksAtItsBin) {
    const Atom untouched = keep(construct(definition("ByteArray", "vantor.utils")));
    call(mixer(), "computeSpectrum", {untouched});
    EXPECT_EQ(numberOf(get(untouched, "length")), 0) << "the output was never opened";
    bindSound(kToneId);
    call(newBeep(), "play", {number(0), number(0), newTransform(1, -1)});
    pump(3);
    const std::vector<float> raw = spectrum(false, 0);
    const std::vector<float> dense = spectrum(false, 1);
    EXPECT_EQ(spectrum(false, 2), dense);
    const std::vector<int16_t>& left = output.sides[0];
    const size_t last = left.size() - 1024;
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(raw[i], float(left[last + 2 * i] / 32768.0)) << i;
        ASSERT_EQ(dense[i], float(left[last + i] / 32768.0)) << i;
        ASSERT_EQ(raw[256 + i], 0.0f) << "the right side is silent";
    }
    const auto peakOf = [](const std::vector<float>& values) {
        size_t best = 0;
        for (size_t i = 0; i < 256; ++i)
            if (values[i] > values[best]) best = i;
        return best;
    };
    const std::vector<float> bins = spectrum(true, 0);
    EXPECT_EQ(peakOf(bins), 16u);
    EXPECT_GT(bins[16], 1.0f);
    EXPECT_EQ(peakOf(spectrum(true, 2)), 32u);
    EXPECT_EQ(bins[256 + 16], 0.0f);
}

// Sounds made by content of another security domain: stopAll leaves them, they make
// the sounds inaccessible, and a spectrum of a buffer they were mixed into is refused.
TEST_F(SoundTest, SoundsOfAnotherDomainAreNeitherStoppedNorAnalysed) {
    coreplayer::SecurityContext other;
    other.domain = player->getRootSecurityContext()->domain + 1;
    other.url = "http://elsewhere.example/movie.swf";
    coreplayer::PlayedSound data;
    ASSERT_TRUE(coreplayer::readSoundCharacter(*player->rootMovie->findCharacter(kToneId), data));
    auto* foreign = new coreplayer::CSoundChannel(&player->soundHost(), &data.record);
    foreign->isScriptSound = true;
    foreign->creatorContext = foreign->ownerContext = &other;
    ASSERT_TRUE(mix.addChannel(foreign, 10));
    foreign->release();
    bindSound(kShortId);
    call(newBeep(), "play");
    EXPECT_EQ(call(mixer(), "areSoundsInaccessible"), kTrueAtom);
    pump(1);
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    const Outcome refused = attempt([&] { return call(mixer(), "computeSpectrum", {bytes}); });
    EXPECT_TRUE(refused.threw);
    EXPECT_EQ(refused.error.errorId, coreplayer::PlayerErrorId::SecuritySandboxViolation);
    EXPECT_EQ(numberOf(get(bytes, "length")), 0);
    call(mixer(), "stopAll");
    EXPECT_EQ(mix.channelCount(), 1u) << "the other domain's sound plays on";
    mix.stopAllChannels();
}

// Every error of the natives, raised before anything changes.
TEST_F(SoundTest, TheNativesRaiseTheirErrors) {
    const Atom empty = newSound();
    bindSound(kShortId);
    const Atom sound = newBeep();
    const Atom channel = call(sound, "play");
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    struct Case {
        const char* name;
        std::function<Atom()> body;
        int errorId;
    };
    const Case cases[] = {
        {"play without data", [&] { return call(empty, "play"); }, coreplayer::PlayerErrorId::InvalidSound},
        {"a second load", [&] { return call(sound, "load", {kNullObjectAtom}); },
         coreplayer::PlayerErrorId::CallsOutOfSequence},
        {"close without a load", [&] { return call(sound, "close"); },
         coreplayer::PlayerErrorId::StreamNotOpen},
        {"a null channel transform",
         [&] {
             set(channel, "soundTransform", kNullObjectAtom);
             return kUndefinedAtom;
         },
         coreplayer::PlayerErrorId::NullParameter},
        {"a null mixer transform",
         [&] {
             set(mixer(), "soundTransform", kNullObjectAtom);
             return kUndefinedAtom;
         },
         coreplayer::PlayerErrorId::NullParameter},
        {"a negative buffer time",
         [&] {
             set(mixer(), "bufferTime", number(-1));
             return kUndefinedAtom;
         },
         coreplayer::PlayerErrorId::NegativeParameter},
        {"a spectrum into null", [&] { return call(mixer(), "computeSpectrum", {kNullObjectAtom}); },
         coreplayer::PlayerErrorId::NullParameter},
        {"a negative stretch factor",
         [&] {
             return call(mixer(), "computeSpectrum", {bytes, kFalseAtom, number(-1)});
         },
         coreplayer::PlayerErrorId::NegativeParameter},
        {"an unknown playback mode",
         [&] {
             set(mixer(), "audioPlaybackMode", text("loud"));
             return kUndefinedAtom;
         },
         ErrorId::InvalidParam},
        {"a null playback mode",
         [&] {
             set(mixer(), "audioPlaybackMode", kNullObjectAtom);
             return kUndefinedAtom;
         },
         coreplayer::PlayerErrorId::NullParameter},
        {"extract",
         [&] {
             return call(sound, "extract", {bytes, number(10)});
         },
         ErrorId::MethodNotImplemented},
        {"loadPCMFromByteArray",
         [&] {
             return call(empty, "loadPCMFromByteArray", {bytes, number(10)});
         },
         ErrorId::MethodNotImplemented},
        {"loadCompressedDataFromByteArray",
         [&] {
             return call(empty, "loadCompressedDataFromByteArray", {bytes, number(10)});
         },
         ErrorId::MethodNotImplemented},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt(c.body);
        EXPECT_TRUE(outcome.threw) << c.name;
        EXPECT_EQ(outcome.error.errorId, c.errorId) << c.name;
    }
    EXPECT_EQ(numberOf(get(bytes, "length")), 0) << "the spectrum wrote nothing";
    EXPECT_EQ(numberOf(get(mixer(), "bufferTime")), 5);
    EXPECT_EQ(textOf(get(mixer(), "audioPlaybackMode")), "media");
    EXPECT_EQ(mix.channelCount(), 1u);
}

// The mixer's settings reach the output; the streaming buffer time is the player's.
TEST_F(SoundTest, TheMixerSettingsReachThePlayerAndTheOutput) {
    set(mixer(), "bufferTime", number(12));
    EXPECT_EQ(numberOf(get(mixer(), "bufferTime")), 12);
    EXPECT_EQ(player->soundBufferTime, 12);
    set(mixer(), "audioPlaybackMode", text("ambient"));
    EXPECT_EQ(textOf(get(mixer(), "audioPlaybackMode")), "ambient");
    set(mixer(), "audioPlaybackMode", text("ambient"));
    EXPECT_EQ(output.modes, std::vector<SoundPlaybackMode>{SoundPlaybackMode::kAmbient}) << "told once";
    set(mixer(), "useSpeakerphoneForVoice", kTrueAtom);
    EXPECT_TRUE(output.speakerphone);
    EXPECT_EQ(get(mixer(), "useSpeakerphoneForVoice"), kTrueAtom);
}

}  // namespace
}  // namespace Quenvar
