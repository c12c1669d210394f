/*
 * Checks that sound bytes loaded as PCM or MP3 give the expected record and come back out of it as
 * 44100 Hz stereo floats. Helpers turn values into bytes and bytes back into numbers, and measure
 * how strong a tone is in the result. Loading PCM writes a 16-bit stereo record, while MP3 bytes
 * stay compressed in the record and may arrive in pieces. Extracting resumes from a position kept
 * in the sound unless a start is given. The PCM size limit is shared by the whole process, so the
 * test that lowers it resets it first.
 */
#include "media/sound/SoundData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/player/SoundFixtures.h"

namespace coreplayer {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Values as a byte array writes them: floats or shorts in the given order.
std::vector<uint8_t> pcmBytes(const std::vector<double>& values, PcmSampleFormat format,
                              SoundByteOrder order = SoundByteOrder::kBigEndian) {
    const int size = format == PcmSampleFormat::kFloat ? 4 : 2;
    std::vector<uint8_t> bytes;
    for (double v : values) {
        uint32_t word;
        if (format == PcmSampleFormat::kFloat) {
            const auto f = float(v);
            std::memcpy(&word, &f, 4);
        } else {
            // The value must lie within -32768 to 32767, since converting a double outside that
            // range to int16_t is undefined. A fraction is cut off, not rounded.
            word = uint16_t(int16_t(v));
        }
        for (int i = 0; i < size; ++i) {
            // Picks the byte to write next. The short 1234 is 0x04D2: big endian shifts by 8 then
            // 0 and writes 04 D2, little endian shifts by 0 then 8 and writes D2 04.
            const int shift = order == SoundByteOrder::kBigEndian ? 8 * (size - 1 - i) : 8 * i;
            bytes.push_back(uint8_t(word >> shift));
        }
    }
    return bytes;
}

// The source points into the vector, which must outlive it. The sample count is passed separately
// and not derived from the bytes, so a test can claim more samples than there are.
PcmSource sourceOf(const std::vector<uint8_t>& bytes, uint32_t samples, PcmSampleFormat format, bool stereo,
                   double rate, SoundByteOrder order = SoundByteOrder::kBigEndian) {
    return PcmSource{bytes.data(), bytes.size(), samples, format, stereo, rate, order};
}

// Reads one side of a 4-byte frame, 0 for left and 1 for right, in the machine's own byte order.
// Nothing checks the frame, so it must be below the record's sampleCount.
int16_t sampleAt(const SoundData& sound, uint32_t frame, int side) {
    int16_t value;
    std::memcpy(&value, sound.record.data + size_t(frame) * 4 + size_t(side) * 2, 2);
    return value;
}

std::vector<int16_t> side(const SoundData& sound, int which) {
    std::vector<int16_t> out(sound.record.sampleCount);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = sampleAt(sound, i, which);
    return out;
}

// Gives the amplitude of one frequency in 44100 Hz samples by correlating them with a cosine and a
// sine, so the phase of the tone does not matter. The range should hold whole periods, or other
// tones leak into the answer: 4410 to 17640 is 0.3 seconds, or 300 periods of 1000 Hz and 900 of
// 3000 Hz.
double level(const std::vector<int16_t>& samples, double hz, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        re += samples[i] * std::cos(2 * kPi * hz * double(i) / 44100);
        im += samples[i] * std::sin(2 * kPi * hz * double(i) / 44100);
    }
    // A sine of amplitude A over N samples correlates to A * N / 2, so doubling and dividing by N
    // gives A back.
    return 2 * std::hypot(re, im) / double(to - from);
}

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes,
                            SoundByteOrder order = SoundByteOrder::kBigEndian) {
    std::vector<float> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            // Visits the most significant byte first in either order, so the shift below builds
            // the same word: offsets 0, 1, 2, 3 for big endian and 3, 2, 1, 0 for little.
            const int at = order == SoundByteOrder::kBigEndian ? b : 3 - b;
            word = word << 8 | bytes[i * 4 + size_t(at)];
        }
        std::memcpy(&out[i], &word, 4);
    }
    return out;
}

// Turns the outcome of a load into a number the tests can compare. A result of 0 means only that
// nothing was thrown: a load that quietly takes no data answers 0 as well.
int32_t refusal(SoundData& sound, const PcmSource& source, int32_t version = 10) {
    try {
        sound.loadPcm(source, version);
    } catch (const SoundDataError& error) {
        return error.code;
    }
    return 0;
}

