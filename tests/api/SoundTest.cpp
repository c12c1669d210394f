// The sound classes over a player whose root movie holds sound characters, played
// through a mixer whose output captures what it is given: each pump mixes the next
// output buffer and queues it, so the buffer two pumps back is the one heard. A tone's
// level on each side is one bin of a DFT.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/SoundObject.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/SoundMix.h"
#include "net/url/URLStream.h"
#include "player/core/PlayerSounds.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/SampleWriterPlan.h"
#include "tests/ios/ToneLevel.h"
#include "tests/player/SoundFixtures.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::SoundMix;
using coreplayer::SoundOutputBuffer;
using coreplayer::SoundPlaybackMode;
using tonelevel::kPi;
using tonelevel::level;

// Both ids are defined in the root movie's first frame by beforeStage; bindSound looks them up
// there and uses the result unchecked, so a test may pass just these two.
constexpr uint16_t kToneId = 5;
constexpr uint16_t kShortId = 6;
// A whole number of periods in every 1024-frame buffer: bin 32 of a 2048-point transform.
constexpr double kToneHz = 16 * 44100.0 / 1024;
// Forty periods in every 1024 frames, about 1722.66 Hz. Like the longer tone it fits a buffer
// evenly, so a level measured over whole buffers has no leakage from a cut period.
constexpr double kShortHz = 40 * 44100.0 / 1024;
// One second, which covers 43 whole output buffers (44032 frames); a test that pumps no further
// sees the tone without its end.
constexpr uint32_t kToneFrames = 44100;
// 100 ms, which ends inside the fifth output buffer, so a few pumps carry a play past its end.
constexpr uint32_t kShortFrames = 4410;
// Low enough that the largest gain used on it, 1.41 for a hard pan, gives 11280 and stays far from
// clipping at 32767.
constexpr double kAmplitude = 8000;

// 44.1 kHz stereo 16-bit, two buffers of 1024 frames, kept as they were submitted.
class CaptureOutput final : public soundfixtures::SilentStereoOutput {
public:
    // Runs on whichever thread pumps the mixer. The sample lists have no lock of their own, so a
    // test that pumps on another thread must join it before reading them.
    void submitBuffer(SoundOutputBuffer& buffer) override {
        // One frame is four bytes, left sample then right sample; a tail shorter than a frame is
        // dropped, which keeps both lists the same length.
        for (uint32_t at = 0; at + 4 <= buffer.size; at += 4)
            for (int side = 0; side < 2; ++side) {
                int16_t value;
                // Copied through memcpy because the buffer is addressed as bytes and promises no
                // alignment for a 16-bit read.
                std::memcpy(&value, buffer.data + at + 2 * side, 2);
                sides[side].push_back(value);
            }
    }

    // Index 0 is left and 1 is right. The lists grow over the whole test, so an index is the
    // number of output frames mixed before that sample, across separate calls of pump.
    std::vector<int16_t> sides[2];
};

// 16-bit mono 44.1 kHz little-endian PCM (flags 0x3e) of a cosine.
swfwriter::DefineSound tone(uint16_t id, double hz, uint32_t frames) {
    // Two bytes a frame, because the sound is mono; kShortFrames therefore becomes 8820 bytes, the
    // figure the bytesTotal check expects.
    swfwriter::DefineSound sound{id, 0x3e, frames, std::vector<uint8_t>(frames * 2)};
    for (uint32_t i = 0; i < frames; ++i) {
        // A cosine begins at its peak, so the first sample is 8000 and not 0. firstSound relies on
        // this to find the exact start of a play; a sine would look one frame late.
        const auto value = int16_t(std::lrint(kAmplitude * std::cos(2 * kPi * hz * i / 44100)));
        std::memcpy(&sound.data[2 * i], &value, 2);
    }
    return sound;
}

// A stream the test drives: it reports what the test tells its client, on the test's
// thread, as the player's message delivery would.
class DrivenStream final : public net::URLStream {
public:
    using URLStream::URLStream;
    // Returning false stands for a stream that could not start. The count lets a test show that a
    // load opens its stream on message delivery and not inside the script's call.
    bool open() override {
        ++opens;
        return opensOk;
    }
    // Stays 0 from the moment the load is made until the player delivers its messages.
    int opens = 0;
    // Has to be changed between the load and the delivery of messages, because open reads it just
    // then.
    bool opensOk = true;
};

// A player whose platform makes driven streams while `makesStreams` is set.
class StreamingPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // A null result is how the platform says it has no stream for a URL; the script's load then
    // raises StreamNotOpen.
    net::URLStream* createURLStream(net::URLStreamCallback& client, const std::string& url) override {
        if (!makesStreams || !globals() || !globals()->asyncManager) return nullptr;
        auto* stream = new DrivenStream(*globals()->asyncManager, &asyncMessageOwner, &client, url);
        // Recorded on creation, so the last entry belongs to the latest load and the list's size
        // counts the loads that got as far as a stream. The list holds plain pointers and owns
        // nothing.
        streams.push_back(stream);
        return stream;
    }
    bool makesStreams = true;
    std::vector<DrivenStream*> streams;
};

