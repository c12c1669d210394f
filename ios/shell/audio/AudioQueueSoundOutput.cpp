/*
 * Plays a live sound stream through an audio queue with a small set of reused buffers. `start`
 * creates the queue and fills its buffers; from then on the queue hands back each finished buffer
 * to `fill`, which copies pending chunks into it, tops up the pending list from the stream and
 * enqueues the buffer again. The pending list is shared between the queue's thread and the
 * callers, and `m_lock` guards it. `stop` detaches the queue and the list, and `close` also ends
 * the interruption listening.
 */
#include "ios/shell/audio/AudioQueueSoundOutput.h"

#include <algorithm>
#include <cstring>

#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "media/sound/SoundSamples.h"

namespace ios {

namespace {

// The codec is the twelve bits above the lowest four: 0xb6 gives 11, which is Speex.
uint32_t codecOf(uint32_t format) {
    return (format >> 4) & 0xfff;
}

// G.711 A-law, G.711 mu-law and Speex play in 40 ms buffers.
bool isShortBufferCodec(uint32_t codec) {
    return codec == 7 || codec == 8 || codec == 11;
}

}  // namespace

AudioQueueSoundOutput::AudioQueueSoundOutput(coreplayer::LiveSoundStream& stream) : m_stream(stream) {
    m_lock.initMutex();
    AudioSessionManager::initializeAudioSession();
}

AudioQueueSoundOutput::~AudioQueueSoundOutput() {
    // Closing takes the lock through `stop`, so the mutex can be destroyed only afterwards.
    close();
    m_lock.destroyMutex();
}

// Size of one buffer in bytes, a tenth of a second or 40 ms. Stereo 16-bit at 44100 Hz is 176400
// bytes a second, so 17640; mono 16-bit Speex at 16000 Hz is 32000, so 32000 / 100 * 4 = 1280.
uint32_t AudioQueueSoundOutput::bufferBytesFor(uint32_t format, uint32_t sampleRate) {
    const uint32_t channels = coreplayer::soundChannelCount(format);
    const uint32_t bits = coreplayer::soundIs16Bit(format) ? 16 : 8;
    const uint32_t bytesPerSecond = channels * sampleRate * bits / 8;
    return isShortBufferCodec(codecOf(format)) ? bytesPerSecond / 100 * 4 : bytesPerSecond / 10;
}

bool AudioQueueSoundOutput::start() {
    // The flag keeps a repeated start from registering the same listener twice.
    if (!m_listenerRegistered) {
        AudioSessionManager::addInterruptionListener(interruptionListener, this);
        m_listenerRegistered = true;
    }
    AudioSessionManager::addRouteChangeListener();
    if (!m_paused) createQueue();
    return true;
}

void AudioQueueSoundOutput::createQueue() {
    if (m_queue) return;
    const uint32_t format = m_stream.format();
    host::AudioStreamBasicDescription description;
    description.mSampleRate = m_stream.sampleRate();
    description.mFormatID = host::kAudioFormatLinearPCM;
    description.mFormatFlags = host::kLinearPCMFormatFlagIsSignedInteger | host::kLinearPCMFormatFlagIsPacked;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = coreplayer::soundChannelCount(format);
    description.mBitsPerChannel = coreplayer::soundIs16Bit(format) ? 16 : 8;
    // In linear PCM a packet is one frame, so both sizes agree: 2 channels of 16 bits give 4
    // bytes.
    description.mBytesPerFrame = description.mBytesPerPacket =
        description.mChannelsPerFrame * description.mBitsPerChannel / 8;
    m_bufferBytes = bufferBytesFor(format, m_stream.sampleRate());
    // A sample rate of 0 ends here, before any queue is made.
    if (m_bufferBytes == 0) return;
    host::AudioQueueRef queue = nullptr;
    if (host::AudioQueueNewOutput(&description, fillCallback, this, nullptr, nullptr, 0, &queue) !=
        host::noErr)
        return;
    host::AudioQueueSetParameter(queue, host::kAudioQueueParam_Volume, 1.0f);
    m_queue = queue;
    for (uint32_t i = 0; i < kQueueBuffers; ++i) {
        host::AudioQueueAllocateBuffer(queue, m_bufferBytes, &m_buffers[i]);
        m_buffers[i]->mUserData = reinterpret_cast<void*>(uintptr_t(i));
        // The buffers are filled and enqueued before the queue starts, so it has something to play
        // at once.
        fill(queue, m_buffers[i]);
    }
    if (host::AudioQueueStart(queue, nullptr) == host::noErr) {
        m_running = true;
        return;
    }
    host::AudioQueueDispose(queue, true);
    // Cleared so that a later `start` can try again; `createQueue` returns early while a queue is
    // set.
    m_queue = nullptr;
    m_buffers = {};
}

void AudioQueueSoundOutput::stop() {
    coreplayer::SoundChunk* pending = nullptr;
    host::AudioQueueRef queue = nullptr;
    {
        // Everything shared is detached under the lock, and the device calls come after its
        // release, since `fill` takes the same lock on the queue's thread. Clearing `m_enabled`
        // makes a late callback return without enqueuing its buffer again.
        Zunder::CriticalSectionLocker hold(&m_lock);
        if (!m_running) return;
        m_running = false;
        m_enabled = false;
        pending = m_pendingHead;
        m_pendingHead = m_pendingTail = nullptr;
        m_pendingCount = 0;
        queue = m_queue;
        m_queue = nullptr;
    }
    host::AudioQueueFlush(queue);
    host::AudioQueueStop(queue, false);
    for (host::AudioQueueBufferRef buffer : m_buffers) host::AudioQueueFreeBuffer(queue, buffer);
    m_buffers = {};
    host::AudioQueueDispose(queue, false);
    while (pending) {
        // The link is read before the chunk is released, as the pool may reuse the chunk from then
        // on.
        coreplayer::SoundChunk* next = pending->next;
        pending->next = nullptr;
        m_stream.releaseChunk(pending);
        pending = next;
    }
}

void AudioQueueSoundOutput::close() {
    // The listener goes first, so no interruption notice can restart the queue while it is being
    // stopped.
    if (m_listenerRegistered) {
        AudioSessionManager::removeInterruptionListener(interruptionListener, this);
        m_listenerRegistered = false;
    }
    stop();
}

// The caller must hold `m_lock`, as `enqueueChunk` and `fill` do.
void AudioQueueSoundOutput::appendPending(coreplayer::SoundChunk* chunk) {
    chunk->next = nullptr;
    if (m_pendingTail)
        m_pendingTail->next = chunk;
    else
        m_pendingHead = chunk;
    m_pendingTail = chunk;
    ++m_pendingCount;
}

void AudioQueueSoundOutput::enqueueChunk(coreplayer::SoundChunk* chunk) {
    if (m_paused) return;
    Zunder::CriticalSectionLocker hold(&m_lock);
    appendPending(chunk);
}

uint32_t AudioQueueSoundOutput::pendingCount() {
    Zunder::CriticalSectionLocker hold(&m_lock);
    return m_pendingCount;
}

void AudioQueueSoundOutput::fillCallback(void* userData, host::AudioQueueRef queue,
                                         host::AudioQueueBufferRef buffer) {
    static_cast<AudioQueueSoundOutput*>(userData)->fill(queue, buffer);
}

// The queue's thread. It touches only the device and the stream's chunk pool, under
// their own locks: nothing collected, no script, so no heap entry frame is needed.
void AudioQueueSoundOutput::fill(host::AudioQueueRef queue, host::AudioQueueBufferRef buffer) {
    auto* bytes = static_cast<uint8_t*>(buffer->mAudioData);
    const uint32_t capacity = buffer->mAudioDataBytesCapacity;
    const uint8_t silence = coreplayer::soundIs16Bit(m_stream.format()) ? 0 : 128;
    uint32_t used = 0;
    {
        Zunder::CriticalSectionLocker hold(&m_lock);
        if (!m_enabled) return;
        if (m_paused) {
            // A paused output still enqueues a full buffer, so the callbacks keep coming and sound
            // can continue after the pause.
            std::memset(bytes, silence, capacity);
            used = capacity;
        } else {
            // Only whole chunks are taken: with a capacity of 1000 and three chunks of 400 bytes,
            // two are copied and the third waits for the next buffer. `used` never passes
            // `capacity`, so the unsigned subtraction cannot wrap.
            while (m_pendingHead && m_pendingHead->bytes <= capacity - used) {
                coreplayer::SoundChunk* chunk = m_pendingHead;
                m_pendingHead = chunk->next;
                if (!m_pendingHead) m_pendingTail = nullptr;
                --m_pendingCount;
                std::memcpy(bytes + used, chunk->data, chunk->bytes);
                used += chunk->bytes;
                chunk->next = nullptr;
                m_stream.releaseChunk(chunk);
            }
            if (used == 0) {
                // Half a buffer, kept to whole frames.
                used = capacity / 2 & ~3u;
                std::memset(bytes, silence, used);
            }
            // What is fetched here plays in a later buffer, as this one is already filled. The
            // stream is asked a bounded number of times per callback and not at all once enough
            // chunks are pending.
            for (uint32_t taken = 0; taken < kTopUpChunks && m_pendingCount < kMaxPending; ++taken) {
                coreplayer::SoundChunk* chunk = m_stream.takeFreeChunk(m_bufferBytes);
                if (!chunk) break;
                if (!m_stream.fillChunk(*chunk)) {
                    // A chunk the stream could not fill goes back to the pool and ends the topping
                    // up for this callback.
                    m_stream.releaseChunk(chunk);
                    break;
                }
                appendPending(chunk);
            }
        }
    }
    buffer->mAudioDataByteSize = used;
    // The stop is asynchronous because this can run inside the queue's own callback, which must
    // not wait for the queue to finish.
    if (host::AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr) != host::noErr)
        host::AudioQueueStop(queue, false);
}

void AudioQueueSoundOutput::interruptionListener(void* clientData, uint32_t interruptionState) {
    auto& self = *static_cast<AudioQueueSoundOutput*>(clientData);
    // Other states, and an output without a queue, need no action here.
    if (interruptionState != 0 || !self.m_queue) return;
    uint32_t running = 0;
    uint32_t size = sizeof running;
    host::AudioQueueGetProperty(self.m_queue, host::kAudioQueueProperty_IsRunning, &running, &size);
    if (!running) return;
    // The session is made active again before the queue starts, as the queue needs it to play. If
    // the start fails, `close` also unregisters this listener.
    host::AVAudioSession::sharedInstance().setActive_withOptions_error(true, 0, nullptr);
    if (host::AudioQueueStart(self.m_queue, nullptr) != host::noErr) self.close();
}

}  // namespace ios