TEST(SoundDataPcm, RefusesBadArgumentsAndTooFewBytesWithTheirErrors) {
    // Exactly enough for 100000 stereo floats of 8 bytes a frame, so one more sample must be
    // refused. The vector below is one byte short of 1000 mono shorts.
    const std::vector<uint8_t> stereoFloats(800000);
    const std::vector<uint8_t> oneShortFewer(2 * 1000 - 1);
    struct Case {
        const char* what;
        PcmSource source;
        int32_t error;
    };
    // NaN compares false with both ends of a range, so a check that only looks for a rate too low
    // or too high would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"rate 1", sourceOf(stereoFloats, 10, PcmSampleFormat::kFloat, true, 1.0),
         SoundDataError::kBadLength},
        {"rate above 96000", sourceOf(stereoFloats, 10, PcmSampleFormat::kFloat, true, 96000.5),
         SoundDataError::kBadLength},
        {"rate NaN", sourceOf(stereoFloats, 10, PcmSampleFormat::kFloat, true, nan),
         SoundDataError::kBadLength},
        {"no samples", sourceOf(stereoFloats, 0, PcmSampleFormat::kFloat, true, 44100),
         SoundDataError::kBadLength},
        {"100000 stereo floats in 800000 bytes",
         sourceOf(stereoFloats, 100000, PcmSampleFormat::kFloat, true, 44100), 0},
        {"100001 stereo floats in 800000 bytes",
         sourceOf(stereoFloats, 100001, PcmSampleFormat::kFloat, true, 44100), SoundDataError::kBadLength},
        {"1000 mono shorts in 1999 bytes",
         sourceOf(oneShortFewer, 1000, PcmSampleFormat::kShort, false, 22050), SoundDataError::kBadLength},
    };
    for (const Case& c : cases) {
        SoundData sound;
        EXPECT_EQ(refusal(sound, c.source), c.error) << c.what;
        if (c.error) {
            EXPECT_EQ(sound.record.dataLength, 0u) << c.what << ": nothing was loaded";
        }
    }
    EXPECT_EQ(parsePcmSampleFormat("float"), PcmSampleFormat::kFloat);
    EXPECT_EQ(parsePcmSampleFormat("short"), PcmSampleFormat::kShort);
    // Names must match exactly, including case. The failure line is reached only when the parser
    // returns without throwing.
    for (const char* name : {"Float", "double", "", "shorts"}) {
        try {
            parsePcmSampleFormat(name);
            ADD_FAILURE() << name;
        } catch (const SoundDataError& error) {
            EXPECT_EQ(error.code, SoundDataError::kUnknownFormat) << name;
        }
    }
}

// The size limit is checked before the bytes: older content loads nothing, newer
// content is refused, and from then on the lower limit holds for every caller.
TEST(SoundDataPcm, AResultAtTheSizeLimitLoadsNothingForOldContentAndIsRefusedForNew) {
    // The limit outlives any one SoundData, so without this the version 20 loads below would
    // depend on what ran earlier in the process.
    SoundData::resetPcmLimit();
    const std::vector<uint8_t> few(16);
    SoundData sound;
    // The limit applies to the 16-bit stereo result at 4 bytes a frame: 134217728 frames make
    // 536870912 bytes, one above 0x1fffffff. Only 16 bytes are supplied, yet nothing is thrown.
    const PcmSource atOldLimit = sourceOf(few, 0x1fffffff / 4 + 1, PcmSampleFormat::kShort, false, 44100);
    EXPECT_EQ(sound.loadPcm(atOldLimit, 20), 0u);
    EXPECT_EQ(sound.record.dataLength, 0u);
    // 79380000 frames make exactly 317520000 bytes, so reaching the limit is already enough to be
    // refused.
    const PcmSource atNewLimit = sourceOf(few, 317520000 / 4, PcmSampleFormat::kShort, false, 44100);
    EXPECT_EQ(refusal(sound, atNewLimit, 20), SoundDataError::kBadLength)
        << "below the old limit: bytes checked";
    // The order of these three calls matters. This one lowers the limit, so the same version 20
    // load that just failed for lack of bytes now stops at the limit and returns without an error.
    EXPECT_EQ(refusal(sound, atNewLimit, 21), SoundDataError::kTooLarge);
    EXPECT_EQ(refusal(sound, atNewLimit, 20), 0) << "the lower limit now holds for older content too";
}