// A fresh player, mixer and output serve each test, so a test may change the root's content
// version, the mixer's settings or makesStreams without putting them back.
class SoundTest : public PlayerStageWorld<StreamingPlayer> {
protected:
    void SetUp() override {
        // Made before the base builds the player's world, because createURLStream hands the
        // manager to its streams and gives no stream while there is none.
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override {
        // The globals, the mixer and its output are connected before the root movie loads, so the
        // movie comes into a player that can already play sound.
        player->attachGlobals(globals);
        mix.init(&output);
        player->setSoundMix(&mix);
        swfwriter::MovieDescription movie;
        // Version 16 lies between two limits that tests cross by changing the root's swfVersion: a
        // loading sound's length is doubled below 10, and a PCM load that is too large raises an
        // error from 21 on.
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{
            std::nullopt, {tone(kToneId, kToneHz, kToneFrames), tone(kShortId, kShortHz, kShortFrames)}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "file:///game/movie.swf");
    }
    void TearDown() override {
        // The player's world is taken down first, while the mixer it points to is still running;
        // shutting the mixer down earlier would leave the player with a dead one during its own
        // cleanup.
        PlayerStageWorld::TearDown();
        mix.shutdown();
    }
    // Beep, a subclass of Sound, bound to the character as a symbol class binds it.
    void bindSound(uint16_t id) {
        // Call this before newBeep, since a Sound takes its character from the class binding when
        // it is constructed. A Beep made without a binding would be as empty as a plain Sound.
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
    // The class object itself, not an instance: the mixer's properties and methods are static, so
    // tests get, set and call them on the class.
    Atom mixer() { return definition("SoundMixer", "vantor.media"); }
    Atom newBytes() { return keep(construct(definition("ByteArray", "vantor.utils"))); }
    // The cast is unchecked, so the atom must hold a ByteArray. The native object shares its
    // contents and position with the script's view, which lets a test write natively and then load
    // from script.
    static ByteArrayObject* bytesOf(Atom bytes) { return static_cast<ByteArrayObject*>(atomObject(bytes)); }
    double numberOf(Atom value) { return core->toNumber(value); }
    // Mixes and queues `count` buffers.
    void pump(uint32_t count) { soundfixtures::pumpBuffers(mix, m_next, count); }
    // Gives the index of the first nonzero sample, or the list's size when the side is silent
    // throughout.
    size_t firstSound(int side) const {
        size_t from = 0;
        while (from < output.sides[side].size() && output.sides[side][from] == 0) ++from;
        return from;
    }
    // Gives one past the last nonzero sample, or 0 for a silent side. Subtracting firstSound
    // therefore gives the length of what was heard, and zero samples between the two ends do not
    // matter.
    size_t lastSound(int side) const {
        size_t last = output.sides[side].size();
        while (last > 0 && output.sides[side][last - 1] == 0) --last;
        return last;
    }
    // Returns 512 floats, the left side's 256 followed by the right side's 256. The 2048 bytes
    // checked here are those 512 values at four bytes each.
    std::vector<float> spectrum(bool fftMode, int32_t stretchFactor) {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        call(mixer(), "computeSpectrum", {bytes, fftMode ? kTrueAtom : kFalseAtom, number(stretchFactor)});
        EXPECT_EQ(numberOf(get(bytes, "length")), 2048);
        // The native leaves the position at the start, so the reads below begin with the first
        // left value without a rewind.
        EXPECT_EQ(numberOf(get(bytes, "position")), 0);
        std::vector<float> values;
        for (int i = 0; i < 512; ++i) values.push_back(float(numberOf(call(bytes, "readFloat"))));
        return values;
    }

    // The platform's stream of the last load, and the loader it reports to.
    DrivenStream& stream() { return *player->streams.back(); }
    // Usable just while a loader is attached. After a close or a failure the stream's callback is
    // null, so a test that looks at the stream afterwards must use the stream and not this
    // reference.
    net::URLStreamCallback& client() { return *stream().callback(); }
    // Delivers `bytes` from `from` to `to` in chunks of `chunk`.
    void deliver(const std::vector<uint8_t>& bytes, size_t from, size_t to, size_t chunk) {
        // The range is half open and the last chunk may be short: 10000 bytes in chunks of 4096
        // arrive as 4096, 4096 and 1808.
        for (size_t at = from; at < to; at += chunk)
            client().onData(bytes.data() + at, int32_t(std::min(chunk, to - at)));
    }
    Atom newRequest(const char* url) {
        return keep(construct(definition("URLRequest", "vantor.net"), {text(url)}));
    }
    // Listens to every event of a load with the describing listener.
    void describeLoadEvents(Atom sound) {
        for (const char* type : {"open", "progress", "id3", "complete", "ioError"})
            call(sound, "addEventListener", {text(type), listeners->listener("describer")});
    }
    // The events described since the last call, each shortened to its type and, for
    // progress, its counters; the log is cleared.
    std::vector<std::string> loadEvents() {
        // For example, a description holding type="progress", bytesLoaded=0 and bytesTotal=100
        // becomes "progress bytesLoaded=0 bytesTotal=100".
        std::vector<std::string> events;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) {
            // Six is the length of the text searched for, so the index lands on the first
            // character of the event's type.
            const size_t type = event.find("type=\"") + 6;
            std::string shown = event.substr(type, event.find('"', type) - type);
            // The fields are appended in this order wherever they stand in the description, and an
            // event without a field adds nothing for it. A value ends at the next space or closing
            // bracket.
            for (const char* field : {"bytesLoaded=", "bytesTotal=", "errorID="})
                if (const size_t at = event.find(field); at != std::string::npos)
                    shown += " " + event.substr(at, event.find_first_of(" ]", at) - at);
            events.push_back(shown);
        }
        // Cleared so that the next call returns just the events of the following step.
        ListenerLog::ofThisThread().descriptions.clear();
        return events;
    }
    // A one-second MP3 of the tone with ID3 tags at both ends, encoded at `rate` (at
    // 192 kb/s for 44.1 kHz, else 64 kb/s).
    std::vector<uint8_t> encodedTone(int rate) {
        // The rate is part of the file name, so tones of different rates do not overwrite each
        // other.
        const std::string base = soundfixtures::path("soundtest-load-" + std::to_string(rate));
        // The -D option turns sox's dithering off, which keeps the samples the same on each run;
        // lame's -t leaves out its information frame, so the frames in the file are those of the
        // tone.
        if (!soundfixtures::run("sox -D -n -r " + std::to_string(rate) + " -c 2 -b 16 " + base +
                                ".wav synth 1 sine " + std::to_string(kToneHz) +
                                " gain -6 && lame -t --quiet -b " + (rate == 44100 ? "192" : "64") +
                                " --tt Song --ta Artist " + base + ".wav " + base + ".mp3"))
            return {};
        return soundfixtures::readBytes(base + ".mp3");
    }

    coreplayer::CoreGlobals globals;
    CaptureOutput output;
    // Declared after the output it writes to, so it is destroyed before it.
    SoundMix mix;

private:
    // Handed to every pump so that a later call goes on with the output buffer after the last one,
    // keeping the rotation of the two buffers unbroken.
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
        // The gains are square roots: leftToLeft is √(1 - pan) and rightToRight is √(1 + pan). The
        // volume is held apart and does not enter them, so pan -0.5 gives √1.5 and √0.5 even at
        // volume 0.5.
        double leftToLeft, rightToRight, readPan;
    };
    const double nan = std::nan("");
    // Reading the pan back gives 1 - leftToLeft², so √1.5 returns -0.5. Once a cross term is
    // nonzero the pan reads 0, whatever the left gain. Pan 2 takes the root of -1, so both the
    // left gain and the pan read NaN.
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
        // NaN is unequal to itself, so an expected NaN needs its own test; the small tolerance
        // absorbs the rounding of a root that is squared again.
        const auto same = [](double a, double b) {
            return std::isnan(a) ? std::isnan(b) : std::fabs(a - b) < 1e-12;
        };
        EXPECT_TRUE(same(c.leftToLeft, numberOf(get(transform, "leftToLeft")))) << c.name;
        EXPECT_TRUE(same(c.rightToRight, numberOf(get(transform, "rightToRight")))) << c.name;
        EXPECT_TRUE(same(c.readPan, numberOf(get(transform, "pan")))) << c.name;
        EXPECT_EQ(numberOf(get(transform, "rightToLeft")), 0) << c.name;
    }

    // In hundredths, 0.555 becomes 55 and -0.999 becomes -99: the cut goes toward zero, not to the
    // nearest or the lower value.
    const Atom transform = newTransform(0.555, 0);
    set(transform, "rightToLeft", number(-0.999));
    set(mixer(), "soundTransform", transform);
    EXPECT_EQ(player->globalSoundXform(), (coreplayer::SoundXform{55, 100, -99, 0, 100}));
    // The getter builds a transform from the stored integers, so the digits lost on the way in do
    // not come back.
    const Atom read = get(mixer(), "soundTransform");
    EXPECT_DOUBLE_EQ(numberOf(get(read, "volume")), 0.55);
    EXPECT_DOUBLE_EQ(numberOf(get(read, "rightToLeft")), -0.99);
}

