/*
 * Checks the in-place sample routines with tables of small inputs and hand-computed results:
 * format conversion, volume envelopes, and the percentage transforms with their composition. Cases
 * hold samples as plain ints; bufferOf packs them into bytes of the case's format, the routine
 * under test rewrites that buffer, and samplesOf unpacks it for comparison. Many inputs are picked
 * so that rounding direction, clipping at the 16-bit limits or the 8-bit midpoint of 128 would
 * show a wrong result. Each loop streams the case name or index into its failure message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "media/sound/SoundSamples.h"

namespace coreplayer {
namespace {

// The rate index starts at bit 2 and each step doubles the rate: 1 is 11025 Hz, 2 is 22050 and 3
// is 44100. A format without the 16-bit flag is 8-bit, and one without the stereo flag is mono.
constexpr uint32_t kMono8At11k = 1u << 2;                       // rate index 1
constexpr uint32_t kMono16At44k = kSoundFormat16Bit | 3u << 2;  // rate index 3
constexpr uint32_t kMono16At22k = kSoundFormat16Bit | 2u << 2;
constexpr uint32_t kStereo16At44k = kSoundFormatStereo | kSoundFormat16Bit | 3u << 2;
constexpr uint32_t kStereo16At22k = kSoundFormatStereo | kSoundFormat16Bit | 2u << 2;
constexpr uint32_t kMono8At44k = 3u << 2;

// Samples of either depth, held as ints; the buffer has room for 16-bit stereo at four
// times the frames.
std::vector<uint8_t> bufferOf(uint32_t format, const std::vector<int>& samples) {
    // The conversions grow the data in place, so the buffer must already hold the largest result.
    // One 8-bit mono sample can become 4 frames of 2 sides of 2 bytes, 16 bytes, and 32 are
    // reserved for each. The extra 8 keep the vector non-empty for an empty input.
    std::vector<uint8_t> bytes(samples.size() * 2 * 2 * 4 * 2 + 8);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (soundIs16Bit(format)) {
            const int16_t s = int16_t(samples[i]);
            // Going through memcpy stores the sample in the machine's own byte order without
            // casting the byte pointer to int16_t.
            std::memcpy(&bytes[2 * i], &s, 2);
        } else {
            // 8-bit samples are unsigned with silence at 128, so cases give them as 0 to 255.
            bytes[i] = uint8_t(samples[i]);
        }
    }
    return bytes;
}

// The count is in samples, not frames: a stereo frame takes two, left then right.
std::vector<int> samplesOf(uint32_t format, const std::vector<uint8_t>& bytes, size_t count) {
    std::vector<int> samples(count);
    for (size_t i = 0; i < count; ++i) {
        if (soundIs16Bit(format)) {
            int16_t s;
            std::memcpy(&s, &bytes[2 * i], 2);
            samples[i] = s;
        } else {
            samples[i] = bytes[i];
        }
    }
    return samples;
}

struct ConversionCase {
    const char* name;
    uint32_t from, to;
    // Needed when the rate doubles, because the first midpoint lies between this frame and the
    // first input frame. With -3 before -4, the midpoint -3.5 truncates to -3.
    std::vector<int> previous;  // the frame before the buffer, in the source layout
    std::vector<int> input;
    std::vector<int> expected;
};

TEST(SoundSamples, ConversionsFollowTheirRulesForRateDepthAndChannels) {
    const ConversionCase cases[] = {
        // Two doublings with midpoints (the first from the previous frame, 100), then
        // s x 256 - 32768, then both sides.
        {"11025 8-bit mono to 44100 16-bit stereo",
         kMono8At11k,
         kStereo16At44k,
         {100},
         {120, 140},
         {-5888, -5888, -4608, -4608, -3328, -3328, -2048, -2048, -768, -768, 512, 512, 1792, 1792, 3072,
          3072}},
        {"doubling 16-bit rounds midpoints toward zero",
         kMono16At22k,
         kMono16At44k,
         {-3},
         {-4, 5},
         {-3, -4, 0, 5}},
        {"doubling stereo interpolates each side",
         kStereo16At22k,
         kStereo16At44k,
         {10, -10},
         {20, -20},
         {15, -15, 20, -20}},
        {"halving mono keeps every second frame",
         kMono16At44k,
         kMono16At22k,
         {},
         {1, 2, 3, 4, 5, 6},
         {1, 3, 5}},
        {"halving stereo averages pairs toward zero",
         kStereo16At44k,
         kStereo16At22k,
         {},
         {10, -10, 21, -21, 30, 30, -3, -4},
         {15, -15, 13, 13}},
        {"8 to 16 bit at the rails", kMono8At44k, kMono16At44k, {}, {0, 128, 255}, {-32768, 0, 32512}},
        {"mono to stereo copies", kMono16At44k, kStereo16At44k, {}, {7, -32768}, {7, 7, -32768, -32768}},
        {"stereo to mono averages toward zero",
         kStereo16At44k,
         kMono16At44k,
         {},
         {3, -6, 32767, 32767},
         {-1, 32767}},
        {"same layout is untouched", kStereo16At44k | 0x20, kStereo16At44k, {}, {1, -2}, {1, -2}},
    };
    for (const ConversionCase& c : cases) {
        std::vector<uint8_t> bytes = bufferOf(c.from, c.input);
        const std::vector<uint8_t> previous = bufferOf(c.from, c.previous);
        // Inputs list interleaved samples, so six stereo values are three frames.
        const uint32_t frames = uint32_t(c.input.size() / soundChannelCount(c.from));
        // Cases that don't double the rate have no previous frame and pass null.
        const uint32_t converted = convertSoundFormat(bytes.data(), frames, c.from, c.to,
                                                      c.previous.empty() ? nullptr : previous.data());
        // The count returned by the conversion must agree with the one predicted without touching
        // any data.
        EXPECT_EQ(converted, convertedFrameCount(frames, c.from, c.to)) << c.name;
        EXPECT_EQ(samplesOf(c.to, bytes, c.expected.size()), c.expected) << c.name;
    }
}

struct EnvelopeCase {
    const char* name;
    uint32_t format;
    std::vector<SoundEnvelopePoint> points;
    // Envelope positions don't depend on the buffer's rate: one frame at 22050 Hz advances the
    // position by 2.
    uint32_t position;  // 44.1 kHz units
    std::vector<int> input;
    std::vector<int> expected;
};

TEST(SoundSamples, EnvelopesScaleByTheLevelAtEachPosition) {
    // Level 32768 leaves a sample unchanged, so 16384 halves it and 65535 nearly doubles it: 100
    // becomes 199 after truncation.
    const uint16_t unity = uint16_t(kSoundUnityLevel);
    const EnvelopeCase cases[] = {
        {"one point is a constant level",
         kMono16At44k,
         {{0, 16384, 16384}},
         0,
         {1000, -1000, 3},
         {500, -500, 1}},
        {"before the first point its level holds",
         kMono16At44k,
         {{100, 16384, 16384}},
         0,
         {1000, 1000},
         {500, 500}},
        {"a ramp between points, then the last level",
         kMono16At44k,
         {{0, 0, 0}, {4, unity, unity}},
         0,
         {1000, 1000, 1000, 1000, 1000, 1000},
         {0, 250, 500, 750, 1000, 1000}},
        {"a ramp entered in its middle",
         kMono16At44k,
         {{0, 0, 0}, {4, unity, unity}},
         2,
         {1000, 1000},
         {500, 750}},
        {"positions shift to the buffer's rate",
         kMono16At22k,
         {{0, 0, 0}, {8, unity, unity}},
         0,
         {1000, 1000, 1000, 1000},
         {0, 250, 500, 750}},
        {"mono averages the two sides", kMono16At44k, {{0, unity, 0}}, 0, {1000}, {500}},
        {"stereo scales each side",
         kStereo16At44k,
         {{0, unity, 0}},
         0,
         {1000, 1000, -7, -7},
         {1000, 0, -7, 0}},
        {"unity leaves the samples alone",
         kMono16At44k,
         {{0, unity, unity}},
         0,
         {-32768, 32767},
         {-32768, 32767}},
        {"level 0 writes silence, 8-bit at 128", kMono8At44k, {{0, 0, 0}}, 0, {0, 255}, {128, 128}},
        {"8-bit scales around 128", kMono8At44k, {{0, 16384, 16384}}, 0, {228, 28}, {178, 78}},
        {"levels above unity clip at the rails",
         kMono16At44k,
         {{0, 65535, 65535}},
         0,
         {30000, -30000, 100},
         {32767, -32768, 199}},
    };
    for (const EnvelopeCase& c : cases) {
        SoundEnvelope envelope;
        envelope.pointCount = uint32_t(c.points.size());
        // std::copy writes over existing elements and adds none, so a case may not have more
        // points than the envelope has room for.
        std::copy(c.points.begin(), c.points.end(), envelope.points.begin());
        std::vector<uint8_t> bytes = bufferOf(c.format, c.input);
        const uint32_t frames = uint32_t(c.input.size() / soundChannelCount(c.format));
        // The length is passed in 44.1 kHz units too. Four frames at 22050 Hz give 8, which spans
        // the ramp from 0 to 8 with levels of 0, 1/4, 1/2 and 3/4.
        applyEnvelope(c.format, bytes.data(), frames << soundRateShift(c.format), c.position, envelope);
        EXPECT_EQ(samplesOf(c.format, bytes, c.input.size()), c.expected) << c.name;
    }
}

TEST(SoundSamples, AResumedStreamFadesInOverABufferOrAQuarterSecondAtMost) {
    const SoundEnvelope shortFade = fadeInEnvelope(1024);
    ASSERT_EQ(shortFade.pointCount, 2u);
    EXPECT_EQ(shortFade.points[0].position, 0u);
    EXPECT_EQ(shortFade.points[0].leftLevel, 0u);
    EXPECT_EQ(shortFade.points[1].position, 1024u);
    EXPECT_EQ(shortFade.points[1].rightLevel, kSoundUnityLevel);
    // A quarter of a second is 11025 units, so a longer buffer reaches full level there rather
    // than at its end.
    EXPECT_EQ(fadeInEnvelope(44100).points[1].position, 11025u);

    std::vector<uint8_t> bytes = bufferOf(kMono16At44k, std::vector<int>(1024, 20000));
    applyEnvelope(kMono16At44k, bytes.data(), 1024, 0, shortFade);
    const std::vector<int> faded = samplesOf(kMono16At44k, bytes, 1024);
    EXPECT_EQ(faded[0], 0);
    // Halfway up the ramp the level is 512/1024 of unity, and 20000 becomes 10000.
    EXPECT_EQ(faded[512], 10000);
    // A constant input must never step down during the fade, whatever the rounding at each
    // position.
    for (size_t i = 1; i < faded.size(); ++i) ASSERT_GE(faded[i], faded[i - 1]) << i;
}

TEST(SoundSamples, TransformsComposeAsTheyApply) {
    const SoundXform identity;
    // The fields are percentages: volume, left into left, right into left, left into right, right
    // into right. This one turns 1000, -1000 into 600 - 400 = 200 and 200 - 800 = -600.
    const SoundXform mix{100, 60, 40, 20, 80};
    const SoundXform swap{100, 0, 100, 100, 0};
    struct Case {
        const char* name;
        // Here a is applied first and b second; the order matters. Swapping after the mix
        // exchanges its two output rows, so 60, 40, 20, 80 becomes 20, 80, 60, 40.
        SoundXform a, b, expected;
    } cases[] = {
        {"identity first", identity, mix, mix},
        {"identity after", mix, identity, mix},
        {"swap after mix", mix, swap, {100, 20, 80, 60, 40}},
        {"swap twice", swap, swap, identity},
        {"volumes multiply", {50, 100, 0, 0, 100}, {50, 100, 0, 0, 100}, {25, 100, 0, 0, 100}},
        {"division truncates toward zero", {3, 100, 0, 0, 100}, {-50, 100, 0, 0, 100}, {-1, 100, 0, 0, 100}},
        {"products saturate",
         {INT_MAX, INT_MAX, 0, 0, 100},
         {200, INT_MAX, 0, 0, 100},
         {INT_MAX, INT_MAX, 0, 0, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(composeSoundXform(c.a, c.b), c.expected) << c.name;

    // Applying the composition is applying one and then the other.
    std::vector<uint8_t> once = bufferOf(kStereo16At44k, {1000, -1000, 300, 700});
    // The copy must be taken before either buffer is transformed, since the transform overwrites
    // its input.
    std::vector<uint8_t> twice = once;
    applySoundXform(kStereo16At44k, once.data(), 2, composeSoundXform(mix, swap));
    applySoundXform(kStereo16At44k, twice.data(), 2, mix);
    // Both ways give -600, 200 and 620, 460. The samples are multiples of 100, so no division
    // leaves a remainder and truncating twice can't differ from truncating once.
    applySoundXform(kStereo16At44k, twice.data(), 2, swap);
    EXPECT_EQ(samplesOf(kStereo16At44k, once, 4), samplesOf(kStereo16At44k, twice, 4));
}

TEST(SoundSamples, TransformsApplyToSixteenBitDataAndSaturateAtTheRails) {
    struct Case {
        const char* name;
        uint32_t format;
        // Empty braces give the default transform, the identity. For mono only the volume counts,
        // so 1234 survives a transform whose own-side terms are 0.
        SoundXform xform;
        std::vector<int> input, expected;
    } cases[] = {
        {"identity is bit for bit", kStereo16At44k, {}, {-32768, 32767, 1, -1}, {-32768, 32767, 1, -1}},
        {"mono takes the volume, truncating", kMono16At44k, {50, 100, 0, 0, 100}, {1001, -1001}, {500, -500}},
        {"mono ignores the cross terms", kMono16At44k, {100, 0, 100, 100, 0}, {1234}, {1234}},
        {"stereo mixes the sides", kStereo16At44k, {100, 60, 40, 20, 80}, {1000, -1000}, {200, -600}},
        {"stereo volume scales the mix", kStereo16At44k, {50, 60, 40, 20, 80}, {1000, -1000}, {100, -300}},
        {"mono saturates both ways", kMono16At44k, {200, 100, 0, 0, 100}, {30000, -30000}, {32767, -32768}},
        {"stereo saturates both ways",
         kStereo16At44k,
         {100, 100, 100, 0, 100},
         {30000, 30000, -30000, -30000},
         {32767, 30000, -32768, -30000}},
        {"huge percentages clip rather than wrap",
         kStereo16At44k,
         {INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MAX},
         {2, 1, -2, -1},
         {32767, -32768, -32768, 32767}},
        {"8-bit data is left alone", kMono8At44k, {50, 100, 0, 0, 100}, {200}, {200}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = bufferOf(c.format, c.input);
        // Unlike applyEnvelope, this takes the plain frame count, with no shift for the rate.
        applySoundXform(c.format, bytes.data(), uint32_t(c.input.size() / soundChannelCount(c.format)),
                        c.xform);
        EXPECT_EQ(samplesOf(c.format, bytes, c.input.size()), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace coreplayer
