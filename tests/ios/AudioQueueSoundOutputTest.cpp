/*
 * Drives the live sound output through a captured audio queue on a virtual clock and examines the
 * bytes it played. ChunkStream hands out chunks filled with rising byte values, so order and
 * silence can be read from the capture, and it counts the chunks not yet returned. LiveOutputWorld
 * resets the process-wide audio state before each test, and its play method advances the clock and
 * pumps the queue. The last test runs a threaded queue in real time, to let a stop meet a callback
 * in progress.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioQueueSoundOutput.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "tests/support/TestTime.h"

namespace ios {
namespace {

using coreplayer::SoundChunk;

constexpr uint32_t kMono16At8k = 1u << 1;  // codec 0

// A stream with a pool of chunks; each fill writes the next byte value, while audio is
// left to give.
struct ChunkStream : coreplayer::LiveSoundStream {
    uint32_t format() const override {
        // A stalled callback has started and waits a while before taking the device's lock.
        if (stallCallback && std::this_thread::get_id() != testThread && !callbackStalled.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return formatWord;
    }
    uint32_t sampleRate() const override { return rate; }
    SoundChunk* takeFreeChunk(uint32_t bytes) override {
        std::lock_guard<std::mutex> hold(mutex);
        // Each Owned sits behind its own pointer, so a chunk's address stays valid while the
        // vector grows; entries live as long as the stream, even after release.
        owned.push_back(std::make_unique<Owned>());
        Owned& chunk = *owned.back();
        chunk.storage.assign(bytes, 0);
        chunk.chunk.data = chunk.storage.data();
        chunk.chunk.capacity = bytes;
        ++out;
        return &chunk.chunk;
    }
    bool fillChunk(SoundChunk& chunk) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (chunksToGive == 0) return false;
        --chunksToGive;
        chunk.bytes = std::min(chunk.capacity, chunkBytes);
        // Counting up before the write makes the first chunk all 1s, so audio differs from
        // silence, which is 0.
        std::memset(chunk.data, ++nextValue, chunk.bytes);
        return true;
    }
    void releaseChunk(SoundChunk*) override {
        std::lock_guard<std::mutex> hold(mutex);
        --out;
    }

    struct Owned {
        SoundChunk chunk;
        std::vector<uint8_t> storage;
    };
    std::mutex mutex;
    std::atomic<bool> stallCallback{false};
    std::thread::id testThread = std::this_thread::get_id();
    mutable std::atomic<bool> callbackStalled{false};
    uint32_t formatWord = kMono16At8k;
    uint32_t rate = 8000;
    uint32_t chunkBytes = 800;
    uint32_t chunksToGive = 0;
    uint8_t nextValue = 0;
    int32_t out = 0;  // chunks taken and not given back
    std::vector<std::unique_ptr<Owned>> owned;
};

struct LiveOutputWorld : ::testing::Test {
    LiveOutputWorld() {
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::resetAudioSession();
        host::AVAudioSession::sharedInstance().reset();
        AudioSessionManager::resetForTesting();
    }
    void play(uint64_t millis, AudioQueueSoundOutput& output) {
        // Steps of one millisecond let buffers come due one after another with refills in between;
        // after a stop the queue is null and only the clock moves.
        for (uint64_t i = 0; i < millis; ++i) {
            clock.advance(kMillisecond);
            if (output.queue()) host::audioQueuePumpDue(output.queue());
        }
    }
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    ChunkStream stream;
};

// Bit 0 of the format means stereo, bit 1 means 16-bit samples, and the codec starts at bit 4.
// Stereo 16-bit at 44100 is 176400 bytes a second, a tenth of which is 17640; A-law at 8000 counts
// as 16000 bytes a second, and 40 ms of that is 640. The 11025 row rounds 1102.5 down.
TEST(AudioQueueSoundOutputSizes, BuffersHoldATenthOfASecondOrFortyMillisecondsForVoiceCodecs) {
    struct Case {
        uint32_t format, rate, bytes;
    } cases[] = {
        {0x3, 44100, 17640},            // stereo 16-bit
        {0x2, 22050, 4410},             // mono 16-bit
        {0x0, 11025, 1102},             // mono 8-bit
        {0x2 | 7u << 4, 8000, 640},     // A-law
        {0x2 | 8u << 4, 8000, 640},     // mu-law
        {0x2 | 11u << 4, 16000, 1280},  // Speex
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioQueueSoundOutput::bufferBytesFor(c.format, c.rate), c.bytes)
            << c.format << " " << c.rate;
}

TEST_F(LiveOutputWorld, ChunksPlayWholeInOrderAndAnEmptyStreamSendsHalfBuffersOfSilence) {
    AudioQueueSoundOutput output(stream);
    EXPECT_TRUE(AudioSessionManager::sessionInitialized());
    ASSERT_TRUE(output.start());
    ASSERT_TRUE(output.running());
    EXPECT_EQ(output.bufferBytes(), 1600u);
    // Priming found nothing to play: eight half buffers of silence.
    play(800, output);
    auto played = host::audioQueuePlayedBuffers(output.queue());
    ASSERT_GE(played.size(), 8u);
    for (const auto& buffer : played) EXPECT_EQ(buffer.bytes, 800u);

    // Two chunks of 800 bytes fill one buffer; the top-up takes at most two per callback.
    stream.chunksToGive = 6;
    const size_t before = played.size();
    play(2000, output);
    played = host::audioQueuePlayedBuffers(output.queue());
    const std::vector<uint8_t> bytes = host::audioQueueCapturedBytes(output.queue());
    std::vector<uint8_t> heard;
    // This is the offset of buffer i in the joined capture. A chunk is 800 equal bytes, so one
    // byte at the start and one 800 further on identify both chunks of a 1600 byte buffer.
    size_t at = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        if (i >= before && bytes[at] != 0) heard.push_back(bytes[at]);
        if (i >= before && played[i].bytes == 1600 && bytes[at] != 0) heard.push_back(bytes[at + 800]);
        at += played[i].bytes;
    }
    EXPECT_EQ(heard, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stream.out, 0) << "every chunk went back to the stream";
    output.close();
    EXPECT_FALSE(output.running());
    EXPECT_FALSE(output.enabled());
}

TEST_F(LiveOutputWorld, APausedOutputKeepsItsQueueRunningWithFullBuffersOfSilence) {
    AudioQueueSoundOutput output(stream);
    ASSERT_TRUE(output.start());
    output.pause();
    EXPECT_TRUE(output.isPaused());
    SoundChunk ignored;
    output.enqueueChunk(&ignored);
    EXPECT_EQ(output.pendingCount(), 0u) << "chunks are ignored while paused";
    stream.chunksToGive = 10;
    play(2000, output);
    EXPECT_TRUE(output.running());
    const auto played = host::audioQueuePlayedBuffers(output.queue());
    ASSERT_GT(played.size(), 16u);
    // The first eight buffers were primed by start() before the pause, 50 ms each, so full ones
    // are expected from index 8. The 2000 ms hold about 8 + 1600 / 100 = 24 buffers.
    for (size_t i = 8; i < played.size(); ++i) EXPECT_EQ(played[i].bytes, 1600u) << i;
    for (uint8_t byte : host::audioQueueCapturedBytes(output.queue())) ASSERT_EQ(byte, 0);
    output.resume();
    EXPECT_FALSE(output.isPaused());
}

TEST_F(LiveOutputWorld, StoppingGivesThePendingChunksBackAndDisablesTheDeviceForGood) {
    AudioQueueSoundOutput output(stream);
    ASSERT_TRUE(output.start());
    std::vector<SoundChunk*> handed;
    // The clock stands still here, so the three chunks stay pending until stop() has to return
    // them.
    for (int i = 0; i < 3; ++i) {
        handed.push_back(stream.takeFreeChunk(100));
        output.enqueueChunk(handed.back());
    }
    EXPECT_EQ(output.pendingCount(), 3u);
    output.stop();
    EXPECT_EQ(output.pendingCount(), 0u);
    EXPECT_EQ(stream.out, 0);
    EXPECT_EQ(output.queue(), nullptr);
    EXPECT_FALSE(output.enabled());
}

// A callback that has begun when the device stops takes the device's lock after the
// stop has taken it: the stop must not hold it while it waits for the callback.
TEST_F(LiveOutputWorld, AThreadedQueueStopsWhileItsCallbackWaitsForTheDeviceLock) {
    Zunder::SystemClock system;
    Zunder::ScopedClockSource realTime{system};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    stream.rate = 44100;
    stream.formatWord = 0x3;
    stream.chunkBytes = 17640 / 2;
    stream.chunksToGive = 1000;
    AudioQueueSoundOutput output(stream);
    ASSERT_TRUE(output.start());
    output.pause();
    output.resume();
    // The stall is armed only after start, pause and resume, and it happens once, because format()
    // exchanges the flag before it sleeps.
    stream.stallCallback = true;
    while (!stream.callbackStalled) std::this_thread::yield();
    // The callback is now in its 50 ms sleep; a stop that kept the lock while waiting for it would
    // hang here, not fail an expectation.
    output.close();
    EXPECT_FALSE(output.running());
    EXPECT_EQ(stream.out, 0);
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
}

}  // namespace
}  // namespace ios