// A Sound of a subclass bound to a sound character is complete at once; one of a class
// bound to nothing stays empty.
TEST_F(SoundTest, ABoundClassMakesCompleteSoundsOfItsCharacter) {
    // Stays empty although it is made in the same player as the bound sounds, and its url is null
    // rather than an empty string.
    const Atom empty = newSound();
    EXPECT_EQ(numberOf(get(empty, "bytesTotal")), 0);
    EXPECT_EQ(numberOf(get(empty, "length")), 0);
    EXPECT_TRUE(isNullAtom(get(empty, "url")));

    bindSound(kShortId);
    const Atom sound = newBeep();
    EXPECT_EQ(numberOf(get(sound, "bytesLoaded")), kShortFrames * 2);
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), kShortFrames * 2);
    // 4410 frames at 44.1 frames per millisecond are 100 ms.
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
    // The arguments are the start in milliseconds, the number of loops and the transform.
    const Atom channel = call(newBeep(), "play", {number(0), number(0), newTransform(0.5, -1)});
    ASSERT_FALSE(isNullAtom(channel));
    EXPECT_EQ(mix.channelCount(), 1u);
    // This read has a second purpose: it turns the peak tracking on, without which the peaks
    // checked after the pump would still be 0.
    EXPECT_EQ(numberOf(get(channel, "leftPeak")), 0) << "peaks are tracked from the first read on";
    pump(8);
    const size_t from = firstSound(0);
    ASSERT_EQ(from, 0u);
    const double left = level(output.sides[0], kToneHz, 0, 8192);
    // The mixer works in hundredths, so √2 counts as 141 and the volume as 50: 8000 x 1.41 x 0.5 =
    // 5640, a little below the exact product.
    EXPECT_NEAR(left, kAmplitude * 141 * 50 / 10000, 8);
    EXPECT_EQ(level(output.sides[1], kToneHz, 0, 8192), 0);
    // A peak is the mixed level as a part of full scale, here 5640 / 32768, about 0.172.
    EXPECT_NEAR(numberOf(get(channel, "leftPeak")), 2 * left / 65536, 0.002);
    EXPECT_EQ(numberOf(get(channel, "rightPeak")), 0);
    // Eight buffers were mixed and two of them are still queued, so the position is 6144 frames,
    // about 139.3 ms.
    EXPECT_DOUBLE_EQ(numberOf(get(channel, "position")), 6 * 1024 / 44.1) << "two buffers are not heard yet";
    EXPECT_DOUBLE_EQ(numberOf(get(get(channel, "soundTransform"), "leftToLeft")), 1.41);

    set(channel, "soundTransform", newTransform(1, 1));
    // The new transform holds from the next buffer mixed, at frame 8192. The left side is exactly
    // 0 from there, so the change comes at once and without a fade.
    pump(2);
    EXPECT_NEAR(level(output.sides[1], kToneHz, 8192, 10240), kAmplitude * 141 / 100, 8);
    EXPECT_EQ(level(output.sides[0], kToneHz, 8192, 10240), 0);

    call(channel, "stop");
    EXPECT_EQ(mix.channelCount(), 0u);
    const double stoppedAt = numberOf(get(channel, "position"));
    // All ten buffers count now, 10240 frames or about 232.2 ms, where a playing channel would
    // leave out the two still queued.
    EXPECT_DOUBLE_EQ(stoppedAt, 10 * 1024 / 44.1) << "a stop counts what was mixed";
    pump(2);
    EXPECT_EQ(numberOf(get(channel, "position")), stoppedAt);
    EXPECT_EQ(numberOf(get(channel, "leftPeak")), 0);
    // The right side's last nonzero sample is the last frame mixed before the stop; the two later
    // buffers added nothing.
    EXPECT_EQ(lastSound(1), 10240u);
}

// The mix runs on a thread of its own while script code reads and changes the play:
// the two meet only under the sound lock.
TEST_F(SoundTest, TheMixOnAnotherThreadMeetsTheScriptOnlyUnderTheSoundLock) {
    bindSound(kToneId);
    const Atom channel = call(newBeep(), "play");
    // 40 buffers are 40960 frames, so the tone cannot end by itself while the threads run and the
    // final position is exact.
    constexpr uint32_t kBuffers = 40;  // within the tone's 44100 frames
    std::atomic<bool> done{false};
    // From here until the join just this thread pumps, so the pump counter and the captured
    // samples need no lock.
    std::thread audio([&] {
        for (uint32_t i = 0; i < kBuffers; ++i) {
            pump(1);
            // Gives the script thread a chance to get in between two buffers, since the mix could
            // otherwise finish before many reads were made.
            std::this_thread::yield();
        }
        done = true;
    });
    const Atom transforms[] = {newTransform(0.5, 0), newTransform(1, 0)};
    double position = 0;
    // Ends after 200 reads or when the mix is done, whichever comes first, so the test's length
    // does not depend on how the threads are scheduled.
    for (int read = 0; read < 200 && !done; ++read) {
        const double now = numberOf(get(channel, "position"));
        // The position may stand still between two reads but must not go back, even when a
        // transform is set in between.
        EXPECT_GE(now, position);
        position = now;
        // The value is not checked; the read is there to use the channel's peaks while the mix is
        // writing them.
        numberOf(get(channel, "leftPeak"));
        set(channel, "soundTransform", transforms[read % 2]);
    }
    // Joined before the stop, so that all 40 buffers are mixed and counted in the position checked
    // next.
    audio.join();
    call(channel, "stop");
    EXPECT_DOUBLE_EQ(numberOf(get(channel, "position")), kBuffers * 1024 / 44.1);
}

// Two loops of the short tone from 50 ms in play twice what is left of it; the end is
// told on the player's next frame, not from the mix.
TEST_F(SoundTest, LoopsPlayInTurnAndTheEndIsToldOnALaterFrame) {
    bindSound(kShortId);
    // 50 ms is frame 2205, which leaves 2205 of the 4410 frames for each loop; every loop starts
    // again from there, not from frame 0.
    const Atom channel = call(newBeep(), "play", {number(50), number(2)});
    ASSERT_FALSE(isNullAtom(channel));
    call(channel, "addEventListener", {text("soundComplete"), listeners->listener("a")});
    // 12288 frames, well past the 4410 to be played, so the mix has met the end before the checks.
    pump(12);
    const size_t played = 2 * (kShortFrames - 2205);
    EXPECT_EQ(lastSound(0) - firstSound(0), played);
    // The first 2048 frames lie within the first loop's 2205. A longer range would include the
    // seam, where the tone's phase jumps and spoils the level.
    EXPECT_NEAR(level(output.sides[0], kShortHz, 0, 2048), kAmplitude, 8);
    EXPECT_TRUE(Listeners::calls().empty());
    EXPECT_EQ(mix.channelCount(), 0u) << "the mix marked it ended";
    player->updateSounds();
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"a"});
    // The position is a place in the sound and not the total time played: 50 ms of start plus one
    // loop gives 100 ms, within one buffer, although two loops were heard.
    EXPECT_NEAR(numberOf(get(channel, "position")), (2205 + (kShortFrames - 2205)) / 44.1, 1024 / 44.1);
    // A second frame must not tell the same end again.
    player->updateSounds();
    EXPECT_EQ(Listeners::calls().size(), 1u);

    // 101 ms into a sound of 100 ms: play answers null and raises no error.
    EXPECT_TRUE(isNullAtom(call(newBeep(), "play", {number(kShortFrames / 44.1 + 1)})))
        << "a start beyond the end does not play";

    const Atom stopped = call(newBeep(), "play");
    call(stopped, "addEventListener", {text("soundComplete"), listeners->listener("b")});
    // Eight buffers bring this play past its end, but no frame has run yet, so its end is still
    // waiting to be told when the stop comes.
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
    // A second play of the same Sound gets a channel of its own, starting 100 ms in; the two share
    // nothing but the data.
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
    // The spectrum reads the buffer mixed last, which still held both tones at the moment of
    // stopAll. One more buffer replaces it with silence.
    pump(1);
    for (const float value : spectrum(true, 0)) ASSERT_EQ(value, 0.0f);
}

