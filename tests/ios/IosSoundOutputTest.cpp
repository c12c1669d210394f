#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "ios/shell/audio/IosSoundOutput.h"
#include "tests/support/TestTime.h"

namespace ios {
namespace {

using coreplayer::SoundOutputBuffer;
using coreplayer::SoundPlaybackMode;

// 1024 frames of two 16-bit samples, or 23.2 ms at 44.1 kHz; the times and frame counts in the
// tests follow from this.
constexpr uint32_t kBlockBytes = 4096;

// Stands in for the mixer: its "mix" is a tone whose 16-bit samples count up by one per
// frame on both sides, so the played stream shows every lost, doubled or torn block.
// The main thread switches the tone on and off under the sound lock.
struct ToneMixer : coreplayer::SoundMixBuffers {
    // The lock has to be initialised before anything takes it. All eight blocks start with memory,
    // so none counts as free until the output releases it.
    ToneMixer() {
        lock.initMutex();
        for (uint32_t i = 0; i < 8; ++i) headers[i].index = i;
        for (uint32_t i = 0; i < 8; ++i) allocateBuffer(i);
    }
    ~ToneMixer() override { lock.destroyMutex(); }

    Zunder::PlatformCriticalSection& soundLock() override { return lock; }
    // Called by the output when it wants a block; the filled block goes back through submitBuffer
    // before this returns. The caller is expected to hold the sound lock, since nothing here takes
    // it.
    void fillBuffer(uint32_t index, bool silent) override {
        SoundOutputBuffer& header = headers[index];
        // A released block has no memory. It is neither submitted nor counted as a fill.
        if (!header.data) return;
        ++fills;
        auto* samples = reinterpret_cast<int16_t*>(header.data);
        for (uint32_t frame = 0; frame < header.size / 4; ++frame) {
            // A silent frame does not advance the counter, so after any silence the tone goes on
            // with the next number. The cast wraps past 32767 to -32768, and the tests compare
            // through the same cast.
            const int16_t value = silent || !toneOn ? 0 : int16_t(++counter);
            samples[2 * frame] = samples[2 * frame + 1] = value;
        }
        // Set before the submit, so that a markBufferQueued call made within it, which clears the
        // flag, is not overwritten.
        header.done = 1;
        output->submitBuffer(header);
    }
    // Clearing the flag is what allows releaseBuffer to free the block later.
    void markBufferQueued(uint32_t index, uint32_t latencyMs) override {
        headers[index].done = 0;
        queued.emplace_back(index, latencyMs);
    }
    // Existing storage is kept with its size. A changed blockBytes therefore takes effect only for
    // blocks whose storage was cleared first.
    void allocateBuffer(uint32_t index) override {
        if (storage[index].empty()) storage[index].assign(blockBytes, 0);
        headers[index].data = storage[index].data();
        headers[index].size = blockBytes;
    }
    // A block that is filled but not yet queued is kept, or its part of the mix would be lost.
    // Clearing the vector also makes the next allocateBuffer give zeroed memory.
    void releaseBuffer(uint32_t index) override {
        if (headers[index].done) return;
        storage[index].clear();
        headers[index].data = nullptr;
    }
    bool isBufferFree(uint32_t index) override { return headers[index].data == nullptr; }
    void prepareScratchBuffers() override { ++scratchPreparations; }

    // fillBuffer reads the switch for every frame, so a change without the lock could leave one
    // block half tone and half silence.
    void setTone(bool on) {
        Zunder::CriticalSectionLocker hold(&lock);
        toneOn = on;
    }

