/*
 * Runs generated samples through the time stretcher and its block modifier and checks that speed
 * changes the length of the sound but not its pitch. TimeStretcher takes input in pieces of any
 * size, stages what does not fill an input block, and passes whole blocks to the modifier, which
 * can carry surplus output into the next block. Staged input and carried output therefore last
 * between calls, and the last call has to flush. The tests configure a rate and speed first, then
 * process, and judge pitch by the level of one frequency in the output.
 */
#include "media/sound/TimeScaleModifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "media/sound/TimeStretcher.h"

using namespace coreplayer;

namespace {

// The default amplitude stays well inside 16 bits. A larger one has to stay within 32767, because
// the rounded value is narrowed without clamping.
std::vector<int16_t> tone(double frequency, int rate, int samples, double amplitude = 10000) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] =
            int16_t(std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    return out;
}

// The amplitude of one frequency in samples [from, to), as a share of `amplitude`: one
// bin of a Hann-windowed transform over each stretch of 4096 samples (93 ms at 44.1 kHz,
// a few joints each). Joints keep the pitch, not the phase of the
// whole tone, so one transform over the whole output would not see it.
std::vector<double> toneLevels(const std::vector<int16_t>& samples, int from, int to, double frequency,
                               int rate, double amplitude = 10000) {
    constexpr int kStretch = 4096;
    std::vector<double> levels;
    // A remainder shorter than 4096 samples is left out, and a range shorter than that gives an
    // empty list. Callers check the list's size before they take its minimum.
    for (int start = from; start + kStretch <= to; start += kStretch) {
        std::complex<double> sum;
        double weights = 0;
        for (int i = 0; i < kStretch; ++i) {
            // The Hann window fades both ends of the stretch, so a tone that does not fit it a
            // whole number of times leaks little into distant frequencies.
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kStretch);
            sum += w * double(samples[size_t(start + i)]) *
                   std::polar(1.0, -2 * std::numbers::pi * frequency * i / rate);
            weights += w;
        }
        // A real tone splits evenly between its positive and negative frequency, hence the factor
        // 2. Dividing by the window's sum undoes the fading, so an intact tone reads close to 1.0.
        levels.push_back(2 * std::abs(sum) / weights / amplitude);
    }
    return levels;
}

// The whole input through one stretcher, flushed at the end.
std::vector<int16_t> stretch(TimeStretcher& stretcher, const std::vector<int16_t>& input) {
    int needed = 0;
    int lag = -1;
    // With no output buffer the call fails but leaves the needed size in `needed` and consumes
    // nothing, so the same input can be given again below. The lag of -1 asks for no particular
    // lag.
    EXPECT_FALSE(stretcher.process(input.data(), int(input.size()), nullptr, needed, true, lag));
    std::vector<int16_t> out(static_cast<size_t>(needed));
    int count = needed;
    EXPECT_TRUE(stretcher.process(input.data(), int(input.size()), out.data(), count, true, lag));
    EXPECT_EQ(count, needed);
    return out;
}

TEST(TimeScaleModifier, BlocksLastAboutThirtyThreeMilliseconds) {
    struct Case {
        int rate;
        int block;
    };
    // The lengths do not follow one ratio: 8000 and 10000 share 270 samples, which last 33.75 ms
    // and 27 ms. The last three rates come out at about 32.6 ms.
    for (auto [rate, block] : {Case{8000, 270},
                               {10000, 270},
                               {11000, 360},
                               {11025, 360},
                               {12000, 370},
                               {16000, 510},
                               {22000, 730},
                               {22050, 730},
                               {44000, 1200},
                               {44100, 1480},
                               {5512, 179},
                               {32000, 1044},
                               {48000, 1567}}) {
        TimeScaleModifier modifier;
        EXPECT_EQ(modifier.setRate(rate), block) << rate;
        EXPECT_EQ(modifier.sampleRate(), rate);
    }
}