// The spectrum of the tone peaks at its bin (32 of 2048, value 16 at the default
// factor, 32 at factor 2); the raw values are the mixed samples, every second one by
// default, every one from factor 1.
TEST_F(SoundTest, TheSpectrumOfAToneReadsItsSamplesAndPeaksAtItsBin) {
    // A spectrum asked for before the output exists is not an error: the array is left as it was.
    const Atom untouched = keep(construct(definition("ByteArray", "vantor.utils")));
    call(mixer(), "computeSpectrum", {untouched});
    EXPECT_EQ(numberOf(get(untouched, "length")), 0) << "the output was never opened";
    bindSound(kToneId);
    // Pan -1 keeps the tone on the left, so that the right half of each result can be checked for
    // silence.
    call(newBeep(), "play", {number(0), number(0), newTransform(1, -1)});
    pump(3);
    const std::vector<float> raw = spectrum(false, 0);
    const std::vector<float> dense = spectrum(false, 1);
    // Without the transform, factors 1 and 2 give the same values, because the samples are already
    // taken at every frame.
    EXPECT_EQ(spectrum(false, 2), dense);
    const std::vector<int16_t>& left = output.sides[0];
    // The start of the buffer mixed last. The 256 raw values cover its first 512 frames at the
    // default factor and its first 256 at factor 1.
    const size_t last = left.size() - 1024;
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(raw[i], float(left[last + 2 * i] / 32768.0)) << i;
        ASSERT_EQ(dense[i], float(left[last + i] / 32768.0)) << i;
        ASSERT_EQ(raw[256 + i], 0.0f) << "the right side is silent";
    }
    const auto peakOf = [](const std::vector<float>& values) {
        size_t best = 0;
        // Searches the left side's half of the values; of equal values the lowest bin wins.
        for (size_t i = 0; i < 256; ++i)
            if (values[i] > values[best]) best = i;
        return best;
    };
    const std::vector<float> bins = spectrum(true, 0);
    // At the default factor each value stands for two bins of the transform, so bin 32 shows at
    // 16; factor 2 doubles the resolution and moves the peak to 32.
    EXPECT_EQ(peakOf(bins), 16u);
    EXPECT_GT(bins[16], 1.0f);
    EXPECT_EQ(peakOf(spectrum(true, 2)), 32u);
    EXPECT_EQ(bins[256 + 16], 0.0f);
}

// Sounds made by content of another security domain: stopAll leaves them, they make
// the sounds inaccessible, and a spectrum of a buffer they were mixed into is refused.
TEST_F(SoundTest, SoundsOfAnotherDomainAreNeitherStoppedNorAnalysed) {
    // Both this context and the sound data below are locals that the channel points to, so the
    // channel has to leave the mixer before the test returns.
    coreplayer::SecurityContext other;
    other.domain = player->getRootSecurityContext()->domain + 1;
    other.url = "http://elsewhere.example/movie.swf";
    coreplayer::PlayedSound data;
    ASSERT_TRUE(coreplayer::readSoundCharacter(*player->rootMovie->findCharacter(kToneId), data));
    // Made directly instead of through play, since a script's play would carry the caller's own
    // context and not a foreign one.
    auto* foreign = new coreplayer::CSoundChannel(&player->soundHost(), &data.record);
    foreign->isScriptSound = true;
    foreign->creatorContext = foreign->ownerContext = &other;
    ASSERT_TRUE(mix.addChannel(foreign, 10));
    // Gives up the reference held since creation; from here on the mixer's reference keeps the
    // channel alive.
    foreign->release();
    bindSound(kShortId);
    // A sound of the caller's own plays beside the foreign one, so stopAll has something it may
    // stop.
    call(newBeep(), "play");
    EXPECT_EQ(call(mixer(), "areSoundsInaccessible"), kTrueAtom);
    // The refusal depends on what went into the buffer, so the foreign sound must be mixed once
    // before the spectrum is asked for.
    pump(1);
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    const Outcome refused = attempt([&] { return call(mixer(), "computeSpectrum", {bytes}); });
    EXPECT_TRUE(refused.threw);
    EXPECT_EQ(refused.error.errorId, coreplayer::PlayerErrorId::SecuritySandboxViolation);
    // The refusal comes before anything is written to the array.
    EXPECT_EQ(numberOf(get(bytes, "length")), 0);
    call(mixer(), "stopAll");
    EXPECT_EQ(mix.channelCount(), 1u) << "the other domain's sound plays on";
    // Removes the foreign channel while its context and data still exist.
    mix.stopAllChannels();
}

// A sound whose owner carries a verdict for every reader (a server stream's samples)
// is analysed as that verdict says, whatever the domains.
TEST_F(SoundTest, ASoundsVerdictForEveryReaderDecidesItsSpectrum) {
    coreplayer::PlayedSound data;
    ASSERT_TRUE(coreplayer::readSoundCharacter(*player->rootMovie->findCharacter(kToneId), data));
    struct Case {
        uint32_t verdict;
        bool refused;
    };
    // The domain differs in both cases, so the domains alone would refuse both; that the first is
    // allowed shows that the verdict goes before them.
    for (const Case& c : {Case{1, false}, Case{4, true}}) {
        SCOPED_TRACE(c.verdict);
        coreplayer::SecurityContext samples;
        samples.domain = player->getRootSecurityContext()->domain + 1;
        samples.url = "rtmp://media.example/app";
        samples.forcedAccessResult = c.verdict;
        auto* stream = new coreplayer::CSoundChannel(&player->soundHost(), &data.record);
        // The verdict is read from the owner's context; no creator context is set here.
        stream->ownerContext = &samples;
        stream->isScriptSound = true;  // which turns the mixer's capture on
        ASSERT_TRUE(mix.addChannel(stream, 10));
        stream->release();
        pump(1);
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        const Outcome outcome = attempt([&] { return call(mixer(), "computeSpectrum", {bytes}); });
        EXPECT_EQ(outcome.threw, c.refused);
        EXPECT_EQ(numberOf(get(bytes, "length")), c.refused ? 0 : 2048);
        mix.stopAllChannels();
        // Mixes a buffer without the stopped channel, so the next case does not start with samples
        // of this one in the last buffer.
        pump(1);
    }
}

// Every error of the natives, raised before anything changes.
TEST_F(SoundTest, TheNativesRaiseTheirErrors) {
    const Atom empty = newSound();
    bindSound(kShortId);
    const Atom sound = newBeep();
    // Nothing is pumped in this test, so this play cannot end and the channel count at the end
    // still has to be 1.
    const Atom channel = call(sound, "play");
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    struct Case {
        const char* name;
        std::function<Atom()> body;
        int errorId;
    };
    // The bodies run later, each inside attempt, which catches the error. Those that set a
    // property return undefined because a case has to return an atom. The second load passes null
    // and still gets the sequence error, so the Sound's state is checked before the request.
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
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt(c.body);
        EXPECT_TRUE(outcome.threw) << c.name;
        EXPECT_EQ(outcome.error.errorId, c.errorId) << c.name;
    }
    EXPECT_EQ(numberOf(get(bytes, "length")), 0) << "the spectrum wrote nothing";
    // 5 and "media" are the values in force before any write, so the refused writes left both
    // settings alone.
    EXPECT_EQ(numberOf(get(mixer(), "bufferTime")), 5);
    EXPECT_EQ(textOf(get(mixer(), "audioPlaybackMode")), "media");
    EXPECT_EQ(mix.channelCount(), 1u);
}

