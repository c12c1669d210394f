/*
 * Feeds the mixer's blocks to an audio queue and uses the queue's callback to ask for more.
 * startOutput sets the session up, creates and starts the queue, and then has the mixer fill every
 * block; submitBuffer copies a block into a free queue buffer and enqueues it. When a buffer has
 * been played, refillFromQueue marks it free and has the mixer refill the block it carried, which
 * keeps the cycle going. The sound lock guards this exchange, and `m_started` tells the callback
 * when to give up waiting for it. The resigned-active flag is shared by all outputs of the
 * process.
 */
#include "ios/shell/audio/IosSoundOutput.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "host/audiotoolbox/MachTime.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"

namespace ios {

namespace {

using coreplayer::SoundPlaybackMode;

// Written on the main thread, read on the queue's thread.
std::atomic<bool> gResignedActive{false};

// Converts host clock ticks to nanoseconds, or to 0 if the timebase could not be read. Dividing
// first keeps the product from overflowing and drops less than one `numer` of nanoseconds: with a
// timebase of 125/3, 100 ticks give 33 * 125 = 4125. That is fine for delays counted in
// milliseconds.
uint64_t machNanos(uint64_t time) {
    static const host::mach_timebase_info_data_t timebase = [] {
        host::mach_timebase_info_data_t info{0, 0};
        host::mach_timebase_info(&info);
        return info;
    }();
    return timebase.denom == 0 ? 0 : timebase.numer * (time / timebase.denom);
}

// The pointer field holds a plain integer and must never be dereferenced: zero and up is a mixer
// block, negative values are the markers.
intptr_t carried(host::AudioQueueBufferRef buffer) {
    return reinterpret_cast<intptr_t>(buffer->mUserData);
}
void carry(host::AudioQueueBufferRef buffer, intptr_t block) {
    buffer->mUserData = reinterpret_cast<void*>(block);
}

}  // namespace

IosSoundOutput::IosSoundOutput(coreplayer::SoundMixBuffers& mixer) : m_mixer(mixer) {}

IosSoundOutput::~IosSoundOutput() {
    stopOutput();
}

void IosSoundOutput::setUseSpeakerphoneForVoice(bool on) {
    // Kept here as well as in the session rules, because applyPlaybackMode hands this output's own
    // choice over again when it enters voice mode.
    m_useSpeakerphone = on;
    AudioSessionManager::setUseSpeakerphoneForVoice(on);
    AudioSessionManager::applySpeakerRoute();
}

void IosSoundOutput::applyPlaybackMode(SoundPlaybackMode mode) {
    if (mode != SoundPlaybackMode::kMedia && mode != SoundPlaybackMode::kVoice &&
        mode != SoundPlaybackMode::kAmbient)
        return;
    // The mode and the switch are stored before the category and route are set, since
    // applySpeakerRoute reads them. If a microphone is recording, the category stays as it is for
    // now and endCapture picks up the stored mode.
    m_playbackMode = mode;
    AudioSessionManager::setPlaybackMode(mode);
    if (mode == SoundPlaybackMode::kVoice) AudioSessionManager::setUseSpeakerphoneForVoice(m_useSpeakerphone);
    AudioSessionManager::setAudioCategory(AudioSessionManager::categoryForMode(mode));
    AudioSessionManager::applySpeakerRoute();
}

void IosSoundOutput::configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) {
    // 44100 Hz, 16-bit, stereo.
    format |= 0xf;
    bufferCount = 2;
    bufferBytes = kBufferBytes;
}