// At 44100 Hz samples are copied 31 frames late; floats scale by 32767; a mono value
// is used on both sides; the bytes are read in the order given.
TEST(SoundDataPcm, At44100HzSamplesAreCopied31FramesLate) {
    struct Case {
        PcmSampleFormat format;
        bool stereo;
        SoundByteOrder order;
        std::vector<double> values;
        std::vector<int16_t> expectLeft, expectRight;
    };
    const std::vector<Case> cases = {
        {PcmSampleFormat::kFloat,
         true,
         SoundByteOrder::kBigEndian,
         {1.0, -1.0, 0.5, 2.0},
         {32767, 16384},
         {-32767, 32767}},
        {PcmSampleFormat::kFloat,
         false,
         SoundByteOrder::kLittleEndian,
         {-1.0, 0.25},
         {-32767, 8192},
         {-32767, 8192}},
        {PcmSampleFormat::kShort,
         true,
         SoundByteOrder::kLittleEndian,
         {-32768, 32767, 7, -7},
         {-32768, 7},
         {32767, -7}},
        {PcmSampleFormat::kShort,
         false,
         SoundByteOrder::kBigEndian,
         {1234, -4321},
         {1234, -4321},
         {1234, -4321}},
    };
    for (const Case& c : cases) {
        const size_t perFrame = c.stereo ? 2 : 1;
        std::vector<double> values(31 * perFrame, 0.0);  // 31 frames of lead-in, then the values
        values.insert(values.end(), c.values.begin(), c.values.end());
        // The result is as long as the input, so the delay pushes the last 31 input frames off the
        // end. Each case has 31 + 2 + 31 = 64 frames, and its two value frames land on the last
        // two, 62 and 63.
        values.resize(values.size() + 31 * perFrame, 0.0);  // and 31 frames that are not heard
        const std::vector<uint8_t> bytes = pcmBytes(values, c.format, c.order);
        const auto frames = uint32_t(values.size() / perFrame);
        SoundData sound;
        // The return value counts input bytes, not output: 64 mono shorts return 128 while the
        // record holds 256 bytes.
        EXPECT_EQ(sound.loadPcm(sourceOf(bytes, frames, c.format, c.stereo, 44100.0, c.order), 10),
                  bytes.size());
        // Stops the test here on a wrong count, because sampleAt below would otherwise read
        // outside the record.
        ASSERT_EQ(sound.record.sampleCount, frames);
        EXPECT_EQ(sound.record.format, SoundData::kPcmRecordFormat);
        EXPECT_EQ(sound.record.dataLength, frames * 4);
        EXPECT_EQ(sound.record.complete, 1);
        for (uint32_t i = 0; i < 31; ++i) ASSERT_EQ(sampleAt(sound, i, 0), 0) << i;
        // In the float cases 0.5 * 32767 = 16383.5 rounds to 16384, 2.0 is clamped to 32767, and
        // -1.0 gives -32767 rather than -32768. Shorts pass through unchanged, so -32768 survives.
        for (size_t i = 0; i < c.expectLeft.size(); ++i) {
            EXPECT_EQ(sampleAt(sound, uint32_t(62 + i), 0), c.expectLeft[i]) << i;
            EXPECT_EQ(sampleAt(sound, uint32_t(62 + i), 1), c.expectRight[i]) << i;
        }
    }
}