    Zunder::PlatformCriticalSection lock;
    coreplayer::PlatformSoundOutput* output = nullptr;
    uint32_t blockBytes = kBlockBytes;
    std::array<SoundOutputBuffer, 8> headers{};
    std::array<std::vector<uint8_t>, 8> storage;
    std::vector<std::pair<uint32_t, uint32_t>> queued;  // (block, latency ms)
    bool toneOn = true;
    // The last tone value written, so the next audible frame carries this plus one.
    int32_t counter = 0;
    uint32_t fills = 0;
    uint32_t scratchPreparations = 0;
};

// The capture form is chosen before any test opens the output. The mixer gets its pointer to the
// output here, as the two refer to each other and the output is built from the mixer.
struct SoundOutputWorld : ::testing::Test {
    SoundOutputWorld() {
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::resetAudioSession();
        host::AVAudioSession::sharedInstance().reset();
        AudioSessionManager::resetForTesting();
        mixer.output = &output;
    }
    // Stops the output while the mixer and the clock still exist, then clears the state that
    // outlives the fixture: the resigned-active flag, any failure still armed and the queue form.
    ~SoundOutputWorld() override {
        output.stopOutput();
        IosSoundOutput::resumeHook();
        host::clearAudioQueueFailures();
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    }
    // Moves virtual time on in 1 ms steps, pumping the queue after each.
    void play(uint64_t millis) {
        // Small steps keep a refill within 1 ms of its due time. One jump of the whole span would
        // pump the queue just once.
        for (uint64_t i = 0; i < millis; ++i) {
            clock.advance(kMillisecond);
            host::audioQueuePumpDue(output.queue());
        }
    }

    // The order matters: members are destroyed in reverse, so the output goes before the mixer it
    // refers to, and the clock outlasts its users.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    ToneMixer mixer;
    IosSoundOutput output{mixer};
};

// Takes the first sample of each four-byte frame and ignores an incomplete frame at the end. The
// copy through memcpy avoids reading an int16_t through a byte pointer.
std::vector<int16_t> leftSamples(const std::vector<uint8_t>& bytes, size_t from = 0) {
    std::vector<int16_t> left;
    for (size_t at = from; at + 4 <= bytes.size(); at += 4) {
        int16_t value;
        std::memcpy(&value, &bytes[at], 2);
        left.push_back(value);
    }
    return left;
}

TEST_F(SoundOutputWorld, OpenQueuesSilentPrimersThenPlaysTheMixInOrderOnVirtualTime) {
    // configure takes these by reference and replaces what was asked for with what the output will
    // use.
    uint32_t format = 0x30, count = 4, bytes = 1000;
    output.configure(format, count, bytes);
    EXPECT_EQ(format, 0x3fu) << "44.1 kHz 16-bit stereo, codec bits kept";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes, kBlockBytes);

    ASSERT_TRUE(output.startOutput());
    ASSERT_TRUE(output.isOutputOpen());
    EXPECT_EQ(host::audioQueueForm(output.queue()), host::AudioQueueOutputForm::kCapture);
    EXPECT_EQ(mixer.scratchPreparations, 1u);
    EXPECT_EQ(output.volume(), 1.0f);
    EXPECT_EQ(host::AVAudioSession::sharedInstance().category(), host::AVAudioSessionCategoryPlayback);
    EXPECT_EQ(host::AVAudioSession::sharedInstance().categoryOptions(),
              host::AVAudioSessionCategoryOptionMixWithOthers);
    // Block 0 is queued whole and heard at once; block 1 goes out as a primer behind it.
    // Playing block 0 gave back the mixer's buffers of blocks 2 to 7 before they filled.
    ASSERT_EQ(mixer.queued.size(), 2u);
    EXPECT_EQ(mixer.queued[0], std::make_pair(0u, 0u));
    // The latency is the audio queued ahead: 1024 frames at 44.1 kHz are 23.2 ms, given as 23.
    // Block 0 had nothing ahead of it.
    EXPECT_EQ(mixer.queued[1], std::make_pair(1u, 23u));
    for (uint32_t block = 2; block < 8; ++block) EXPECT_TRUE(mixer.isBufferFree(block)) << block;