// The mixer's settings reach the output; the streaming buffer time is the player's.
TEST_F(SoundTest, TheMixerSettingsReachThePlayerAndTheOutput) {
    set(mixer(), "bufferTime", number(12));
    EXPECT_EQ(numberOf(get(mixer(), "bufferTime")), 12);
    // Checked on the player as well as through the getter, because the player's value is the one
    // that loads without a context would go by.
    EXPECT_EQ(player->soundBufferTime, 12);
    set(mixer(), "audioPlaybackMode", text("ambient"));
    EXPECT_EQ(textOf(get(mixer(), "audioPlaybackMode")), "ambient");
    set(mixer(), "audioPlaybackMode", text("ambient"));
    EXPECT_EQ(output.modes, std::vector<SoundPlaybackMode>{SoundPlaybackMode::kAmbient}) << "told once";
    set(mixer(), "useSpeakerphoneForVoice", kTrueAtom);
    EXPECT_TRUE(output.speakerphone);
    EXPECT_EQ(get(mixer(), "useSpeakerphoneForVoice"), kTrueAtom);
}

// The byte-array natives refuse their arguments before the Sound or the array changes.
TEST_F(SoundTest, TheByteArrayNativesRefuseTheirArguments) {
    const Atom sound = newSound();
    const Atom bytes = newBytes();
    // Ten floats are 40 bytes, and from position 8 there remain 32: four stereo float frames of 8
    // bytes. So 5 frames, or 33 bytes of MP3, reach one step past the end.
    for (int i = 0; i < 10; ++i) bytesOf(bytes)->writeFloat(0.5);
    set(bytes, "position", number(8));
    const Atom shared = newBytes();
    // Written before the array is made shareable, so the refusals below are due to the sharing and
    // not to a lack of data.
    bytesOf(shared)->writeFloat(0.5);
    set(shared, "shareable", kTrueAtom);
    const Atom none = kNullObjectAtom;
    const auto pcm = [&](Atom array, double samples, Atom format, double rate) {
        // The inner closure copies its arguments because it runs after pcm has returned, when
        // references to them would dangle.
        return [=, this] {
            return call(sound, "loadPCMFromByteArray",
                        {array, number(samples), format, kTrueAtom, number(rate)});
        };
    };
    struct Case {
        const char* name;
        std::function<Atom()> body;
        int errorId;
    };
    // Every case uses the same Sound and arrays, so a refused call that changed something would
    // disturb the cases after it as well as the checks at the end.
    const Case cases[] = {
        {"PCM from null", pcm(none, 1, text("float"), 44100), coreplayer::PlayerErrorId::NullParameter},
        {"PCM of a null format", pcm(bytes, 1, none, 44100), coreplayer::PlayerErrorId::NullParameter},
        {"PCM of an unknown format", pcm(bytes, 1, text("double"), 44100),
         coreplayer::PlayerErrorId::InvalidParameterType},
        {"PCM at rate 1", pcm(bytes, 1, text("float"), 1), coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"PCM above 96 kHz", pcm(bytes, 1, text("float"), 96001),
         coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"PCM of no samples", pcm(bytes, 0, text("float"), 44100),
         coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"PCM past the array's end: 5 frames from position 8 of 40 bytes",
         pcm(bytes, 5, text("float"), 44100), coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"PCM of a shared array", pcm(shared, 1, text("float"), 44100), ErrorId::SharedByteArrayNotAccepted},
        {"MP3 from null",
         [&] {
             return call(sound, "loadCompressedDataFromByteArray", {none, number(1)});
         },
         coreplayer::PlayerErrorId::NullParameter},
        {"MP3 of no bytes",
         [&] {
             return call(sound, "loadCompressedDataFromByteArray", {bytes, number(0)});
         },
         coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"MP3 past the array's end",
         [&] {
             return call(sound, "loadCompressedDataFromByteArray", {bytes, number(33)});
         },
         coreplayer::PlayerErrorId::InvalidSoundDataLength},
        {"MP3 of a shared array",
         [&] {
             return call(sound, "loadCompressedDataFromByteArray", {shared, number(1)});
         },
         ErrorId::SharedByteArrayNotAccepted},
        {"extract into a shared array",
         [&] {
             return call(sound, "extract", {shared, number(1)});
         },
         ErrorId::SharedByteArrayNotAccepted},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt(c.body);
        EXPECT_TRUE(outcome.threw) << c.name;
        EXPECT_EQ(outcome.error.errorId, c.errorId) << c.name;
    }
    // The position still stands where the test put it: no refused load consumed any bytes.
    EXPECT_EQ(numberOf(get(bytes, "position")), 8);
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), 0);
    EXPECT_EQ(numberOf(call(sound, "extract", {none, number(10)})), 0) << "extract into null writes nothing";
    EXPECT_EQ(numberOf(call(sound, "extract", {newBytes(), number(10)})), 0) << "an empty Sound has nothing";

    // The largest 32-bit count times 8 bytes a frame does not fit in 32 bits. The size is checked
    // before the array's end, since newer content gets SoundDataTooLarge here and not the length
    // error of the 5-frame case.
    pcm(bytes, 4294967295.0, text("float"), 44100)();
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), 0) << "content up to version 20 loads nothing too large";
    player->getRootSecurityContext()->swfVersion = 21;
    const Outcome refused = attempt(pcm(bytes, 4294967295.0, text("float"), 44100));
    EXPECT_EQ(refused.error.errorId, coreplayer::PlayerErrorId::SoundDataTooLarge) << "newer content is told";
}