TEST(TimeStretcher, SpeedsWithinTheBlockLimitsAreTakenOthersChangeNothing) {
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(44100, 1.25));
    EXPECT_EQ(stretcher.blockLength(), 1480);
    // The output block stays 1480 samples and the speed sets how much input fills it: 1480 × 1.25
    // = 1850.
    EXPECT_EQ(stretcher.inputBlockLength(), 1850);
    struct Case {
        double speed;
        bool taken;
    };
    for (auto [speed, taken] : {Case{2.0, true},
                                {0.5, true},
                                {2.03, false},
                                {0.49, false},
                                {0.0, false},
                                {-1.0, false},
                                {NAN, false},
                                {INFINITY, false}}) {
        // Each round goes back to speed 1.25, so a refused speed shows as an input block still at
        // 1850.
        ASSERT_TRUE(stretcher.configure(44100, 1.25));
        EXPECT_EQ(stretcher.setSpeed(speed), taken) << speed;
        // The cast runs just for speeds that are taken; converting NaN or infinity to int would be
        // undefined. Speed 0.5 gives 740 and speed 2.0 gives 2960.
        EXPECT_EQ(stretcher.inputBlockLength(), taken ? int(std::trunc(speed * 1480)) : 1850) << speed;
    }
    // Blocks longer than 1500 samples would let three repeats leave the accumulator.
    EXPECT_FALSE(stretcher.configure(48000, 1.0));
    // The refused rate leaves the earlier configuration in place.
    EXPECT_EQ(stretcher.sampleRate(), 44100);
}

TEST(TimeStretcher, AToneKeepsItsPitchAndItsLengthScalesWithTheSpeed) {
    constexpr int kRate = 44100;
    constexpr double kFrequency = 440;
    const std::vector<int16_t> input = tone(kFrequency, kRate, kRate);
    for (double speed : {0.5, 0.6, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0}) {
        TimeStretcher stretcher;
        ASSERT_TRUE(stretcher.configure(kRate, speed));
        const std::vector<int16_t> out = stretch(stretcher, input);
        const int block = stretcher.blockLength();
        // One second of input at speed 0.5 becomes about 88200 samples. The result may be off by
        // up to one block, since output is made in blocks.
        EXPECT_NEAR(double(out.size()), input.size() / speed, block) << speed;
        // The first and the last block hold the start-up and the flushed tail.
        const int from = block;
        const int to = int(out.size()) - block;
        const std::vector<double> levels = toneLevels(out, from, to, kFrequency, kRate);
        // The shortest case is speed 2: about 22050 samples less two blocks of 1480 leaves room
        // for four stretches of 4096.
        ASSERT_GE(levels.size(), 3u) << speed;
        // The weakest stretch is tested, not the average, so a single bad joint cannot hide.
        EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 0.9) << speed;
        // At speed 1 the shifted frequency is the tone itself, which has to be loud. The nearest
        // other case is 0.9, where 396 Hz lies 44 Hz away, about four bins of 10.8 Hz, far enough
        // for the window to separate them.
        if (speed != 1.0) {
            // The pitch a plain change of playback rate would give.
            const std::vector<double> shifted = toneLevels(out, from, to, kFrequency * speed, kRate);
            EXPECT_LT(*std::max_element(shifted.begin(), shifted.end()), 0.1) << speed;
        }
    }
}

TEST(TimeStretcher, SpeedChangesMidStreamKeepThePitch) {
    // Lengthening leaves long carries that a shortening block then starts from.
    constexpr int kRate = 44100;
    const std::vector<int16_t> input = tone(440, kRate, 4 * kRate);
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(kRate, 0.5));
    std::vector<int16_t> out;
    // Pieces of 11025 samples cut the four seconds into 16, so the list of eight speeds runs
    // through twice.
    const int piece = kRate / 4;
    const double speeds[] = {0.5, 2.0, 0.55, 1.9, 0.7, 1.6, 1.0, 2.0};
    for (int i = 0; i * piece < int(input.size()); ++i) {
        ASSERT_TRUE(stretcher.setSpeed(speeds[i % 8]));
        // On entry `count` is the room in samples and on return the number written. Four times the
        // input is ample, as the slowest speed about doubles it.
        int count = 4 * piece;
        std::vector<int16_t> part(size_t(count), 0);
        int lag = -1;
        ASSERT_TRUE(stretcher.process(input.data() + i * piece, piece, part.data(), count, false, lag));
        // Without a flush, output leaves in whole blocks and the rest of the input stays staged.
        EXPECT_EQ(count % stretcher.blockLength(), 0);
        out.insert(out.end(), part.begin(), part.begin() + count);
    }
    const std::vector<double> levels = toneLevels(out, 1480, int(out.size()), 440, kRate);
    ASSERT_GE(levels.size(), 10u);
    EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 0.9);
}

