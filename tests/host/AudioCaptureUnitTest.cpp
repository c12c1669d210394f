/*
 * Runs capture units against a scripted signal on a virtual clock and checks the samples that come
 * out. The signal belongs to the process, so the tests that read it set it before they open a
 * unit, and the fixture puts the default back at the end. Moving the clock makes buffers ready,
 * one for each stretch of frames divided by rate, and read hands them over in order; a read with
 * nothing ready blocks until the clock moves or an exit is requested.
 */
#include "host/audiotoolbox/AudioCaptureUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace host {
namespace {

struct CaptureUnitWorld : ::testing::Test {
    ~CaptureUnitWorld() override { setCaptureSignal(CaptureSignal{}); }
    // Reads `count` buffers that are ready (a read with none ready waits for the clock).
    std::vector<std::vector<int16_t>> readReady(AudioCaptureUnit& unit, int count) {
        std::vector<std::vector<int16_t>> got;
        for (int i = 0; i < count; ++i) {
            std::vector<int16_t> buffer;
            bool gotData = false;
            EXPECT_TRUE(unit.read(buffer, gotData));
            // A read may succeed without data; stopping here gives the caller a short result to
            // check instead of another wait.
            if (!gotData) break;
            got.push_back(std::move(buffer));
        }
        return got;
    }
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
};

// Measures the amplitude of one frequency by correlating the samples with a complex wave: a sine
// of amplitude A over n samples sums to A * n / 2, hence the factor 2 / n. That holds for whole
// periods, as with 640 samples of 500 Hz at 8000 Hz, which make 40. samples must not be empty.
double captureToneLevel(const std::vector<int16_t>& samples, double frequency, int32_t rate) {
    std::complex<double> sum;
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / rate);
    return 2 * std::abs(sum) / double(samples.size());
}

TEST_F(CaptureUnitWorld, TheScriptedSignalArrivesBufferByBuffer) {
    struct Case {
        const char* name;
        CaptureSignal signal;
        int channels;
    };
    CaptureSignal tone{CaptureSignalKind::kTone, 500, 6000, 1, {}};
    CaptureSignal noise{CaptureSignalKind::kNoise, 0, 3000, 7, {}};
    CaptureSignal pattern{CaptureSignalKind::kPattern, 0, 0, 1, {1, -2, 3, -4, 5, -6, 7}};
    const Case cases[] = {{"silence", CaptureSignal{}, 1},
                          {"tone", tone, 1},
                          {"stereo tone", tone, 2},
                          {"noise", noise, 1},
                          {"pattern", pattern, 1}};
    for (const Case& c : cases) {
        setCaptureSignal(c.signal);
        QueueCaptureUnit unit;
        ASSERT_TRUE(unit.open(8000, c.channels, 160));
        clock.advance(4 * 20 * kMillisecond);  // four buffers of 20 ms
        const auto buffers = readReady(unit, 4);
        ASSERT_EQ(buffers.size(), 4u) << c.name;
        std::vector<int16_t> left;
        for (const auto& buffer : buffers) {
            // The size counts samples, not frames, so a stereo buffer of 160 frames holds 320.
            ASSERT_EQ(buffer.size(), size_t(160 * c.channels)) << c.name;
            for (size_t i = 0; i < buffer.size(); i += size_t(c.channels)) {
                left.push_back(buffer[i]);
                if (c.channels == 2) {
                    ASSERT_EQ(buffer[i + 1], buffer[i]) << c.name;
                }
            }
        }
        switch (c.signal.kind) {
            case CaptureSignalKind::kSilence:
                for (int16_t s : left) ASSERT_EQ(s, 0);
                break;
            case CaptureSignalKind::kTone:
                // Continuous across buffers: every sample is the tone at its own index.
                for (size_t i = 0; i < left.size(); ++i)
                    ASSERT_NEAR(left[i], 6000 * std::sin(2 * std::numbers::pi * 500 * double(i) / 8000), 1)
                        << i;
                EXPECT_NEAR(captureToneLevel(left, 500, 8000), 6000, 60) << c.name;
                break;
            case CaptureSignalKind::kNoise: {
                double sum = 0;
                for (int16_t s : left) {
                    ASSERT_LE(std::abs(s), 3000);
                    sum += std::abs(s);
                }
                // The mean size of a value spread evenly over -3000 to 3000 is 1500.
                EXPECT_NEAR(sum / double(left.size()), 1500, 200) << "uniform noise";
                break;
            }
            case CaptureSignalKind::kPattern:
                // The pattern runs on across buffers: 160 % 7 is 6, so the second buffer begins
                // with 7.
                for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], c.signal.pattern[i % 7]) << i;
                break;
        }
    }
    // The same seed gives the same noise.
    setCaptureSignal(noise);
    // Both are open at once, so equal buffers also show that they do not draw from one shared
    // noise sequence.
    QueueCaptureUnit first, second;
    ASSERT_TRUE(first.open(8000, 1, 160));
    ASSERT_TRUE(second.open(8000, 1, 160));
    clock.advance(20 * kMillisecond);
    EXPECT_EQ(readReady(first, 1), readReady(second, 1));
}