    // Long enough for block 0, the primer and several full blocks at 23.2 ms each.
    play(200);
    const std::vector<host::PlayedAudioBuffer> played = host::audioQueuePlayedBuffers(output.queue());
    ASSERT_GE(played.size(), 8u);
    EXPECT_EQ(played[0].bytes, kBlockBytes);
    EXPECT_EQ(played[0].userData, 0u);
    EXPECT_EQ(played[1].bytes, IosSoundOutput::kPrimerBytes);
    EXPECT_EQ(played[1].userData, 1u);
    for (size_t i = 2; i < played.size(); ++i) {
        EXPECT_EQ(played[i].bytes, kBlockBytes) << i;
        // Play order 2 is block 0 again and order 3 is block 1, so the index's parity gives the
        // block.
        EXPECT_EQ(played[i].userData, i % 2) << "the two blocks alternate";
        EXPECT_GE(played[i].startNanos, played[i - 1].startNanos);
    }
    // Silence first (1024 + 32 frames), then the tone without a gap or a repeat.
    const std::vector<int16_t> left = leftSamples(host::audioQueueCapturedBytes(output.queue()));
    ASSERT_GT(left.size(), 1056u + 4096u);
    // ASSERT stops at the first wrong sample; an EXPECT would report thousands after one slip.
    for (size_t i = 0; i < 1056; ++i) ASSERT_EQ(left[i], 0) << i;
    // Frame 1056 is the first of the tone and holds 1, frame 1057 holds 2, and so on through the
    // wrap.
    for (size_t i = 1056; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t(i - 1055)) << i;
    // About 200 ms of audio was heard: the queue runs at most one block ahead.
    EXPECT_NEAR(double(left.size()) / 44.1, 200.0, 24.0);

    EXPECT_TRUE(output.stopOutput());
    EXPECT_FALSE(output.isOutputOpen());
}

TEST_F(SoundOutputWorld, ABlockLongerThanAQueueBufferIsCutAndTheTakenCountSaysSo) {
    mixer.blockBytes = 5000;
    // The fixture has already allocated blocks of 4096 bytes, and allocateBuffer keeps storage
    // that is not empty, so each is cleared first.
    for (uint32_t i = 0; i < 8; ++i) {
        mixer.storage[i].clear();
        mixer.allocateBuffer(i);
    }
    ASSERT_TRUE(output.startOutput());
    // 4096 of the 5000 bytes are taken; the other 904 do not fit in the queue buffer.
    EXPECT_EQ(mixer.headers[0].taken, kBlockBytes);
    // The primer puts only kPrimerBytes in the queue, yet the block is reported as taken up to the
    // full queue buffer.
    EXPECT_EQ(mixer.headers[1].taken, kBlockBytes) << "a primer takes the block too";
    play(30);
    const auto played = host::audioQueuePlayedBuffers(output.queue());
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[0].bytes, kBlockBytes);
    EXPECT_EQ(played[1].bytes, IosSoundOutput::kPrimerBytes);
}

// A failed open is recorded and leaves the output closed and usable; the open that
// succeeds after it starts like a first one, with all blocks refilled.
TEST_F(SoundOutputWorld, FailedOpensAreRecordedAndALaterOpenStartsAfresh) {
    // The two calls fail at different stages: one leaves no queue at all, the other comes when a
    // queue exists and must be given up again.
    for (const auto call : {host::AudioQueueCall::kNewOutput, host::AudioQueueCall::kStart}) {
        const host::OSStatus status =
            call == host::AudioQueueCall::kStart ? host::kAudioQueueErr_CannotStart : -50;
        // The failure applies to the next such call only, so the second startOutput of the round
        // goes through.
        host::failNextAudioQueueCall(call, status);
        EXPECT_FALSE(output.startOutput());
        EXPECT_FALSE(output.isOutputOpen());
        EXPECT_EQ(output.lastError(), status);
        // Drops what the failed open may have queued, so the count below belongs to the successful
        // one.
        mixer.queued.clear();
        ASSERT_TRUE(output.startOutput());
        EXPECT_EQ(output.lastError(), host::noErr);
        EXPECT_EQ(mixer.queued.size(), 2u) << "blocks 0 and 1 (2 to 7 given back)";
        output.stopOutput();
        // The open released blocks 2 to 7; giving them memory again lets the next round start like
        // the first.
        for (uint32_t i = 0; i < 8; ++i) mixer.allocateBuffer(i);
    }
}