TEST(TimeStretcher, InputInPiecesComesOutAsInOneCall) {
    const std::vector<int16_t> input = tone(310, 22050, 22050);
    for (double speed : {0.55, 0.8, 1.3, 1.9}) {
        TimeStretcher whole;
        ASSERT_TRUE(whole.configure(22050, speed));
        const std::vector<int16_t> expected = stretch(whole, input);

        TimeStretcher pieces;
        ASSERT_TRUE(pieces.configure(22050, speed));
        std::vector<int16_t> out(expected.size());
        size_t done = 0;
        size_t written = 0;
        // The sizes run 1, 4, 13, 40, 121, 364, 1093, 1503 and so on, never above 1777, so pieces
        // end at many different places within a block.
        for (size_t piece = 1; done < input.size(); piece = piece * 3 % 1777 + 1) {
            const size_t count = std::min(piece, input.size() - done);
            // The flush belongs to the final piece alone; an earlier one would play out the staged
            // tail and break the block pattern of the single call.
            const bool last = done + count == input.size();
            // The room left goes in and the count written comes back. The buffer is exactly as
            // long as the expected output, so surplus samples would make a call fail.
            int capacity = int(out.size() - written);
            int lag = -1;
            ASSERT_TRUE(
                pieces.process(input.data() + done, int(count), out.data() + written, capacity, last, lag));
            done += count;
            written += size_t(capacity);
        }
        EXPECT_EQ(written, expected.size()) << speed;
        EXPECT_EQ(out, expected) << speed;
    }
}

TEST(TimeStretcher, SpeedOneWithoutCarryIsTheInputUnchanged) {
    // Ten whole blocks of 270 samples, so nothing is left over for the flush.
    std::vector<int16_t> input = tone(1000, 8000, 2700);
    // With no carry the samples are copied past the accumulator, so even -32768 survives; the next
    // test shows it becoming -32767 when there is a carry.
    input[5] = -32768;
    input[6] = 32767;
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(8000, 1.0));
    EXPECT_EQ(stretch(stretcher, input), input);
}

TEST(TimeStretcher, SamplesThroughTheAccumulatorStayWithinPlusMinus32767) {
    // Speed 2 leaves one block carried; at speed 1 the block rate stays and so does the
    // carry, so the next blocks pass through the accumulator.
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(8000, 2.0));
    // At speed 2 one input block is 540 samples. It gives 270 samples of output and leaves 270
    // carried.
    const std::vector<int16_t> first(540, 100);
    std::vector<int16_t> out(540);
    int count = 270;
    int lag = -1;
    ASSERT_TRUE(stretcher.process(first.data(), 540, out.data(), count, false, lag));
    ASSERT_EQ(stretcher.carried(), 270);
    ASSERT_TRUE(stretcher.setSpeed(1.0));
    EXPECT_EQ(stretcher.carried(), 270);

    // The carry delays the output by one block: the first 270 samples out are the old 100s, the
    // next 270 are this quiet-to-loud input's first half, limited to -32767, and the 32767 half is
    // still to come.
    std::vector<int16_t> loud(540, -32768);
    std::fill(loud.begin() + 270, loud.end(), int16_t(32767));
    count = 540;
    ASSERT_TRUE(stretcher.process(loud.data(), 540, out.data(), count, false, lag));
    ASSERT_EQ(count, 540);
    EXPECT_EQ(out[0], 100);  // the carried end of the first input
    EXPECT_EQ(out[270], -32767);
    EXPECT_EQ(out[539], -32767);
}