TEST(PcmResamplingFilter, HasFourOrSixtyFourRowsSummingToOneAndNoneAt44100) {
    struct Case {
        double rate;
        int phases;
    };
    // Rates in a simple ratio to 44100, such as 22050 or 88200, need 4 phases and the others here
    // 64. 44100.3 counts as 44100 and gets no filter.
    for (const Case c : {Case{11025, 4}, Case{22050, 4}, Case{88200, 4}, Case{48000, 64}, Case{8000, 64},
                         Case{44100, 0}, Case{44100.3, 0}}) {
        const PcmResamplingFilter filter(c.rate);
        EXPECT_EQ(filter.filters(), c.phases != 0) << c.rate;
        EXPECT_EQ(filter.phases(), c.phases) << c.rate;
        // There is one row more than there are phases, hence the <=. With no filter the loop is
        // skipped and no row is asked for. A sum of 1 keeps a steady input at its level.
        for (int j = 0; c.phases && j <= c.phases; ++j) {
            double sum = 0;
            for (int k = 0; k < PcmResamplingFilter::kTaps; ++k) sum += filter.row(j)[k];
            EXPECT_NEAR(sum, 1.0, 1e-5) << c.rate << " row " << j;
        }
        if (c.phases) {
            // The extra last row is a copy of row 0, bit for bit.
            EXPECT_EQ(std::memcmp(filter.row(0), filter.row(c.phases), PcmResamplingFilter::kTaps * 4), 0);
            EXPECT_GT(filter.row(0)[15], filter.row(0)[0]) << "row 0 peaks at the centre tap";
            EXPECT_NE(std::memcmp(filter.row(0), filter.row(1), PcmResamplingFilter::kTaps * 4), 0);
        }
    }
    const PcmResamplingFilter at48k(48000);
    EXPECT_LT(at48k.row(0)[15], 1.0f) << "the cutoff is below 1 and spreads the centre";
    // Going up from 22050 Hz needs no lower cutoff, so at phase 0 an input sample passes through
    // unchanged. Going down from 48000 Hz does need one, as the check above shows.
    const PcmResamplingFilter at22k(22050);
    EXPECT_NEAR(at22k.row(0)[15], 1.0f, 1e-6) << "full cutoff: row 0 is the unit impulse";
}

// A tone converted from another rate keeps its frequency and level; input that ends
// before the output leaves silence.
TEST(SoundDataPcm, ResamplesATonePreservingItsFrequencyAndLevel) {
    for (const double rate : {11025.0, 22050.0, 32000.0, 48000.0, 88200.0, 96000.0}) {
        // Half a second of input at each rate, which gives about 22050 output frames.
        const auto samples = uint32_t(rate / 2);
        std::vector<double> values;
        for (uint32_t i = 0; i < samples; ++i) {
            values.push_back(0.5 * std::sin(2 * kPi * 1000 * i / rate));
            values.push_back(0.25 * std::sin(2 * kPi * 3000 * i / rate));
        }
        const std::vector<uint8_t> bytes = pcmBytes(values, PcmSampleFormat::kFloat);
        SoundData sound;
        sound.loadPcm(sourceOf(bytes, samples, PcmSampleFormat::kFloat, true, rate), 10);
        // The product is taken in 32 bits. The largest here, 48000 * 44100 = 2116800000, fits, but
        // more than 97391 samples would wrap.
        ASSERT_EQ(sound.record.sampleCount, uint32_t(std::lrint(samples * 44100 / rate))) << rate;
        const std::vector<int16_t> left = side(sound, 0), right = side(sound, 1);
        // The window keeps clear of the filter's start and the end of the data. The expected
        // levels are 0.5 and 0.25 of 32767.
        EXPECT_NEAR(level(left, 1000, 4410, 17640), 16383, 300) << rate;
        EXPECT_NEAR(level(right, 3000, 4410, 17640), 8191, 300) << rate;
        // The left tone must not show up on the right side.
        EXPECT_NEAR(level(right, 1000, 4410, 17640), 0, 60) << rate;
    }
}

TEST(SoundDataPcm, ReplacingTheDataRestartsExtractOnTheNewData) {
    const std::vector<uint8_t> first = pcmBytes(std::vector<double>(200, 1000), PcmSampleFormat::kShort);
    const std::vector<uint8_t> second = pcmBytes(std::vector<double>(200, -2000), PcmSampleFormat::kShort);
    SoundData sound;
    sound.loadPcm(sourceOf(first, 200, PcmSampleFormat::kShort, false, 44100), 10);
    std::vector<uint8_t> out;
    ExtractTarget target{out};
    // A start of -1 continues from extractPosition, which this call leaves at 100, so the reload
    // has something to reset.
    EXPECT_EQ(sound.extract(target, 100, -1), 100u);
    sound.loadPcm(sourceOf(second, 200, PcmSampleFormat::kShort, false, 44100), 10);
    EXPECT_EQ(sound.extractPosition, 0);
    out.clear();
    // The target keeps its own write position, so clearing the vector alone would not make the
    // next output start at byte 0.
    target.position = 0;
    ASSERT_EQ(sound.extract(target, 200, -1), 200u) << "all of the new sound, from its start";
    const std::vector<float> floats = floatsOf(out);
    ASSERT_EQ(floats.size(), 400u);
    // The new sound begins with the 31 silent frames of the copy delay. Its first value is
    // therefore at float 62, two floats a frame, and the last right-hand sample is at float 399.
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[2 * 31], -2000 / 32768.0f);
    EXPECT_EQ(floats[2 * 199 + 1], -2000 / 32768.0f);
}