// PCM loaded at 44.1 kHz is copied 31 frames late; extract gives it back as floats,
// continuing where the last extract stopped unless given a start.
TEST_F(SoundTest, ExtractGivesBackWhatAPcmLoadHeld) {
    constexpr uint32_t kFrames = 4096;
    const Atom bytes = newBytes();
    // One byte in front puts the samples at an odd position, so the load has to start at the
    // array's position and cannot assume aligned floats.
    bytesOf(bytes)->writeByte(7);
    std::vector<float> in;
    for (uint32_t i = 0; i < kFrames; ++i) {
        // The sides have different waves and levels, so swapped or mixed sides would not pass.
        in.push_back(float(0.5 * std::sin(i / 10.0)));
        in.push_back(float(-0.25 * std::cos(i / 7.0)));
    }
    for (const float value : in) bytesOf(bytes)->writeFloat(value);
    set(bytes, "position", number(1));
    const Atom sound = newSound();
    call(sound, "loadPCMFromByteArray", {bytes, number(kFrames)});
    // The load moves the position past what it read: one byte and 4096 frames of 8 bytes, 32769 in
    // all.
    EXPECT_EQ(numberOf(get(bytes, "position")), 1 + kFrames * 8);
    // Counts the bytes of the float input, although the Sound keeps its samples in 16 bits.
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), kFrames * 8);
    EXPECT_DOUBLE_EQ(numberOf(get(sound, "length")), kFrames / 44.1);

    // The first 31 frames are silence. Later ones went through 16 bits, scaled by 32767 and
    // rounded on the way in but divided by 32768 on the way out, so they differ slightly from the
    // input.
    const auto expected = [&](uint32_t frame, int side) {
        if (frame < 31) return 0.0f;
        return float(std::lrintf(in[2 * (frame - 31) + side] * 32767.0f)) / 32768.0f;
    };
    const Atom target = newBytes();
    // 4000 frames are taken first. The next call asks for 1000 and gets the 96 that are left:
    // extract returns what it wrote, not what was asked.
    EXPECT_EQ(numberOf(call(sound, "extract", {target, number(kFrames - 96)})), kFrames - 96);
    EXPECT_EQ(numberOf(call(sound, "extract", {target, number(1000)})), 96)
        << "the rest, from where it stopped";
    // The second extract wrote behind the first, so the array now holds all 4096 frames in order.
    EXPECT_EQ(numberOf(get(target, "position")), kFrames * 8);
    set(target, "position", number(0));
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        for (int side = 0; side < 2; ++side)
            ASSERT_EQ(bytesOf(target)->byteArray().readFloat(), expected(frame, side)) << frame;

    // The floats are written in the target's own byte order; reading them back through the same
    // array would give wrong values if extract ignored that setting.
    const Atom little = newBytes();
    set(little, "endian", text("littleEndian"));
    // The start is a frame number, not a time in milliseconds: the first value read is that of
    // frame 1000.
    EXPECT_EQ(numberOf(call(sound, "extract", {little, number(2), number(1000)})), 2);
    set(little, "position", number(0));
    EXPECT_EQ(float(numberOf(call(little, "readFloat"))), expected(1000, 0)) << "a start seeks";
    EXPECT_EQ(float(numberOf(call(little, "readFloat"))), expected(1000, 1));

    EXPECT_FALSE(isNullAtom(call(sound, "play")));
    pump(4);
    // The right side is used because its first input sample is -0.25, while the left side begins
    // at sin 0, which could not be told from the silence before it.
    EXPECT_EQ(output.sides[1][31], std::lrintf(in[1] * 32767.0f)) << "the loaded sound plays";
}

// MP3 bytes from a byte array: "progress" once, "id3" for the version 2 tag at the start
// and again for the version 1 tag at the end, whose fields the id3 object shows (the
// version 2 frames last, also by their ids); the Sound then plays the tone.
TEST_F(SoundTest, ACompressedLoadOfAnEncodedToneReportsAndPlays) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::string base = soundfixtures::path("soundtest-tone");
    ASSERT_TRUE(soundfixtures::run(
        "sox -D -n -r 44100 -c 2 -b 16 " + base + ".wav synth 1 sine " + std::to_string(kToneHz) +
        " gain -6 && lame -t --quiet -b 192 --tt Song --ta Artist --tl Album --ty 2020 " +
        "--tc Remark --tn 7 " + base + ".wav " + base + ".mp3"));
    const std::vector<uint8_t> mp3 = soundfixtures::readBytes(base + ".mp3");
    // A second at 192 kb/s is about 24000 bytes, so a much smaller file means the encoder did not
    // do its work.
    ASSERT_GT(mp3.size(), 10000u);
    const Atom bytes = newBytes();
    // The MP3 starts behind one foreign byte, so the load must begin at the array's position.
    bytesOf(bytes)->writeByte(1);
    bytesOf(bytes)->byteArray().write(mp3.data(), uint32_t(mp3.size()));
    set(bytes, "position", number(1));
    const Atom sound = newSound();
    call(sound, "addEventListener", {text("progress"), listeners->listener("a")});
    call(sound, "addEventListener", {text("id3"), listeners->listener("b")});
    call(sound, "loadCompressedDataFromByteArray", {bytes, number(double(mp3.size()))});
    // All events are sent before the load returns, so no message delivery is needed here, unlike a
    // load from a URL.
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(numberOf(get(bytes, "position")), 1 + mp3.size());
    EXPECT_EQ(numberOf(get(sound, "bytesLoaded")), mp3.size());
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), mp3.size());
    // An encoder adds silence at both ends in whole frames of 1152 samples, about 26 ms each; the
    // tolerance leaves room for two.
    EXPECT_NEAR(numberOf(get(sound, "length")), 1000, 60);
    const Atom id3 = get(sound, "id3");
    const std::pair<const char*, const char*> fields[] = {
        {"songName", "Song"}, {"artist", "Artist"},  {"album", "Album"}, {"year", "2020"},
        {"track", "7"},       {"comment", "Remark"}, {"TIT2", "Song"},   {"TPE1", "Artist"}};
    for (const auto& [name, value] : fields) EXPECT_EQ(textOf(get(id3, name)), value) << name;
    EXPECT_EQ(textOf(get(get(id3, "COMM"), "0")), "Remark");

    ASSERT_FALSE(isNullAtom(call(sound, "play")));
    pump(8);
    // 6 dB below full scale is about 16420. The first 4096 frames are passed over, because the
    // encoder's delay makes the beginning silent.
    EXPECT_NEAR(level(output.sides[0], kToneHz, 4096, 8192), 16384, 800);
    EXPECT_NEAR(level(output.sides[1], kToneHz, 4096, 8192), 16384, 800);
}

// A Sound with a "sampleData" listener plays what the listener writes: asked at the
// start and on each frame while the ring has room, at the positions it reached; a batch
// below 2048 frames is the last, and the play then completes.
TEST_F(SoundTest, ADynamicSoundPlaysWhatItsListenerWrites) {
    // The plan is shared with the SampleWriter script class: the test sets what each batch holds,
    // and the writer records the position of each request.
    SampleWriterPlan& plan = SampleWriterPlan::fresh();
    plan.hz = kShortHz;
    const Atom sound = newSound();
    const Atom writer = keep(construct(definition("SampleWriter", "test.media")));
    call(sound, "addEventListener", {text("sampleData"), get(writer, "write")});
    const Atom channel = call(sound, "play");
    ASSERT_FALSE(isNullAtom(channel));
    call(channel, "addEventListener", {text("soundComplete"), listeners->listener("a")});
    // The first batch is asked for inside play itself, before anything is mixed.
    EXPECT_EQ(plan.positions, std::vector<double>{0});
    EXPECT_EQ(get(sound, "isBuffering"), kFalseAtom);
    // A pump takes 1024 frames from the ring and the frame after it may refill it, so a batch of
    // 2048 is asked for on every second round.
    for (int i = 0; i < 8; ++i) {
        pump(1);
        player->updateSounds();
    }
    // Five batches are 10240 frames while 8192 were mixed: the requests stay one batch ahead of
    // the output.
    EXPECT_EQ(plan.positions, (std::vector<double>{0, 2048, 4096, 6144, 8192}));
    EXPECT_NEAR(level(output.sides[0], kShortHz, 0, 8192), 0.25 * 32768, 8);
    EXPECT_NEAR(level(output.sides[1], kShortHz, 0, 8192), 0.25 * 32768, 8);

    // One frame below the limit, and changed while the sound plays, so the next batch is the last.
    plan.frames = 2047;
    for (int i = 0; i < 8; ++i) {
        pump(1);
        player->updateSounds();
    }
    EXPECT_EQ(plan.positions.size(), 6u) << "a short batch is the last";
    // Five full batches and the short one, 12287 frames: the last batch is played to its end, not
    // dropped.
    EXPECT_EQ(lastSound(0), 5 * 2048 + 2047u);
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"a"});
    EXPECT_EQ(mix.channelCount(), 0u);
    EXPECT_EQ(playerCore()->uncaughtErrorCount, 0);
    EXPECT_EQ(get(sound, "isBuffering"), kFalseAtom);
    EXPECT_TRUE(attempt([&] { return call(sound, "load", {kNullObjectAtom}); }).threw) << "a dynamic Sound";
}