bool IosSoundOutput::startOutput() {
    AudioSessionManager::initializeAudioSession();
    if (!m_interruptionListenerSet) {
        AudioSessionManager::addInterruptionListener(interruptionListener, this);
        m_interruptionListenerSet = true;
    }
    // The mixer opens an output that is not open; a second open keeps the running queue
    // rather than leaving it playing unowned.
    if (m_queue) return true;
    // Sets the category and route for the mode before the queue exists, so that it starts under
    // the right session settings.
    applyPlaybackMode(m_playbackMode);
    {
        Zunder::CriticalSectionLocker lock(&m_mixer.soundLock());
        m_mixer.prepareScratchBuffers();
    }

    m_format = {};
    m_format.mSampleRate = 44100.0;
    m_format.mFormatID = host::kAudioFormatLinearPCM;
    m_format.mFormatFlags = host::kLinearPCMFormatFlagIsSignedInteger | host::kLinearPCMFormatFlagIsPacked;
    m_format.mBytesPerPacket = 4;
    m_format.mFramesPerPacket = 1;
    m_format.mBytesPerFrame = 4;
    m_format.mChannelsPerFrame = 2;
    m_format.mBitsPerChannel = 16;

    // Held in a local until it runs: after a failed start `m_queue` is still null and the output
    // counts as closed.
    host::AudioQueueRef queue = nullptr;
    // No run loop: the callback runs on the queue's own thread.
    if (const host::OSStatus status =
            host::AudioQueueNewOutput(&m_format, outputCallback, this, nullptr, nullptr, 0, &queue)) {
        m_lastError = status;
        return false;
    }
    // submitBuffer takes the first free buffer, so the first block goes out whole from buffer 0
    // and each of the other buffers carries a primer on its first use. A full buffer is 1024
    // frames, about 23 ms; a primer is 32 frames, under 1 ms.
    for (uint32_t i = 0; i < kQueueBuffers; ++i) {
        host::AudioQueueAllocateBuffer(queue, kBufferBytes, &m_buffers[i]);
        carry(m_buffers[i], i == 0 ? kFreeBuffer : kUnusedBuffer);
    }
    if (const host::OSStatus status = host::AudioQueueStart(queue, nullptr)) {
        host::AudioQueueDispose(queue, true);
        // Disposing of the queue frees its buffers too, so the pointers to them must go.
        m_buffers = {};
        m_lastError = status;
        return false;
    }
    m_queue = queue;
    m_lastError = host::noErr;
    // Must be set before the blocks are filled below, because submitBuffer ignores blocks while
    // the output is not started.
    m_started = true;
    {
        Zunder::CriticalSectionLocker lock(&m_mixer.soundLock());
        for (uint32_t block = 0; block < kQueueBuffers; ++block) m_mixer.fillBuffer(block, true);
    }
    // A negative volume means none has been read yet. The first start takes over the queue's own
    // value, or 0 if it cannot be read; later starts give that value to the new queue.
    if (m_volume < 0) {
        float volume = 0;
        if (host::AudioQueueGetParameter(m_queue, host::kAudioQueueParam_Volume, &volume) != host::noErr)
            volume = 0;
        m_volume = volume;
    } else {
        host::AudioQueueSetParameter(m_queue, host::kAudioQueueParam_Volume, m_volume);
    }
    return true;
}

// Can be called at any time, also twice or after a failed start, because each step checks whether
// there is something to undo. The destructor and teardown rely on this.
bool IosSoundOutput::stopOutput() {
    if (m_interruptionListenerSet) {
        AudioSessionManager::removeInterruptionListener(interruptionListener, this);
        m_interruptionListenerSet = false;
    }
    // Cleared before the queue is stopped. The immediate stop waits for a callback in progress,
    // and one that is trying for the sound lock gives up only when it sees this flag down.
    m_started = false;
    if (m_queue) {
        host::AudioQueueStop(m_queue, true);
        host::AudioQueueDispose(m_queue, true);
        m_queue = nullptr;
        m_buffers = {};
    }
    m_lastError = host::noErr;
    return true;
}

void IosSoundOutput::submitBuffer(coreplayer::SoundOutputBuffer& block) {
    if (!m_started) return;
    block.taken = 0;
    auto free = std::find_if(m_buffers.begin(), m_buffers.end(), [](host::AudioQueueBufferRef buffer) {
        return buffer && (carried(buffer) == kFreeBuffer || carried(buffer) == kUnusedBuffer);
    });
    // With every buffer in flight the block is left with `taken` at 0, so nothing of it counts as
    // accepted.
    if (free == m_buffers.end()) return;
    host::AudioQueueBufferRef buffer = *free;
    const intptr_t marker = carried(buffer);
    const uint32_t n = std::min(block.size, buffer->mAudioDataBytesCapacity);
    // A buffer's first use plays at most 128 bytes of the block, yet `taken` below reports the
    // full size, so the rest of that block is not offered again.
    const uint32_t bytes = marker == kUnusedBuffer ? std::min(n, kPrimerBytes) : n;
    std::memcpy(buffer->mAudioData, block.data, bytes);
    buffer->mAudioDataByteSize = bytes;
    block.taken = n;
    // The block is noted before enqueuing because the callback learns from it which block has
    // finished. On failure the old marker is put back, so an unused buffer still gets its primer
    // next time.
    carry(buffer, block.index);
    host::AudioTimeStamp start{};
    if (host::AudioQueueEnqueueBufferWithParameters(m_queue, buffer, 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                                    &start) != host::noErr) {
        // Not queued: the buffer stays free for the next block, and the mixer hears of no
        // play time for this one.
        carry(buffer, marker);
        return;
    }
    uint32_t delayMs = 0;
    if (start.mFlags & host::kAudioTimeStampHostTimeValid) {
        const uint64_t at = machNanos(start.mHostTime);
        const uint64_t now = machNanos(host::mach_absolute_time());
        // The comparison keeps the unsigned difference from wrapping when the start time has
        // already passed; the delay is then 0, as it is without a valid host time. A start
        // 23,500,000 ns ahead gives 23 ms.
        if (at > now) delayMs = uint32_t((at - now) / 1'000'000);
    }
    m_mixer.markBufferQueued(block.index, delayMs);
    if (!gResignedActive)
        for (uint32_t other = 2; other < coreplayer::kMaxSoundOutputBuffers; ++other)
            m_mixer.releaseBuffer(other);
}

