/*
 * Drives output queues with a callback that refills and enqueues its buffers again, and checks
 * order, start times, kept bytes, errors and shutdown. In the capture form nothing plays by
 * itself: a test moves the virtual clock and then pumps, and the pump takes the buffers whose time
 * is up and calls back on the caller's thread. The threaded form calls back from a thread of its
 * own. The form is a process-wide setting that a queue takes on when it is created, so it has to
 * be set first. The last tests cover the audio session.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "tests/support/TestTime.h"

namespace host {
namespace {

constexpr uint32_t kBytes = 4096;  // 1024 frames: 23.2 ms at 44.1 kHz stereo 16-bit

AudioStreamBasicDescription stereo16() {
    AudioStreamBasicDescription f;
    f.mSampleRate = 44100;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    // Two channels of two bytes make a 4-byte frame, and in linear PCM a packet is one frame.
    f.mBytesPerPacket = f.mBytesPerFrame = 4;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = 2;
    f.mBitsPerChannel = 16;
    return f;
}

// Refills each buffer it gets back with the next byte value and enqueues it again.
struct Refiller {
    std::atomic<uint32_t> calls{0};
    // Fill values run 1, 2, 3 and so on, so a buffer's bytes tell which fill it came from; after
    // 255 the value wraps to 0.
    std::atomic<uint8_t> next{1};
    std::thread::id thread;
    bool disposeOnFirst = false;

    static void callback(void* data, AudioQueueRef queue, AudioQueueBufferRef buffer) {
        auto& self = *static_cast<Refiller*>(data);
        // Stored before the count goes up, so a test that has seen calls rise finds the id in
        // place.
        self.thread = std::this_thread::get_id();
        // calls++ stands first so that it runs on every callback, and it yields the old value, 0
        // on the first. After the dispose neither queue nor buffer may be used, so the callback
        // returns without refilling.
        if (self.calls++ == 0 && self.disposeOnFirst) {
            AudioQueueDispose(queue, true);
            return;
        }
        self.fill(buffer);
        AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
    }
    void fill(AudioQueueBufferRef buffer) {
        std::memset(buffer->mAudioData, next++, buffer->mAudioDataBytesCapacity);
        buffer->mAudioDataByteSize = buffer->mAudioDataBytesCapacity;
    }
};

struct CaptureQueue : ::testing::Test {
    void SetUp() override {
        setAudioQueueOutputForm(AudioQueueOutputForm::kCapture);
        const AudioStreamBasicDescription format = stereo16();
        ASSERT_EQ(AudioQueueNewOutput(&format, Refiller::callback, &refiller, nullptr, nullptr, 0, &queue),
                  noErr);
        for (auto& buffer : buffers) ASSERT_EQ(AudioQueueAllocateBuffer(queue, kBytes, &buffer), noErr);
    }
    void TearDown() override {
        if (queue) AudioQueueDispose(queue, true);
        // An injected failure that no call used up would otherwise hit the next test.
        clearAudioQueueFailures();
    }
    // Fills and queues a buffer and returns the time at which it will start. That time is valid
    // once the queue has been started.
    AudioTimeStamp enqueue(AudioQueueBufferRef buffer) {
        refiller.fill(buffer);
        AudioTimeStamp start;
        EXPECT_EQ(AudioQueueEnqueueBufferWithParameters(queue, buffer, 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                                        &start),
                  noErr);
        return start;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    Refiller refiller;
    AudioQueueRef queue = nullptr;
    AudioQueueBufferRef buffers[2] = {};
};

TEST_F(CaptureQueue, PlaysBuffersInOrderWhenTheirTimeHasComeAndKeepsTheirBytes) {
    EXPECT_EQ(enqueue(buffers[0]).mFlags & kAudioTimeStampHostTimeValid, 0u) << "not started yet";
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    const AudioTimeStamp second = enqueue(buffers[1]);
    ASSERT_TRUE(second.mFlags & kAudioTimeStampHostTimeValid);
    // 23,219,954 ns, with the fraction cut off; 23 ms is therefore too early and 24 ms enough.
    const uint64_t duration = 1024 * 1'000'000'000ull / 44100;
    EXPECT_EQ(second.mHostTime, clock.monotonicNanos() + duration) << "starts where the first ends";

    clock.advance(23 * kMillisecond);
    EXPECT_EQ(audioQueuePumpDue(queue), 0u);
    clock.advance(1 * kMillisecond);
    EXPECT_EQ(audioQueuePumpDue(queue), 1u);
    EXPECT_EQ(refiller.calls, 1u);
    EXPECT_EQ(refiller.thread, std::this_thread::get_id());
    // Refilled in time, the buffers follow each other without a gap.
    uint32_t pumped = 0;
    // From 24 to 124 ms the ends at about 46.4, 69.7, 92.9 and 116.1 ms pass, four more buffers.
    for (int i = 0; i < 100; ++i) {
        clock.advance(kMillisecond);
        pumped += audioQueuePumpDue(queue);
    }
    EXPECT_EQ(pumped, 4u);
    std::vector<PlayedAudioBuffer> played = audioQueuePlayedBuffers(queue);
    ASSERT_EQ(played.size(), 5u);
    for (size_t i = 1; i < played.size(); ++i) {
        EXPECT_EQ(played[i].bytes, kBytes);
        EXPECT_EQ(played[i].startNanos, played[i - 1].startNanos + duration);
    }
    // Refilled late, a buffer starts when it is queued: the play head never runs back.
    clock.advance(100 * kMillisecond);
    // At 224 ms both queued buffers are over, at about 139.3 and 162.5 ms. Their refills start
    // now, so they are not due in the same pump.
    EXPECT_EQ(audioQueuePumpDue(queue), 2u);
    const uint64_t refilledAt = clock.monotonicNanos();
    clock.advance(100 * kMillisecond);
    EXPECT_EQ(audioQueuePumpDue(queue), 2u);
    played = audioQueuePlayedBuffers(queue);
    ASSERT_EQ(played.size(), 9u);
    EXPECT_EQ(played[6].startNanos, played[5].startNanos + duration);
    // Entries 5 and 6 were queued in time and run on without a gap; 7 starts at the late refill,
    // after a silence.
    EXPECT_EQ(played[7].startNanos, refilledAt);
    EXPECT_EQ(played[8].startNanos, refilledAt + duration);

    const std::vector<uint8_t> bytes = audioQueueCapturedBytes(queue);
    ASSERT_EQ(bytes.size(), 9 * kBytes);
    // The two buffers were overwritten on each refill, so nine distinct values show that the bytes
    // were copied before the callback ran.
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(bytes[i * kBytes], uint8_t(i + 1)) << "buffer " << i;
}

TEST_F(CaptureQueue, RefusesWhatItDoesNotPlay) {
    AudioQueueBufferRef foreign = nullptr;
    AudioQueueRef other = nullptr;
    const AudioStreamBasicDescription format = stereo16();
    ASSERT_EQ(AudioQueueNewOutput(&format, Refiller::callback, &refiller, nullptr, nullptr, 0, &other),
              noErr);
    ASSERT_EQ(AudioQueueAllocateBuffer(other, kBytes, &foreign), noErr);
    // Given a size, so the refusal can come from the owner alone.
    foreign->mAudioDataByteSize = kBytes;
    EXPECT_EQ(AudioQueueEnqueueBuffer(queue, foreign, 0, nullptr), kAudioQueueErr_InvalidBuffer);
    AudioQueueDispose(other, true);

    buffers[0]->mAudioDataByteSize = 0;
    EXPECT_EQ(AudioQueueEnqueueBuffer(queue, buffers[0], 0, nullptr), kAudioQueueErr_InvalidBuffer)
        << "empty";
    // Queued once, this works; until the queue gives the buffer back, a second enqueue is refused.
    enqueue(buffers[0]);
    EXPECT_EQ(AudioQueueEnqueueBuffer(queue, buffers[0], 0, nullptr), kAudioQueueErr_InvalidBuffer)
        << "twice";
    const AudioTimeStamp at{};
    buffers[1]->mAudioDataByteSize = kBytes;
    // Passing a start time is refused, though this one is all zero; buffers simply follow one
    // another.
    EXPECT_EQ(
        AudioQueueEnqueueBufferWithParameters(queue, buffers[1], 0, nullptr, 0, 0, 0, nullptr, &at, nullptr),
        kAudioQueueErr_InvalidParameter);
    EXPECT_EQ(AudioQueueSetParameter(queue, kAudioQueueParam_Volume, 1.5f), kAudioQueueErr_InvalidParameter);

    AudioStreamBasicDescription wide = stereo16();
    wide.mBitsPerChannel = 24;
    AudioQueueRef refused = nullptr;
    EXPECT_EQ(AudioQueueNewOutput(&wide, Refiller::callback, &refiller, nullptr, nullptr, 0, &refused),
              kAudioFormatUnsupportedDataFormatError);
}

TEST_F(CaptureQueue, StopReturnsQueuedBuffersWithoutACallbackAndReportsNotRunning) {
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    enqueue(buffers[0]);
    enqueue(buffers[1]);
    uint32_t running = 0;
    uint32_t size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &running, &size), noErr);
    EXPECT_EQ(running, 1u);
    // false asks for a stop that lets queued buffers finish, yet here it is complete on return and
    // they go back unplayed.
    ASSERT_EQ(AudioQueueStop(queue, false), noErr);
    ASSERT_EQ(AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &running, &size), noErr);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(audioQueueQueuedCount(queue), 0u);
    clock.advance(100 * kMillisecond);
    EXPECT_EQ(audioQueuePumpDue(queue), 0u);
    EXPECT_EQ(refiller.calls, 0u);
    enqueue(buffers[0]);  // owned by the caller again
}

TEST_F(CaptureQueue, InjectedFailuresHitOnlyTheNextCallOfTheirKind) {
    // Two kinds are armed at once; the failing start must not use up the one for the parameter
    // read.
    failNextAudioQueueCall(AudioQueueCall::kStart, kAudioQueueErr_CannotStart);
    failNextAudioQueueCall(AudioQueueCall::kGetParameter, -1);
    EXPECT_EQ(AudioQueueStart(queue, nullptr), kAudioQueueErr_CannotStart);
    EXPECT_EQ(AudioQueueStart(queue, nullptr), noErr);
    float volume = 0;
    EXPECT_EQ(AudioQueueGetParameter(queue, kAudioQueueParam_Volume, &volume), -1);
    EXPECT_EQ(AudioQueueGetParameter(queue, kAudioQueueParam_Volume, &volume), noErr);
    EXPECT_EQ(volume, 1.0f);
}

TEST_F(CaptureQueue, WritesTheMixAsAWaveFile) {
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    enqueue(buffers[0]);
    clock.advance(30 * kMillisecond);
    // Without the pump the ended buffer would not be in the capture. Its refill is not due yet, so
    // the file holds one buffer.
    audioQueuePumpDue(queue);
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_soundoutput-capture.wav";
    ASSERT_TRUE(audioQueueWriteWav(queue, path));
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(file), {}};
    // Removed before the checks, so a failing one leaves no file behind.
    std::remove(path.c_str());
    // A 44-byte header: 12 for RIFF, 24 for the format chunk and 8 for the head of the data chunk.
    ASSERT_EQ(wav.size(), 44 + kBytes);
    // Reads four little-endian bytes at an offset; a 16-bit field is then cut out with a mask.
    const auto word = [&](size_t at) {
        return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24);
    };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 4140 - 8 = 4132.
    EXPECT_EQ(word(4), 36 + kBytes);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(word(22) & 0xffff, 2u) << "channels";
    EXPECT_EQ(word(24), 44100u);
    EXPECT_EQ(word(28), 44100u * 4);
    EXPECT_EQ(word(34) & 0xffff, 16u) << "bits";
    EXPECT_EQ(word(40), kBytes);
    EXPECT_EQ(wav[44], 1) << "the first buffer's bytes";
}

// Pumping every queue advances each running capture queue, skips a disposed one and
// survives a queue that disposes of itself from its callback.
TEST(AudioQueuePumpAll, PlaysTheDueBuffersOfEveryLiveCaptureQueue) {
    setAudioQueueOutputForm(AudioQueueOutputForm::kCapture);
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    const AudioStreamBasicDescription format = stereo16();
    Refiller refillers[3];
    // Its callback disposes of queue 1 while the pump is still going over the queues.
    refillers[1].disposeOnFirst = true;
    AudioQueueRef queues[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(
            AudioQueueNewOutput(&format, Refiller::callback, &refillers[i], nullptr, nullptr, 0, &queues[i]),
            noErr);
        AudioQueueBufferRef buffer;
        ASSERT_EQ(AudioQueueAllocateBuffer(queues[i], kBytes, &buffer), noErr);
        refillers[i].fill(buffer);
        ASSERT_EQ(AudioQueueEnqueueBuffer(queues[i], buffer, 0, nullptr), noErr);
        ASSERT_EQ(AudioQueueStart(queues[i], nullptr), noErr);
    }
    clock.advance(10 * kMillisecond);
    EXPECT_EQ(audioQueuePumpAllDue(), 0u) << "nothing is due yet";
    clock.advance(14 * kMillisecond);
    // The queue that disposed of itself counts too, as its buffer had played.
    EXPECT_EQ(audioQueuePumpAllDue(), 3u);
    for (int ms = 0; ms < 100; ++ms) {
        clock.advance(kMillisecond);
        audioQueuePumpAllDue();
    }
    // One buffer for each queue, so each refill begins at the 1 ms step that pumped it: callbacks
    // at 24, 48, 72, 96 and 120 ms.
    EXPECT_EQ(refillers[0].calls, 5u);
    EXPECT_EQ(refillers[1].calls, 1u) << "disposed of itself on its first callback";
    EXPECT_EQ(refillers[2].calls, 5u);
    // queues[1] is gone already and must not be disposed of again.
    AudioQueueDispose(queues[0], true);
    clock.advance(100 * kMillisecond);
    audioQueuePumpAllDue();
    EXPECT_EQ(refillers[0].calls, 5u) << "a disposed queue is not pumped";
    EXPECT_EQ(refillers[2].calls, 6u) << "one late buffer, refilled to start now";
    AudioQueueDispose(queues[2], true);
}

TEST(AudioQueueForms, TheDeviceFormFallsBackToCaptureWhenNoDeviceOpens) {
    // No device is expected under this name, so opening fails; creating the queue succeeds all the
    // same.
    setAudioQueueOutputForm(AudioQueueOutputForm::kDevice, "glimmerhop-no-such-pcm");
    const AudioStreamBasicDescription format = stereo16();
    Refiller refiller;
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(AudioQueueNewOutput(&format, Refiller::callback, &refiller, nullptr, nullptr, 0, &queue),
              noErr);
    EXPECT_EQ(audioQueueForm(queue), AudioQueueOutputForm::kCapture);
    AudioQueueDispose(queue, true);
    // The setting outlives the test, so the capture form is put back.
    setAudioQueueOutputForm(AudioQueueOutputForm::kCapture);
}

// The threaded form calls back from its own thread; a queue disposed from its own
// callback ends without waiting for itself, and one stopped from outside waits for the
// callback in progress.
TEST(AudioQueueForms, TheThreadedFormCallsBackFromItsThreadAndStopsFromEitherSide) {
    setAudioQueueOutputForm(AudioQueueOutputForm::kThreaded);
    const AudioStreamBasicDescription format = stereo16();
    for (const bool fromCallback : {false, true}) {
        // The queue's thread writes to this, so it must not go out of scope before the callbacks
        // have ended.
        Refiller refiller;
        refiller.disposeOnFirst = fromCallback;
        AudioQueueRef queue = nullptr;
        ASSERT_EQ(AudioQueueNewOutput(&format, Refiller::callback, &refiller, nullptr, nullptr, 0, &queue),
                  noErr);
        EXPECT_EQ(audioQueueForm(queue), AudioQueueOutputForm::kThreaded);
        AudioQueueBufferRef buffer = nullptr;
        // 64 frames, about 1.5 ms; no virtual clock is installed here, so playing takes real time.
        ASSERT_EQ(AudioQueueAllocateBuffer(queue, 256, &buffer), noErr);
        refiller.fill(buffer);
        ASSERT_EQ(AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr), noErr);
        ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
        while (refiller.calls < (fromCallback ? 1u : 3u)) std::this_thread::yield();
        if (!fromCallback) {
            // Waits for a callback in progress, so refiller can go at the end of the loop body.
            EXPECT_EQ(AudioQueueDispose(queue, true), noErr);
        } else {
            // The callback has disposed of the queue; its thread leaves on its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(refiller.calls, 1u);
        }
        EXPECT_NE(refiller.thread, std::this_thread::get_id());
    }
    setAudioQueueOutputForm(AudioQueueOutputForm::kCapture);
}

TEST(AudioSessionStandIns, TheSessionRecordsItsCallsAndTheSpeakerOverrideChangesTheRoute) {
    AVAudioSession& session = AVAudioSession::sharedInstance();
    session.reset();
    EXPECT_EQ(session.category(), AVAudioSessionCategorySoloAmbient);
    session.setCurrentRoute({{}, {{AVAudioSessionPortHeadphones}}});
    EXPECT_TRUE(session.setCategory_withOptions_error(AVAudioSessionCategoryPlayback,
                                                      AVAudioSessionCategoryOptionMixWithOthers, nullptr));
    session.failNext("setActive:error:");
    NSError error;
    EXPECT_FALSE(session.setActive_error(true, &error));
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.setActive_error(true, nullptr));
    EXPECT_TRUE(session.overrideOutputAudioPort_error(AVAudioSessionPortOverrideSpeaker, nullptr));
    EXPECT_EQ(session.currentRoute().outputs.front().portType, AVAudioSessionPortBuiltInSpeaker);
    EXPECT_TRUE(session.overrideOutputAudioPort_error(AVAudioSessionPortOverrideNone, nullptr));
    // The override covers the headphones route without replacing it, so lifting it brings the
    // headphones back.
    EXPECT_EQ(session.currentRoute().outputs.front().portType, AVAudioSessionPortHeadphones);
    const std::vector<AVAudioSession::Call> calls = session.calls();
    // The failed setActive is in the list too; setCurrentRoute and failNext are not.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].selector, "setCategory:withOptions:error:");
    EXPECT_EQ(calls[0].category, AVAudioSessionCategoryPlayback);
    EXPECT_EQ(calls[0].value, AVAudioSessionCategoryOptionMixWithOthers);
    EXPECT_EQ(session.categoryOptions(), AVAudioSessionCategoryOptionMixWithOthers);
    session.reset();
}

struct RouteListener {
    static void listen(void* data, uint32_t property, uint32_t, const void* info) {
        auto& self = *static_cast<RouteListener*>(data);
        self.property = property;
        self.reason =
            static_cast<const AudioSessionRouteChangeInfo*>(info)->at(kAudioSession_RouteChangeKey_Reason);
    }
    static void interrupted(void* data, uint32_t state) { static_cast<RouteListener*>(data)->state = state; }
    uint32_t property = 0;
    // The starting values -1 and 99 differ from what the test posts, so a listener that was not
    // called is noticed.
    int32_t reason = -1;
    uint32_t state = 99;
};

TEST(AudioSessionStandIns, InitialisesOnceAndTellsItsListeners) {
    resetAudioSession();
    RouteListener listener;
    EXPECT_EQ(AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, RouteListener::listen,
                                              &listener),
              kAudioSessionNotInitialized);
    EXPECT_EQ(AudioSessionInitialize(nullptr, nullptr, RouteListener::interrupted, &listener), noErr);
    EXPECT_EQ(AudioSessionInitialize(nullptr, nullptr, RouteListener::interrupted, &listener),
              kAudioSessionAlreadyInitialized);
    ASSERT_EQ(AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, RouteListener::listen,
                                              &listener),
              noErr);
    postAudioSessionRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
    EXPECT_EQ(listener.property, kAudioSessionProperty_AudioRouteChange);
    EXPECT_EQ(listener.reason, 2);
    // Interruptions go to the function given at initialising, with the same data pointer; an end
    // arrives as 0.
    postAudioSessionInterruption(kAudioSessionEndInterruption);
    EXPECT_EQ(listener.state, 0u);
    // The session was given a pointer to listener, which dies with this test, so the registration
    // must not outlast it.
    resetAudioSession();
}

}  // namespace
}  // namespace host