// A second open must not register again, or one close would leave a listener behind for an output
// that is shut.
TEST_F(SoundOutputWorld, OpeningTwiceKeepsOneQueueAndOneInterruptionListener) {
    ASSERT_TRUE(output.startOutput());
    const host::AudioQueueRef queue = output.queue();
    ASSERT_TRUE(output.startOutput());
    EXPECT_EQ(output.queue(), queue);
    EXPECT_EQ(AudioSessionManager::interruptionListenerCount(), 1u);
    output.stopOutput();
    EXPECT_EQ(AudioSessionManager::interruptionListenerCount(), 0u);
}

// The volume read at the first open is remembered and written to the next queue. The local starts
// at 1, so the final 0 must come from the queue.
TEST_F(SoundOutputWorld, AFailedVolumeReadLeavesVolumeZeroAndALaterOpenSetsIt) {
    host::failNextAudioQueueCall(host::AudioQueueCall::kGetParameter, -1);
    ASSERT_TRUE(output.startOutput());
    EXPECT_EQ(output.volume(), 0.0f);
    output.stopOutput();
    ASSERT_TRUE(output.startOutput());
    float volume = 1;
    ASSERT_EQ(host::AudioQueueGetParameter(output.queue(), host::kAudioQueueParam_Volume, &volume),
              host::noErr);
    EXPECT_EQ(volume, 0.0f);
}

// The beginning of an interruption does not activate the session; its end does, and then starts
// the queue again. If that start fails the output closes, so it does not stay open without sound.
TEST_F(SoundOutputWorld, TheEndOfAnInterruptionRestartsARunningQueueOrClosesTheOutput) {
    ASSERT_TRUE(output.startOutput());
    host::postAudioSessionInterruption(host::kAudioSessionBeginInterruption);
    EXPECT_TRUE(host::AVAudioSession::sharedInstance().calls().back().selector != "setActive:error:");
    host::postAudioSessionInterruption(host::kAudioSessionEndInterruption);
    EXPECT_EQ(host::AVAudioSession::sharedInstance().calls().back().selector, "setActive:error:");
    EXPECT_TRUE(host::AVAudioSession::sharedInstance().isActive());
    EXPECT_TRUE(output.isOutputOpen());
    host::failNextAudioQueueCall(host::AudioQueueCall::kStart, host::kAudioQueueErr_CannotStart);
    host::postAudioSessionInterruption(host::kAudioSessionEndInterruption);
    EXPECT_FALSE(output.isOutputOpen());
}