TEST(TimeStretcher, AFlushPlaysTheStagedTailAtTheSpeed) {
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(8000, 2.0));
    const std::vector<int16_t> staged = tone(500, 8000, 100);
    int count = 0;
    int lag = 7;
    // 100 samples do not fill an input block of 540, so they are staged and nothing comes out. No
    // block ran, so the lag of 7 passed in comes back as -1.
    ASSERT_TRUE(stretcher.process(staged.data(), 100, nullptr, count, false, lag));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lag, -1);
    EXPECT_EQ(stretcher.stagedCount(), 100);

    // Too small an output: the needed size comes back and nothing is consumed.
    std::vector<int16_t> out(64);
    // The flush needs 100 / 2 = 50 samples of room, so 49 is one too few.
    count = 49;
    EXPECT_FALSE(stretcher.process(nullptr, 0, out.data(), count, true, lag));
    EXPECT_EQ(count, 50);
    EXPECT_EQ(stretcher.stagedCount(), 100);

    count = 64;
    // The same flush with enough room writes 50 samples, not the 64 offered, and empties the
    // stage.
    ASSERT_TRUE(stretcher.process(nullptr, 0, out.data(), count, true, lag));
    EXPECT_EQ(count, 50);
    EXPECT_EQ(stretcher.stagedCount(), 0);
}

TEST(TimeStretcher, TheStagedBlockTakesTheLagHintAndReportsTheLagItUsed) {
    TimeStretcher stretcher;
    ASSERT_TRUE(stretcher.configure(8000, 1.5));  // blocks of 405 in, 270 out
    const std::vector<int16_t> input = tone(300, 8000, 405 * 3 + 100);
    std::vector<int16_t> out(2000);
    int count = 2000;
    int lag = -1;
    // 910 samples are two whole blocks of 405 and 100 over, which stay staged. The 305 samples
    // given below complete that third block.
    ASSERT_TRUE(stretcher.process(input.data(), 405 * 2 + 100, out.data(), count, false, lag));
    ASSERT_EQ(stretcher.stagedCount(), 100);
    for (int hint : {0, 42, 134}) {
        // Each hint works on a copy, so all three meet the same staged block and the same carry.
        // 134 is the last lag below 405 - 270 = 135.
        TimeStretcher copy = stretcher;
        count = 2000;
        int used = hint;
        ASSERT_TRUE(copy.process(input.data() + 910, 305, out.data(), count, false, used));
        EXPECT_EQ(used, hint);
    }
    // A hint past the block's free stretch (135 samples) is searched instead.
    count = 2000;
    int used = 135;
    ASSERT_TRUE(stretcher.process(input.data() + 910, 305, out.data(), count, false, used));
    // The search has to settle on a lag inside the free stretch, from 0 to 134.
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 135);
}

TEST(TimeScaleModifier, ARepeatedPeriodLongerThanASixtiethOfASecondFallsBackToTheBaseOverlap) {
    // Impulses 150 samples apart: the self-match lies at lag 150, which is longer than
    // 1/60 s at 8000 Hz (133 samples) but not at 16000 Hz. The base overlap is 81.
    std::vector<int16_t> input(189, 0);
    input[0] = 10000;
    input[150] = 10000;
    struct Case {
        int rate;
        int16_t at231;
        int carried;
    };
    // The repeat starts one overlap after the block. At 8000 Hz lag 150 is refused and the overlap
    // is 270 - 189 = 81, so the second impulse lands at 81 + 150 = 231 and the 270 samples are
    // filled exactly. At 16000 Hz lag 150 is taken: position 231 stays silent, and 189 + 150 = 339
    // samples leave 69 to carry.
    for (auto [rate, at231, carried] : {Case{8000, 10000, 0}, {16000, 0, 69}}) {
        TimeScaleModifier modifier;
        modifier.setRate(rate);
        ASSERT_TRUE(modifier.setLengths(270, 189));
        std::vector<int16_t> out(270);
        // The lag -1 gives no hint, so the modifier searches for the self-match itself.
        modifier.processBlock(input.data(), out.data(), -1);
        EXPECT_EQ(out[0], 10000) << rate;
        EXPECT_EQ(out[231], at231) << rate;
        EXPECT_EQ(modifier.carried(), carried) << rate;
    }
}

}  // namespace