// A batch of part of a frame, or an array above 65536 bytes, ends the dynamic sound
// with a RangeError reported as uncaught; an empty batch ends it quietly.
TEST_F(SoundTest, ABadOrEmptyBatchEndsADynamicSound) {
    struct Case {
        const char* name;
        uint32_t frames, extraBytes;
        int uncaught;
    };
    // The first case writes 2048 x 8 + 4 = 16388 bytes, half a frame too many; the second 8193 x 8
    // = 65544, just above 65536.
    const Case cases[] = {
        {"part of a frame", 2048, 4, 1},
        {"8193 frames", 8193, 0, 1},
        {"nothing", 0, 0, 0},
    };
    SampleWriterPlan& plan = SampleWriterPlan::fresh();
    const Atom writer = keep(construct(definition("SampleWriter", "test.media")));
    for (const Case& c : cases) {
        // Assigned through the reference, so the writer sees the new plan, and the positions
        // recorded by the last case are gone.
        plan = SampleWriterPlan{};
        plan.frames = c.frames;
        plan.extraBytes = c.extraBytes;
        // The player's count grows over the cases, so each is judged by the difference.
        const int uncaughtBefore = playerCore()->uncaughtErrorCount;
        const Atom sound = newSound();
        call(sound, "addEventListener", {text("sampleData"), get(writer, "write")});
        const Atom channel = call(sound, "play");
        // A play whose first batch is bad still returns a channel: the error is reported as
        // uncaught and does not come out of play.
        ASSERT_FALSE(isNullAtom(channel)) << c.name;
        EXPECT_EQ(playerCore()->uncaughtErrorCount - uncaughtBefore, c.uncaught) << c.name;
        for (int i = 0; i < 4; ++i) {
            pump(1);
            player->updateSounds();
        }
        // After a bad or empty batch the listener is not asked again, however many frames follow.
        EXPECT_EQ(plan.positions.size(), 1u) << c.name;
        EXPECT_EQ(mix.channelCount(), 0u) << c.name;
        EXPECT_EQ(lastSound(0), 0u) << c.name << ": nothing of a bad batch is heard";
    }
}

// A load starts when the player next delivers its messages, so listeners added after it
// hear every step; a play made before any data waits, and starts on the first frame
// after the first frame header arrived.
TEST_F(SoundTest, AUrlLoadReportsItsStepsInOrderAndPlaysOnceItsFirstFrameArrives) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = encodedTone(44100);
    ASSERT_GT(mp3.size(), 20000u);
    const std::string total = "bytesTotal=" + std::to_string(mp3.size());
    const Atom sound = keep(construct(definition("Sound", "vantor.media"), {newRequest("sounds/tone.mp3")}));
    describeLoadEvents(sound);
    ASSERT_EQ(player->streams.size(), 1u);
    // No message has been delivered yet, so listeners added since the constructor miss nothing.
    EXPECT_EQ(stream().opens, 0);
    const std::string url = stream().url();
    EXPECT_EQ(url, "file:///game/sounds/tone.mp3") << "resolved against the movie's URL";
    EXPECT_EQ(textOf(get(sound, "url")), url);
    EXPECT_TRUE(core->toBoolean(get(sound, "isBuffering")));
    EXPECT_EQ(numberOf(get(sound, "length")), 0);
    const Atom channel = call(sound, "play");
    ASSERT_FALSE(isNullAtom(channel));
    call(channel, "addEventListener", {text("soundComplete"), listeners->listener("a")});

    player->pumpAsyncMessagesIfIdle(1000);
    EXPECT_EQ(stream().opens, 1);
    // From here the test acts as the platform: it tells the opening, the length and the data
    // itself, so the events depend on these calls and not on timing.
    EXPECT_TRUE(client().onOpen());
    client().onContentLength(int64_t(mp3.size()));
    deliver(mp3, 0, 4096, 4096);
    EXPECT_EQ(loadEvents(), (std::vector<std::string>{"open", "progress bytesLoaded=0 " + total, "id3",
                                                      "progress bytesLoaded=4096 " + total}));
    EXPECT_GT(numberOf(get(sound, "length")), 0) << "the frames that arrived are counted";
    deliver(mp3, 4096, mp3.size(), 4096);
    // Rounded up, since the last chunk may be short: 24500 bytes make 6 chunks.
    const size_t chunks = (mp3.size() + 4095) / 4096;
    client().onComplete();
    const std::vector<std::string> events = loadEvents();
    // The first chunk's events were taken above. With 6 chunks there remain 5 progress events at 0
    // to 4, the id3 at 5 and complete at 6.
    ASSERT_EQ(events.size(), chunks + 1);
    EXPECT_EQ(events[chunks - 2], "progress bytesLoaded=" + std::to_string(mp3.size()) + " " + total);
    EXPECT_EQ(events[chunks - 1], "id3") << "the tag at the end";
    EXPECT_EQ(events[chunks], "complete");
    EXPECT_EQ(numberOf(get(sound, "bytesLoaded")), mp3.size());
    EXPECT_EQ(numberOf(get(sound, "bytesTotal")), mp3.size());
    EXPECT_NEAR(numberOf(get(sound, "length")), 1000, 60);
    EXPECT_FALSE(core->toBoolean(get(sound, "isBuffering")));
    EXPECT_EQ(textOf(get(get(sound, "id3"), "songName")), "Song");
    Listeners::calls().clear();

    // All data is there, but a waiting play is started by updateSounds, so these buffers are
    // silent.
    pump(4);
    EXPECT_EQ(lastSound(0), 0u) << "the play waits for the next frame";
    player->updateSounds();
    // The play begins at this output frame, after the silence; the levels are measured from here.
    const size_t from = output.sides[0].size();
    pump(8);
    EXPECT_NEAR(level(output.sides[0], kToneHz, from + 4096, from + 8192), 16384, 800);
    // With the eight before, 68 buffers or about 1.58 s, enough for the tone, its padding and the
    // queued buffers to run out.
    pump(60);
    player->updateSounds();
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"a"});
}