// A 22050 Hz 16-bit mono record of the values 0, 1, 2, ...
struct RampSound {
    // Writes the low byte first and adds the high byte only for 16-bit formats. An 8-bit ramp
    // wraps after 255.
    explicit RampSound(uint32_t frames,
                       uint32_t format = soundFormat(kSoundPcmLittleEndian, 2, true, false)) {
        for (uint32_t i = 0; i < frames; ++i) {
            bytes.push_back(uint8_t(i));
            if (soundIs16Bit(format)) bytes.push_back(uint8_t(i >> 8));
        }
        sound.record = soundfixtures::recordOf(format, bytes, frames);
    }
    // Declared before the sound, so it is destroyed after it and outlives the record made from it.
    std::vector<uint8_t> bytes;
    SoundData sound;
};

TEST(SoundDataExtract, WritesEachFrameAt44100HzAndContinuesOrSeeks) {
    RampSound ramp(1200);
    std::vector<uint8_t> out;
    ExtractTarget target{out};
    EXPECT_EQ(ramp.sound.extract(target, 1000, -1), 1000u);
    ASSERT_EQ(out.size(), 1000u * 8);
    std::vector<float> floats = floatsOf(out);
    for (uint32_t pair = 0; pair < 1000; ++pair) {
        // Each 22050 Hz frame is written twice, so output frames 0 and 1 hold value 0, and frames
        // 998 and 999 hold 499.
        ASSERT_EQ(floats[2 * pair], float(pair / 2) / 32768.0f) << pair;
        ASSERT_EQ(floats[2 * pair + 1], floats[2 * pair]) << "mono on both sides";
    }
    // The position counts the sound's own frames, not output frames: 1000 written are 500 read.
    EXPECT_EQ(ramp.sound.extractPosition, 500);
    EXPECT_EQ(ramp.sound.extract(target, 1000, -1), 1000u) << "continues at frame 500";
    // The target was not rewound, so the second call's output follows the first and starts at
    // float 2000.
    EXPECT_EQ(floatsOf(out)[2000], 500 / 32768.0f);
    EXPECT_EQ(ramp.sound.extract(target, 1000, -1), 400u) << "the data ends after 200 more frames";
    EXPECT_EQ(ramp.sound.extract(target, 1000, -1), 0u);

    out.clear();
    target.position = 0;
    target.order = SoundByteOrder::kLittleEndian;
    EXPECT_EQ(ramp.sound.extract(target, 10, 300), 10u) << "an explicit start seeks (own frames)";
    floats = floatsOf(out, SoundByteOrder::kLittleEndian);
    EXPECT_EQ(floats[0], 300 / 32768.0f);
    // Float 18 is the left side of output frame 9, and 300 + 9 / 2 = 304.
    EXPECT_EQ(floats[18], 304 / 32768.0f);
    // Ten frames remain from 1190, each written twice. The requested length is far beyond 32 bits.
    EXPECT_EQ(ramp.sound.extract(target, 1e12, 1190), 20u) << "the length is capped, the end still ends it";
}

TEST(SoundDataExtract, ConvertsEightBitStereoAroundTheMiddle) {
    // Built empty just to get a record with this format; the bytes and the record are then
    // replaced together so that they agree.
    RampSound ramp(0, soundFormat(kSoundPcmLittleEndian, 3, false, true));
    ramp.bytes = {0, 255, 128, 129};
    ramp.sound.record = soundfixtures::recordOf(ramp.sound.record.format, ramp.bytes, 2);
    std::vector<uint8_t> out;
    ExtractTarget target{out};
    EXPECT_EQ(ramp.sound.extract(target, 5, 0), 2u);
    // Eight-bit samples are unsigned with 128 as silence: (255 - 128) * 256 = 32512, and 0 gives
    // -32768, which is -1.0.
    EXPECT_EQ(floatsOf(out), (std::vector<float>{-1.0f, 32512 / 32768.0f, 0.0f, 256 / 32768.0f}));
}