TEST_F(SoundOutputWorld, ResigningActiveQueuesEveryFreeBlockAndResumingGoesBackToTwo) {
    ASSERT_TRUE(output.startOutput());
    // Block 0 lasts 23.2 ms, so by now the two blocks are in regular rotation. Clearing the list
    // leaves just what pauseHook queues.
    play(30);
    mixer.queued.clear();
    output.pauseHook();
    EXPECT_TRUE(IosSoundOutput::resignedActive());
    // The free queue buffers (six) take the mixer's blocks 2 to 7.
    std::vector<uint32_t> blocks;
    for (const auto& [block, latency] : mixer.queued) blocks.push_back(block);
    // The eight queue buffers less the two in use. The six blocks add about 139 ms of sound.
    EXPECT_EQ(blocks, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
    for (uint32_t block = 2; block < 8; ++block) EXPECT_FALSE(mixer.isBufferFree(block)) << block;
    IosSoundOutput::resumeHook();
    EXPECT_FALSE(IosSoundOutput::resignedActive());
    // Eight blocks last about 186 ms, so within 200 ms each one queued before the resume has
    // played and blocks 2 to 7 can be released.
    play(200);
    for (uint32_t block = 2; block < 8; ++block) EXPECT_TRUE(mixer.isBufferFree(block)) << block;
}

// A paused player closes the output and its resume opens it again: the reopened queue
// starts with the silent primers and the mix goes on where it stopped.
TEST_F(SoundOutputWorld, CloseUnderTheSoundLockAndReopenGoOnWithTheMix) {
    ASSERT_TRUE(output.startOutput());
    play(100);
    // Counts what was mixed, including blocks queued but not yet heard when the output closes. The
    // tone after the reopening continues from here, not from the last sample heard.
    const int32_t mixedBefore = mixer.counter;
    {
        // The caller already holds the lock that the refill works under, so a close that waited
        // for a callback needing it could not finish.
        Zunder::CriticalSectionLocker hold(&mixer.lock);
        EXPECT_TRUE(output.stopOutput());
    }
    for (uint32_t i = 0; i < 8; ++i) mixer.allocateBuffer(i);
    ASSERT_TRUE(output.startOutput());
    play(100);
    // The reopened output has a new queue, so these bytes begin with its own silence: 1024 frames
    // of block 0 and 32 of the primer.
    const std::vector<int16_t> left = leftSamples(host::audioQueueCapturedBytes(output.queue()));
    ASSERT_GT(left.size(), 1056u);
    for (size_t i = 0; i < 1056; ++i) ASSERT_EQ(left[i], 0) << i;
    EXPECT_EQ(left[1056], int16_t(mixedBefore + 1));
}

struct SessionCase {
    const char* name;
    SoundPlaybackMode mode;
    bool capturing;
    const std::string* category;
};

// The last row sets ambient during a capture and still expects Playback, the category left by
// media mode: while a microphone records, the mode does not change it.
TEST_F(SoundOutputWorld, ThePlaybackModeChoosesTheCategoryUnlessAMicrophoneRecords) {
    const SessionCase cases[] = {
        {"media", SoundPlaybackMode::kMedia, false, &host::AVAudioSessionCategoryPlayback},
        {"voice", SoundPlaybackMode::kVoice, false, &host::AVAudioSessionCategoryPlayAndRecord},
        {"ambient", SoundPlaybackMode::kAmbient, false, &host::AVAudioSessionCategoryAmbient},
        {"ambient while recording", SoundPlaybackMode::kAmbient, true, &host::AVAudioSessionCategoryPlayback},
    };
    ASSERT_TRUE(output.startOutput());
    for (const SessionCase& c : cases) {
        // Each case starts from media mode, so the category left by the row before cannot pass for
        // a result.
        output.applyPlaybackMode(SoundPlaybackMode::kMedia);
        // Begins and ends are paired, so the next case starts with no capture running.
        if (c.capturing) AudioSessionManager::beginCapture();
        output.applyPlaybackMode(c.mode);
        EXPECT_EQ(host::AVAudioSession::sharedInstance().category(), *c.category) << c.name;
        if (c.capturing) AudioSessionManager::endCapture();
    }
    // Ambient ends with the Bluetooth options; closing the last microphone in media mode
    // goes back to Playback.
    output.applyPlaybackMode(SoundPlaybackMode::kAmbient);
    EXPECT_EQ(host::AVAudioSession::sharedInstance().categoryOptions(),
              host::AVAudioSessionCategoryOptionAllowBluetoothA2DP);
    output.applyPlaybackMode(SoundPlaybackMode::kMedia);
    AudioSessionManager::beginCapture();
    // Puts the session in the category of a recording microphone by hand. Without this it would be
    // Playback already and the check after endCapture would show nothing.
    host::AVAudioSession::sharedInstance().setCategory_error(host::AVAudioSessionCategoryPlayAndRecord,
                                                             nullptr);
    AudioSessionManager::endCapture();
    EXPECT_EQ(host::AVAudioSession::sharedInstance().category(), host::AVAudioSessionCategoryPlayback);
}

TEST_F(SoundOutputWorld, TheSpeakerRouteFollowsHeadphonesCaptureAndTheVoiceSpeakerphone) {
    host::AVAudioSession& session = host::AVAudioSession::sharedInstance();
    // The first list holds the inputs, empty here, and the second the outputs. It is set before
    // the output opens, so the headphones are there from the start.
    session.setCurrentRoute({{}, {{host::AVAudioSessionPortHeadphones}}});
    ASSERT_TRUE(output.startOutput());
    AudioSessionManager::addRouteChangeListener();
    EXPECT_TRUE(AudioSessionManager::headphonesConnected());
    AudioSessionManager::beginCapture();
    EXPECT_EQ(session.portOverride(), host::AVAudioSessionPortOverrideNone) << "headphones keep the sound";
    // Unplugging during capture in media mode routes the output to the speaker.
    host::postAudioSessionRouteChange(host::kAudioSessionRouteChangeReason_OldDeviceUnavailable);
    // The session's route was not changed and still lists the headphones; the answer follows the
    // reason posted with the route change.
    EXPECT_FALSE(AudioSessionManager::headphonesConnected());
    EXPECT_EQ(session.portOverride(), host::AVAudioSessionPortOverrideSpeaker);
    AudioSessionManager::endCapture();

    // Voice: the speakerphone switch turns the override on; off, it is taken back.
    output.applyPlaybackMode(SoundPlaybackMode::kVoice);
    // No capture runs at this point, so the override comes from the voice mode and the switch
    // alone.
    output.setUseSpeakerphoneForVoice(true);
    EXPECT_TRUE(output.useSpeakerphoneForVoice());
    EXPECT_EQ(session.portOverride(), host::AVAudioSessionPortOverrideSpeaker);
    output.setUseSpeakerphoneForVoice(false);
    EXPECT_EQ(session.portOverride(), host::AVAudioSessionPortOverrideNone);
}

// The threaded queue calls back from its own thread while the main thread switches the
// tone on and off under the sound lock; every block heard is whole: all silence, or a
// run of the tone carrying on from the last one.
TEST_F(SoundOutputWorld, TheThreadedQueueRefillsFromItsThreadWhileTheMainThreadStartsAndStopsTheTone) {
    // Replaces the fixture's virtual clock until the test ends, since the queue's thread runs on
    // real time and nobody calls play(). The clock is declared first so that it outlives its use.
    Zunder::SystemClock system;
    Zunder::ScopedClockSource realTime{system};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    ASSERT_TRUE(output.startOutput());
    ASSERT_EQ(host::audioQueueForm(output.queue()), host::AudioQueueOutputForm::kThreaded);
    // Twelve rounds of 15 ms are 180 ms, with the tone on in the even ones. A round is shorter
    // than a block, so many switches come while one is playing.
    for (int round = 0; round < 12; ++round) {
        mixer.setTone(round % 2 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    const host::AudioQueueRef queue = output.queue();
    std::vector<uint8_t> bytes;
    {
        // Held longer than a block lasts, the sound lock has the next callback waiting
        // for it when the output closes.
        Zunder::CriticalSectionLocker hold(&mixer.lock);
        // More than two blocks of 23.2 ms, so both run out while the callback waits for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // Copied before the close, while the queue is still open.
        bytes = host::audioQueueCapturedBytes(queue);
        EXPECT_TRUE(output.stopOutput())
            << "closing under the sound lock does not wait on a blocked callback";
    }
    const std::vector<int16_t> left = leftSamples(bytes);
    ASSERT_GT(left.size(), 4096u) << "the thread played";
    // The last tone value heard. Silent blocks leave it alone, so a tone block after a pause must
    // go on from it: 1 to 1024, silence, then 1025.
    int16_t last = 0;
    // Starts behind the opening silence of 1024 + 32 frames and goes by whole blocks; a shorter
    // rest at the end is not checked.
    for (size_t block = 1056; block + 1024 <= left.size(); block += 1024) {
        // The first sample decides which kind of block it is. A tone sample is 0 only after 65536
        // counts, and this run of about 240 ms plays some 10600 frames.
        if (left[block] == 0) {
            for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(left[block + i], 0) << block;
            continue;
        }
        for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(left[block + i], int16_t(last + 1 + int16_t(i))) << block;
        last = left[block + 1023];
    }
}

}  // namespace
}  // namespace ios