// The record buffers until bufferTime of audio arrived; a play that runs out of data
// buffers again until bufferTime more than it had arrived.
TEST_F(SoundTest, ALoadingSoundBuffersUntilItsBufferTimeArrived) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = encodedTone(44100);
    ASSERT_GT(mp3.size(), 20000u);
    constexpr double kBufferMs = 300;
    // What one check interval and one chunk hold at 192 kb/s, in milliseconds.
    constexpr size_t kChunk = 512;
    // At 192 kb/s a millisecond is 24 bytes. The buffer level is looked at just every so many
    // bytes and data comes in chunks, so the length may pass the mark by that much; 30 ms more
    // allow for one MP3 frame.
    constexpr double kCheckSlackMs = (SoundObject::kBufferCheckBytes + kChunk) / 24.0 + 30;
    const Atom context =
        keep(construct(definition("SoundLoaderContext", "vantor.media"), {number(kBufferMs)}));
    const Atom sound = newSound();
    call(sound, "load", {newRequest("tone.mp3"), context});
    player->pumpAsyncMessagesIfIdle(1000);
    client().onOpen();
    // Stops at the first chunk that ends the buffering, so the length read afterwards shows where
    // the mark lay. The offset is taken by reference, and the second call goes on where the first
    // stopped.
    const auto deliverWhileBuffering = [&](size_t& at) {
        while (core->toBoolean(get(sound, "isBuffering")) && at < mp3.size()) {
            deliver(mp3, at, std::min(at + kChunk, mp3.size()), kChunk);
            at += kChunk;
        }
    };
    size_t at = 0;
    deliverWhileBuffering(at);
    const double first = numberOf(get(sound, "length"));
    EXPECT_GE(first, kBufferMs);
    EXPECT_LT(first, kBufferMs + kCheckSlackMs);

    ASSERT_FALSE(isNullAtom(call(sound, "play")));
    // Starts the waiting play; the pumps below would otherwise mix silence and never run out of
    // data.
    player->updateSounds();
    // A buffer lasts about 23.2 ms. Dividing by 23 rounds little, and four more buffers make sure
    // the play passes the end of what arrived: 340 ms give 18 buffers, about 418 ms.
    pump(uint32_t(first / 23) + 4);
    EXPECT_TRUE(core->toBoolean(get(sound, "isBuffering"))) << "the play ran out of data";
    deliverWhileBuffering(at);
    const double second = numberOf(get(sound, "length"));
    // The second mark is set from what had arrived at the time the data ran out, not from the
    // beginning of the sound.
    EXPECT_GE(second, first + kBufferMs);
    EXPECT_LT(second, first + kBufferMs + kCheckSlackMs);
    EXPECT_FALSE(core->toBoolean(get(sound, "isBuffering")));
}

// While a 22.05 kHz MP3 loads, its length counts the frames that arrived in 44.1 kHz
// units: content of version 10 on reads milliseconds, older content twice as many.
TEST_F(SoundTest, TheLengthOfALoadingSoundFollowsTheContentVersion) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = encodedTone(22050);
    ASSERT_GT(mp3.size(), 4000u);
    const Atom sound = newSound();
    call(sound, "load", {newRequest("slow.mp3")});
    player->pumpAsyncMessagesIfIdle(1000);
    client().onOpen();
    // Everything is delivered but onComplete is not called, so the Sound still counts as loading,
    // the state in which the version matters.
    deliver(mp3, 0, mp3.size(), 4096);
    const double loaded = numberOf(get(sound, "length"));
    EXPECT_NEAR(loaded, 1000, 80);
    coreplayer::SecurityContext* root = player->getRootSecurityContext();
    ASSERT_NE(root, nullptr);
    const int32_t version = root->swfVersion;
    root->swfVersion = 9;
    EXPECT_NEAR(numberOf(get(sound, "length")), 2 * loaded, 1);
    // Restored before completion, so the last check compares two lengths read under the same
    // version.
    root->swfVersion = version;
    client().onComplete();
    EXPECT_NEAR(numberOf(get(sound, "length")), loaded, 1) << "complete, its frames are counted";
}

// Each load is refused before a stream is made for it, and a Sound whose load was closed cannot be
// closed again.
TEST_F(SoundTest, LoadsRefuseWhatTheyCannotStart) {
    const Atom loading = newSound();
    call(loading, "load", {newRequest("a.mp3")});
    const Atom closed = newSound();
    call(closed, "load", {newRequest("b.mp3")});
    // The close comes before any message is delivered, so the load is given up without having
    // opened its stream.
    call(closed, "close");
    struct Case {
        const char* name;
        std::function<Atom()> body;
        int errorId;
    };
    const Case cases[] = {
        {"a load while one is open", [&] { return call(loading, "load", {newRequest("c.mp3")}); },
         coreplayer::PlayerErrorId::CallsOutOfSequence},
        {"a second close", [&] { return call(closed, "close"); }, coreplayer::PlayerErrorId::StreamNotOpen},
        {"a request with a digest",
         [&] {
             const Atom request = newRequest("d.mp3");
             set(request, "digest", text("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
             return call(newSound(), "load", {request});
         },
         coreplayer::PlayerErrorId::DigestNotSupported},
        {"no stream for the URL",
         [&] {
             // Stays off for the rest of the test, so this case has to be the last one that loads.
             player->makesStreams = false;
             return call(newSound(), "load", {newRequest("e.mp3")});
         },
         coreplayer::PlayerErrorId::StreamNotOpen},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt(c.body);
        EXPECT_TRUE(outcome.threw) << c.name;
        EXPECT_EQ(outcome.error.errorId, c.errorId) << c.name;
    }
    // The two streams belong to the loads at the top.
    EXPECT_EQ(player->streams.size(), 2u) << "no refused load made a stream";
}

// However a load ends early, what arrived is the whole sound: a play of it ends rather
// than waiting for data that will not come, and only a failure is reported.
TEST_F(SoundTest, ALoadThatEndsEarlyKeepsWhatArrivedAndItsPlayEnds) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = encodedTone(44100);
    ASSERT_GT(mp3.size(), 20000u);
    struct Case {
        const char* name;
        bool opens;
        std::function<void(Atom sound)> end;
        std::vector<std::string> events;
        // Without a frame the play never started, so it ends untold.
        std::vector<std::string> told;
    };
    // The test reports no content length here, so bytesTotal stays 0. The tag at the start is told
    // before the progress of the chunk that held it.
    const Case cases[] = {
        {"the stream does not start", false, [](Atom) {}, {"ioError errorID=2032"}, {}},
        {"the transfer fails",
         true,
         [&](Atom) { client().onError(); },
         {"open", "id3", "progress bytesLoaded=8192 bytesTotal=0", "ioError errorID=2032"},
         {"a"}},
        {"the script closes it",
         true,
         [&](Atom sound) { call(sound, "close"); },
         {"open", "id3", "progress bytesLoaded=8192 bytesTotal=0"},
         {"a"}},
    };
    for (const Case& c : cases) {
        const Atom sound = newSound();
        describeLoadEvents(sound);
        call(sound, "load", {newRequest("cut.mp3")});
        DrivenStream& made = stream();
        // Set before the messages are delivered, since that is when the stream is opened. In the
        // first case the failure therefore comes during the delivery, and its end step has nothing
        // to do.
        made.opensOk = c.opens;
        const Atom channel = call(sound, "play");
        ASSERT_FALSE(isNullAtom(channel)) << c.name;
        call(channel, "addEventListener", {text("soundComplete"), listeners->listener("a")});
        player->pumpAsyncMessagesIfIdle(1000);
        if (c.opens) {
            client().onOpen();
            deliver(mp3, 0, 8192, 8192);
        }
        c.end(sound);
        // Read through the stream kept above: client() would follow the pointer that is null by
        // now.
        EXPECT_EQ(made.callback(), nullptr) << c.name << ": the loader let go of the stream";
        EXPECT_TRUE(made.cancelled()) << c.name;
        EXPECT_EQ(loadEvents(), c.events) << c.name;
        Listeners::calls().clear();
        EXPECT_FALSE(core->toBoolean(get(sound, "isBuffering"))) << c.name;
        // Starts the waiting play if a frame arrived. Without one there is nothing to start, and
        // the play is dropped.
        player->updateSounds();
        // 8192 bytes at 192 kb/s hold about 341 ms; 40 buffers are about 929 ms, so a play still
        // on the mixer afterwards would be waiting for more data.
        pump(40);
        // The mix has just marked the end; this second frame is the one that tells it.
        player->updateSounds();
        EXPECT_EQ(mix.channelCount(), 0u) << c.name;
        EXPECT_EQ(Listeners::calls(), c.told) << c.name;
        Listeners::calls().clear();
    }
}

}  // namespace
}  // namespace Quenvar
