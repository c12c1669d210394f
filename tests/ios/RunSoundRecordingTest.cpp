// The sound of a headless run over the capture queues its outputs open and close: each
// buffer heard lands at its own time from the recording's start, time no buffer covers
// is silence, and the end the run gives cuts or pads the samples to its length.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "ios/run/RunSoundRecording.h"
#include "tests/support/TestTime.h"

namespace {

// 441 frames of 16-bit stereo: 10 ms at 44.1 kHz.
constexpr uint32_t kRunSoundBufferBytes = 441 * 4;
constexpr uint64_t kRunSoundFrameBytes = 4;

host::AudioStreamBasicDescription runSoundFormat(uint32_t channels) {
    host::AudioStreamBasicDescription format;
    format.mSampleRate = 44100;
    format.mFormatID = host::kAudioFormatLinearPCM;
    format.mFormatFlags = host::kLinearPCMFormatFlagIsSignedInteger | host::kLinearPCMFormatFlagIsPacked;
    format.mBytesPerPacket = format.mBytesPerFrame = 2 * channels;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 16;
    return format;
}

void runSoundIgnoreBuffer(void*, host::AudioQueueRef, host::AudioQueueBufferRef) {}

// A capture queue that plays one buffer of `value` bytes once started, and is disposed of
// with the object.
struct RunSoundQueue {
    explicit RunSoundQueue(uint8_t value, uint32_t channels = 2) {
        const host::AudioStreamBasicDescription format = runSoundFormat(channels);
        EXPECT_EQ(
            host::AudioQueueNewOutput(&format, runSoundIgnoreBuffer, nullptr, nullptr, nullptr, 0, &queue),
            host::noErr);
        host::AudioQueueBufferRef buffer = nullptr;
        EXPECT_EQ(host::AudioQueueAllocateBuffer(queue, kRunSoundBufferBytes, &buffer), host::noErr);
        std::memset(buffer->mAudioData, value, kRunSoundBufferBytes);
        buffer->mAudioDataByteSize = kRunSoundBufferBytes;
        EXPECT_EQ(host::AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr), host::noErr);
        EXPECT_EQ(host::AudioQueueStart(queue, nullptr), host::noErr);
    }
    ~RunSoundQueue() { host::AudioQueueDispose(queue, true); }
    host::AudioQueueRef queue = nullptr;
};

struct RunSoundRecordingTest : ::testing::Test {
    void SetUp() override { host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture); }
    // The bytes of `samples` from frame `from` to frame `to`, all `value`.
    static bool runSoundAll(const std::vector<uint8_t>& samples, uint64_t from, uint64_t to, uint8_t value) {
        for (uint64_t at = from * kRunSoundFrameBytes; at < to * kRunSoundFrameBytes; ++at)
            if (samples.at(at) != value) return false;
        return true;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock{clock};
};

// Two outputs one after the other, 100 ms and 300 ms into the run, with quiet between
// and after them: each buffer at its time, silence elsewhere, the length the run's.
TEST_F(RunSoundRecordingTest, PlacesEachQueuesBuffersAtTheirTimeAndPadsTheQuietToTheEnd) {
    clock.advance(50 * kMillisecond);  // the run starts after the clock's own start
    ios::RunSoundRecording recording(clock.monotonicNanos());
    clock.advance(100 * kMillisecond);
    {
        RunSoundQueue first(0x11);
        clock.advance(10 * kMillisecond);
        EXPECT_EQ(host::audioQueuePumpDue(first.queue), 1u);
    }
    clock.advance(190 * kMillisecond);
    {
        RunSoundQueue second(0x22);
        clock.advance(10 * kMillisecond);
        EXPECT_EQ(host::audioQueuePumpDue(second.queue), 1u);
    }
    clock.advance(190 * kMillisecond);
    recording.stop(clock.monotonicNanos());

    const std::vector<uint8_t> samples = recording.samples();
    ASSERT_EQ(samples.size(), 22050 * kRunSoundFrameBytes);  // 500 ms
    EXPECT_TRUE(runSoundAll(samples, 0, 4410, 0));
    EXPECT_TRUE(runSoundAll(samples, 4410, 4851, 0x11));
    EXPECT_TRUE(runSoundAll(samples, 4851, 13230, 0));
    EXPECT_TRUE(runSoundAll(samples, 13230, 13671, 0x22));
    EXPECT_TRUE(runSoundAll(samples, 13671, 22050, 0));
}

// A buffer still heard when the run ends is cut at the end; one in another format than
// the first heard is left out; nothing heard after the stop is kept.
TEST_F(RunSoundRecordingTest, CutsAtTheEndAndLeavesOutAnotherFormat) {
    ios::RunSoundRecording recording(clock.monotonicNanos());
    RunSoundQueue stereo(0x33);
    RunSoundQueue mono(0x44, 1);
    clock.advance(10 * kMillisecond);
    host::audioQueuePumpAllDue();
    recording.stop(clock.monotonicNanos() - 5 * kMillisecond);
    RunSoundQueue late(0x55);
    clock.advance(10 * kMillisecond);
    host::audioQueuePumpAllDue();

    const std::vector<uint8_t> samples = recording.samples();
    ASSERT_EQ(samples.size(), 220 * kRunSoundFrameBytes);
    EXPECT_TRUE(runSoundAll(samples, 0, 220, 0x33));
    EXPECT_EQ(recording.format().mChannelsPerFrame, 2u);
}

// A buffer that began before the recording is kept from the recording's start on.
TEST_F(RunSoundRecordingTest, KeepsABufferBegunBeforeTheStartFromTheStartOn) {
    RunSoundQueue early(0x66);
    clock.advance(4 * kMillisecond);
    ios::RunSoundRecording recording(clock.monotonicNanos());
    clock.advance(6 * kMillisecond);
    host::audioQueuePumpAllDue();
    clock.advance(10 * kMillisecond);
    recording.stop(clock.monotonicNanos());

    const std::vector<uint8_t> samples = recording.samples();
    ASSERT_EQ(samples.size(), 705 * kRunSoundFrameBytes);  // 16 ms
    const uint64_t heard = 441 - uint64_t(0.004 * 44100);
    EXPECT_TRUE(runSoundAll(samples, 0, heard, 0x66));
    EXPECT_TRUE(runSoundAll(samples, heard, 705, 0));
}

}  // namespace
