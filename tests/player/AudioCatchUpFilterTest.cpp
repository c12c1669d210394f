// The catch-up filters of live audio: frames dropped at the interval, and the block
// shortened at the same pitch with stereo kept within the sample range.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "media/video/AudioCatchUpFilter.h"

using namespace coreplayer;

namespace {

// The 0x0C bits select 44100 Hz, as the 0x2C row of the rates test shows. Bit 0, added by the
// stereo constant, is what the tests read to choose two lanes per frame.
constexpr uint32_t kMono16At44k = 0x20 | 0x0C | 0x02;
constexpr uint32_t kStereo16At44k = kMono16At44k | 0x01;

}  // namespace

TEST(SampleDropFilter, DropsTheFramesAtMultiplesOfTheInterval) {
    struct Case {
        uint32_t format;
        int32_t interval;
        // Frames are counted from 0, so frame 0 is itself a multiple and is dropped. Of 100
        // frames, interval 10 drops 10, interval 3 drops 0, 3 ... 99, which is 34, interval 1
        // drops all, and interval 0 drops none.
        int32_t kept;
    };
    for (const Case& c :
         {Case{kMono16At44k, 10, 90}, Case{kStereo16At44k, 10, 90}, Case{kMono16At44k, 0, 100},
          Case{kStereo16At44k, 1, 0}, Case{kMono16At44k, 3, 66}}) {
        const int32_t width = (c.format & 1) ? 2 : 1;
        std::vector<int16_t> samples(size_t(100 * width));
        // Both lanes of a frame hold the frame's index, so a kept sample tells which frame it came
        // from and a swap across frames would show.
        for (size_t index = 0; index < samples.size(); ++index)
            samples[index] = int16_t(index / size_t(width));
        SampleDropFilter filter;
        const int32_t kept =
            filter.processSamples(samples.data(), 100, c.interval, int32_t(samples.size() * 2), c.format);
        ASSERT_EQ(kept, c.kept) << c.interval;
        // The do loop steps before it tests, which skips frame 0; with interval 3 the expected
        // frames run 1, 2, 4, 5, 7.
        int32_t expectedFrame = 0;
        for (int32_t frame = 0; frame < kept; ++frame) {
            do ++expectedFrame;
            while (c.interval > 0 && expectedFrame % c.interval == 0);
            if (c.interval == 0 && frame == 0) expectedFrame = 0;
            const int32_t want = c.interval == 0 ? frame : expectedFrame;
            for (int32_t lane = 0; lane < width; ++lane) {
                ASSERT_EQ(samples[size_t(frame * width + lane)], want) << c.interval << " " << frame;
            }
        }
        int16_t pending[4];
        EXPECT_EQ(filter.givePendingOutput(pending, 4), 0);
    }
}

TEST(TimeStretchFilter, ShortensByTheIntervalsProportion) {
    struct Case {
        int32_t interval;
        double ratio;
    };
    for (const Case& c : {Case{1, 1.0}, Case{2, 0.5}, Case{5, 0.8}}) {
        TimeStretchFilter filter;
        constexpr int32_t kFrames = 2048;
        // The ratio is taken over 40 blocks, 81920 frames, so a single block may give somewhat
        // more or less than its share.
        int64_t framesIn = 0, framesOut = 0;
        for (int block = 0; block < 40; ++block) {
            std::vector<int16_t> samples(kFrames * 2);
            // A sawtooth between -1000 and 999 that wraps about every 54 samples, roughly 816 Hz
            // at 44100 Hz.
            for (int32_t i = 0; i < kFrames; ++i) samples[size_t(i)] = int16_t((i * 37) % 2000 - 1000);
            framesOut += filter.processSamples(samples.data(), kFrames, c.interval,
                                               int32_t(samples.size() * 2), kMono16At44k);
            framesIn += kFrames;
        }
        EXPECT_NEAR(double(framesOut) / double(framesIn), c.ratio, 0.03) << c.interval;
    }
    // With no engine yet, interval 0 leaves the block alone.
    TimeStretchFilter fresh;
    std::vector<int16_t> samples(100, 5);
    EXPECT_EQ(fresh.processSamples(samples.data(), 100, 0, 200, kMono16At44k), 100);
}

TEST(TimeStretchFilter, KeepsStereoWithinTheSampleRange) {
    TimeStretchFilter filter;
    int32_t produced = 0;
    for (int block = 0; block < 8; ++block) {
        // Full-scale negative in both lanes: mid + side reaches -32768, beyond the range.
        std::vector<int16_t> samples(4096 * 2, -32768);
        const int32_t frames =
            filter.processSamples(samples.data(), 2048, 4, int32_t(samples.size() * 2), kStereo16At44k);
        for (int32_t i = 0; i < frames * 2; ++i) ASSERT_GE(samples[size_t(i)], -32767) << i;
        produced += frames;
    }
    // Without this, a filter that gave no frames would pass, since the range check above would
    // have nothing to look at.
    EXPECT_GT(produced, 0);
}

TEST(TimeStretchFilter, RatesComeFromTheCodecOrTheRateCode) {
    struct Case {
        uint32_t format;
        int32_t rate;
    };
    // The codec goes before the rate bits: 176 with 0x0C gives 16000, although the same bits with
    // 0x20 give 44100.
    for (const Case& c :
         {Case{64, 16000}, Case{176 | 0x0C, 16000}, Case{80, 8000}, Case{112, 8000}, Case{128, 8000},
          Case{0x20, 5512}, Case{0x24, 11025}, Case{0x28, 22050}, Case{0x2C, 44100}}) {
        EXPECT_EQ(TimeStretchFilter::sampleRateOf(c.format), c.rate) << c.format;
    }
}