TEST(SoundDataExtract, AnswersNothingForNoDataAnUnsupportedCodecOrNoLength) {
    std::vector<uint8_t> out;
    ExtractTarget target{out};
    SoundData empty;
    EXPECT_EQ(empty.extract(target, 100, 0), 0u);
    RampSound aac(100, soundFormat(kSoundAac, 3, true, false));
    EXPECT_EQ(aac.sound.extract(target, 100, 0), 0u) << "no decoder";
    RampSound reserved(100, soundFormat(9, 3, true, false));
    EXPECT_EQ(reserved.sound.extract(target, 100, 0), 0u) << "unsupported";
    RampSound ramp(100);
    // A length below one whole frame counts as none, and so does NaN. The same ramp would give
    // frames for a length of 1 or more.
    for (double length : {0.0, -5.0, 0.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(ramp.sound.extract(target, length, 0), 0u) << length;
    EXPECT_TRUE(out.empty());
}

// One second of a 1 kHz stereo tone at 44.1 kHz as lame encodes it.
std::vector<uint8_t> toneMp3() {
    const std::string base = soundfixtures::path("sounddata-tone");
    // Callers must check for both tools first, as a missing one would fail here instead of
    // skipping. EXPECT is used because ASSERT cannot stand in a function that returns a value. The
    // -6 dB gain halves full scale, hence the level near 16384 expected later.
    EXPECT_TRUE(soundfixtures::run("sox -D -n -r 44100 -c 2 -b 16 " + base +
                                   ".wav synth 1 sine 1000 gain -6 && lame -t --quiet -b 128 " + base +
                                   ".wav " + base + ".mp3"));
    return soundfixtures::readBytes(base + ".mp3");
}

// A version 2 tag header of `body` bytes (synchsafe size) and its body.
std::vector<uint8_t> id3v2Tag(uint8_t major, uint32_t body) {
    // Each size byte carries 7 bits, so 5000 is written 0, 0, 39, 8 because 39 * 128 + 8 = 5000.
    // The size leaves out the 10 header bytes, so audio after this tag starts at 5010.
    std::vector<uint8_t> tag = {'I',
                                'D',
                                '3',
                                major,
                                0,
                                0,
                                uint8_t(body >> 21 & 0x7f),
                                uint8_t(body >> 14 & 0x7f),
                                uint8_t(body >> 7 & 0x7f),
                                uint8_t(body & 0x7f)};
    tag.resize(tag.size() + body, 0xFF);  // frame-sync bytes that must not be taken as audio
    return tag;
}

TEST(SoundDataCompressed, LoadsMp3PassingOverAnId3TagAndExtractsTheTone) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = toneMp3();
    ASSERT_GT(mp3.size(), 10000u);
    for (const uint8_t major : {2, 3, 4}) {
        std::vector<uint8_t> bytes = id3v2Tag(major, 5000);
        bytes.insert(bytes.end(), mp3.begin(), mp3.end());
        SoundData sound;
        // The return value is not a success flag: a version 2.2 tag is passed over like the others
        // and the audio loads, yet the answer is false.
        EXPECT_EQ(sound.loadCompressed(bytes.data(), bytes.size()), major > 2);
        EXPECT_EQ(sound.record.format, SoundData::kMp3RecordFormat);
        EXPECT_EQ(sound.audioOffset, 5010u);
        EXPECT_EQ(sound.record.dataLength, mp3.size());
        EXPECT_EQ(sound.mp3Rate, 44100u);
        // An encoder pads to whole frames of 1152 samples, so the count may differ from one second
        // by a frame or two.
        EXPECT_NEAR(double(sound.record.sampleCount), 44100, 1152 * 2);
        EXPECT_EQ(sound.record.complete, 1);

        std::vector<uint8_t> out;
        ExtractTarget target{out};
        EXPECT_EQ(sound.extract(target, 44100, 0), 44100u);
        const std::vector<float> floats = floatsOf(out);
        std::vector<int16_t> left;
        // Takes the left side of each pair and undoes the division by 32768, so that level
        // measures in 16-bit units.
        for (size_t i = 0; i < floats.size(); i += 2) left.push_back(int16_t(std::lrint(floats[i] * 32768)));
        EXPECT_NEAR(level(left, 1000, 4410, 30870), 16384, 800) << int(major);
    }
}

// Truncated or odd bytes decode what is there and stop; nothing reads past them.
TEST(SoundDataCompressed, TruncatedOrOddBytesDecodeWhatIsThere) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = toneMp3();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t format;
    };
    const std::vector<Case> cases = {
        {"cut inside a frame", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3001),
         SoundData::kMp3RecordFormat},
        {"one header, too few bytes to look for a tag", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 4),
         0},
        {"one header and a little", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 20),
         SoundData::kMp3RecordFormat},
        {"a tag that never ends", id3v2Tag(3, 100000), 0},
        {"noise", std::vector<uint8_t>(7, 0x55), 0},
    };
    for (const Case& c : cases) {
        // Copied to a block of their own size, so a read past them is caught under the
        // address sanitizer.
        std::vector<uint8_t> bytes = c.bytes;
        bytes.shrink_to_fit();
        SoundData sound;
        sound.loadCompressed(bytes.data(), bytes.size());
        EXPECT_EQ(sound.record.format, c.format) << c.what;
        // Whatever was recognised, the audio range must stay within the bytes given.
        EXPECT_LE(sound.audioOffset + sound.record.dataLength, bytes.size()) << c.what;
        std::vector<uint8_t> out;
        ExtractTarget target{out};
        const uint32_t frames = sound.extract(target, 44100, 0);
        // Dividing by 400, a little under the real frame size, and adding one frame gives a loose
        // upper bound: 3001 bytes allow 8 * 1152 = 9216 frames.
        EXPECT_LE(frames, (bytes.size() / 400 + 1) * 1152) << c.what << ": 417-byte frames of 1152";
        EXPECT_EQ(out.size(), size_t(frames) * 8) << c.what;
    }
    SoundData sound;
    try {
        sound.loadCompressed(mp3.data(), 0);
        ADD_FAILURE() << "a zero length loads";
    } catch (const SoundDataError& error) {
        EXPECT_EQ(error.code, SoundDataError::kBadLength);
    }
}