TEST_F(CaptureUnitWorld, OnlyTheNewestEightBuffersWaitForTheReader) {
    // Longer than the 960 samples of twelve buffers, so a sample's value is its position and tells
    // which buffers were lost.
    std::vector<int16_t> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i);
    setCaptureSignal(CaptureSignal{CaptureSignalKind::kPattern, 0, 0, 1, ramp});
    QueueCaptureUnit unit;
    ASSERT_TRUE(unit.open(8000, 1, 80));  // 10 ms buffers
    clock.advance(12 * 10 * kMillisecond);
    EXPECT_EQ(unit.readyBuffers(), 8u);
    const auto buffers = readReady(unit, 8);
    ASSERT_EQ(buffers.size(), 8u);
    EXPECT_EQ(unit.readyBuffers(), 0u);
    EXPECT_EQ(unit.droppedBuffers(), 4u);
    EXPECT_EQ(buffers.front().front(), 4 * 80) << "the four oldest went";
    EXPECT_EQ(buffers.back().back(), 12 * 80 - 1);
}

TEST_F(CaptureUnitWorld, ReadAnswersFalseOnceTheThreadIsAskedToExit) {
    setCaptureSignal(CaptureSignal{CaptureSignalKind::kTone, 440, 8000, 1, {}});
    QueueCaptureUnit unit;
    ASSERT_TRUE(unit.open(16000, 1, 320));
    std::atomic<int> buffersRead{0};
    std::thread capture([&] {
        std::vector<int16_t> buffer;
        bool gotData = false;
        // True without data just goes round again; false is the one way out, so the join below
        // depends on the exit request.
        while (unit.read(buffer, gotData))
            if (gotData) ++buffersRead;
    });
    for (int i = 0; i < 50; ++i) clock.advance(kMillisecond);
    // The capture thread may be waiting: the exit request wakes it without the clock.
    unit.requestExit();
    capture.join();
    EXPECT_TRUE(unit.exitRequested());
    std::vector<int16_t> buffer;
    bool gotData = false;
    // The request stays in force: a read after it, from another thread, answers false instead of
    // waiting.
    EXPECT_FALSE(unit.read(buffer, gotData));
}

TEST_F(CaptureUnitWorld, UnitKindsAndFormats) {
    QueueCaptureUnit queue;
    // The constructor's number decides: 54 gives a unit without voice processing, 55 one with it.
    VoiceProcessingUnit older(54), newer(55);
    EXPECT_EQ(queue.maxLevel(), 16384);
    EXPECT_FALSE(queue.isVoiceProcessing());
    EXPECT_EQ(newer.maxLevel(), 4096);
    EXPECT_FALSE(older.isVoiceProcessing());
    EXPECT_TRUE(newer.isVoiceProcessing());
    struct Case {
        int32_t rate;
        int channels;
        int32_t frames;
        bool opens;
    } cases[] = {{8000, 1, 160, true},
                 {44100, 2, 1024, true},
                 {0, 1, 160, false},
                 {8000, 3, 160, false},
                 {8000, 1, 0, false}};
    // The last three cases fail for a zero rate, a third channel and zero frames.
    for (const Case& c : cases) {
        QueueCaptureUnit unit;
        EXPECT_EQ(unit.open(c.rate, c.channels, c.frames), c.opens) << c.rate << " " << c.channels;
        EXPECT_EQ(unit.isOpen(), c.opens);
    }
}

}  // namespace
}  // namespace host