// Polls for the lock instead of blocking on it, so that a stop made with the lock held can finish.
// On true the caller owns the lock and must unlock it.
bool IosSoundOutput::enterSoundLockWhileStarted() {
    Zunder::PlatformCriticalSection& lock = m_mixer.soundLock();
    for (;;) {
        if (!m_started) return false;
        // The section is recursive; a trylock on its mutex succeeds when no other thread
        // holds it.
        if (!lock.created() || pthread_mutex_trylock(lock.nativeMutex()) == 0) {
            // The output may have been stopped between the first check and getting the lock, so
            // the flag is read again and the lock handed back if it is down.
            if (m_started) return true;
            lock.unlock();
            return false;
        }
        std::this_thread::yield();
    }
}

// The queue's thread. It takes only the sound lock: the mixer allocates nothing from the
// collector, stores through no write barrier and runs no script on this path, so no heap
// entry frame is needed.
void IosSoundOutput::outputCallback(void* userData, host::AudioQueueRef, host::AudioQueueBufferRef buffer) {
    static_cast<IosSoundOutput*>(userData)->refillFromQueue(buffer);
}

void IosSoundOutput::refillFromQueue(host::AudioQueueBufferRef buffer) {
    if (!enterSoundLockWhileStarted()) return;
    const intptr_t block = carried(buffer);
    // The block number is read first, then the buffer is freed before the mixer refills, so that a
    // block submitted during the refill finds this buffer available.
    carry(buffer, kFreeBuffer);
    // The range check keeps the negative markers from turning into huge block numbers in the
    // conversion to unsigned.
    if (block >= 0 && block < intptr_t(coreplayer::kMaxSoundOutputBuffers))
        m_mixer.fillBuffer(uint32_t(block), false);
    m_mixer.soundLock().unlock();
}

void IosSoundOutput::pauseHook() {
    // Set even when this output is not started, so that an output opened later also keeps its
    // blocks 2 to 7.
    gResignedActive = true;
    if (!m_started) return;
    Zunder::CriticalSectionLocker lock(&m_mixer.soundLock());
    // Finds the highest queue buffer that carries a block; the loop below begins one past it and
    // goes once round all eight. With `last` at 1 the order is 2 to 7, then 0 and 1; with none in
    // use, -1 + 1 makes it start at 0.
    int32_t last = -1;
    for (uint32_t i = 0; i < kQueueBuffers; ++i)
        if (m_buffers[i] && carried(m_buffers[i]) >= 0) last = int32_t(i);
    for (uint32_t step = 1; step <= kQueueBuffers; ++step) {
        const uint32_t block = uint32_t(last + int32_t(step)) % kQueueBuffers;
        // Blocks still in use are passed over; refilling one would overwrite sound that is waiting
        // to be played.
        if (!m_mixer.isBufferFree(block)) continue;
        m_mixer.allocateBuffer(block);
        m_mixer.fillBuffer(block, false);
    }
}

void IosSoundOutput::resumeHook() {
    // Nothing is released here: the next successful submitBuffer sees the flag down and gives
    // blocks 2 to 7 back.
    gResignedActive = false;
}

bool IosSoundOutput::resignedActive() {
    return gResignedActive;
}

void IosSoundOutput::interruptionListener(void* clientData, uint32_t interruptionState) {
    static_cast<IosSoundOutput*>(clientData)->handleInterruption(interruptionState);
}

void IosSoundOutput::handleInterruption(uint32_t interruptionState) {
    if (!m_queue) return;
    uint32_t running = 0;
    uint32_t size = sizeof running;
    host::AudioQueueGetProperty(m_queue, host::kAudioQueueProperty_IsRunning, &running, &size);
    // State 0 is the end of an interruption. Its beginning, and a queue that does not report
    // itself running, need nothing here.
    if (interruptionState != 0 || !running) return;
    host::AVAudioSession::sharedInstance().setActive_error(true, nullptr);
    // The session has to be active again before the queue can start. If the start fails the output
    // closes, so isOutputOpen turns false and it can be opened afresh.
    if (host::AudioQueueStart(m_queue, nullptr) != host::noErr) stopOutput();
}

}  // namespace ios