// The tag may arrive in pieces; audio starts after it once it is all there, and bytes
// appended to a loaded sound add to it.
TEST(SoundDataCompressed, AppendsWaitForTheWholeTagAndAddToTheData) {
    SKIP_WITHOUT_TOOL("sox");
    SKIP_WITHOUT_TOOL("lame");
    const std::vector<uint8_t> mp3 = toneMp3();
    std::vector<uint8_t> bytes = id3v2Tag(4, 300);
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    SoundData sound;
    // The pieces follow each other without gaps. The tag takes 310 bytes, so the first 212 leave
    // the record without a format, and the third piece completes it with 2212 - 310 = 1902 bytes
    // of audio.
    EXPECT_FALSE(sound.appendCompressed(bytes.data(), 12)) << "too little to tell";
    EXPECT_FALSE(sound.appendCompressed(bytes.data() + 12, 200)) << "the tag is not all there";
    EXPECT_EQ(sound.audioOffset, 0u);
    EXPECT_EQ(sound.record.format, 0u);
    EXPECT_TRUE(sound.appendCompressed(bytes.data() + 212, 2000));
    EXPECT_EQ(sound.audioOffset, 310u);
    EXPECT_EQ(sound.record.format, SoundData::kMp3RecordFormat);
    EXPECT_EQ(sound.record.dataLength, 2212u - 310u);
    // True came only from the call that completed the tag; later audio answers false although it
    // is added.
    EXPECT_FALSE(sound.appendCompressed(bytes.data() + 2212, bytes.size() - 2212));
    EXPECT_FALSE(sound.completeCompressed());
    const uint32_t once = sound.record.sampleCount;
    EXPECT_NEAR(double(once), 44100, 1152 * 2);
    // A version 1 tag is a 128-byte block that starts with TAG.
    std::vector<uint8_t> trailer(128, 0);
    std::memcpy(trailer.data(), "TAG", 3);
    // Loading MP3 bytes into a loaded sound adds to it, unlike loadPcm, which replaces the data. A
    // test that wants a clean start needs a new SoundData.
    EXPECT_FALSE(sound.loadCompressed(mp3.data(), mp3.size()));
    EXPECT_NEAR(double(sound.record.sampleCount), 2.0 * once, 1152 * 2) << "appended, not replaced";
    EXPECT_TRUE(sound.loadCompressed(trailer.data(), trailer.size())) << "a version 1 block ends the data";
}

}  // namespace
}  // namespace coreplayer
