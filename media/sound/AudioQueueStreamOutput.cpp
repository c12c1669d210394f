// The live stream output over the host's audio queue. Each registered stream buffer has
// a queue buffer of its capacity; enqueuing copies the stream buffer's bytes into it.
// The queue gives back no callback for buffers a stop drops, so the output reports those
// done itself, after the stop has waited for a callback in progress.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/PlatformStreamOutput.h"

namespace coreplayer {

namespace {

// Ties a stream buffer to its queue buffer. Both LiveAudioBuffer::platform and the queue buffer's
// mUserData point at the slot, so it lives on the heap, where growing the slots vector cannot move
// it.
struct QueueSlot {
    LiveAudioBuffer* buffer = nullptr;
    host::AudioQueueBufferRef queueBuffer = nullptr;
    // True from just before the enqueue until a callback or a stop takes the buffer back.
    std::atomic<bool> queued{false};
};

class AudioQueueStreamOutput final : public PlatformStreamOutput {
public:
    AudioQueueStreamOutput(StreamOutputClient& client, int32_t rate, int channels) : client(client) {
        configure(rate, channels);
    }
    ~AudioQueueStreamOutput() override { destroy(); }

    // Registered slots survive the change: destroy() clears their queue buffers and open()
    // allocates new ones. A rate or channel count that open() refuses leaves the output closed,
    // with isOpen() false.
    void configure(int32_t newRate, int newChannels) override {
        destroy();
        rate = newRate;
        channels = newChannels;
        open();
    }
    bool isOpen() const override { return queue != nullptr; }
    // Queued audio is not held for a later start(): the stop drops it and its buffers are reported
    // done.
    void pause() override {
        if (paused) return;
        // Set before the stop, so that a callback still running sees it and does not refill its
        // buffer.
        paused = true;
        stopQueue();
    }
    void start() override {
        if (!queue || !paused) return;
        // A failed start leaves the output paused, so start() can be tried again.
        if (host::AudioQueueStart(queue, nullptr) == host::noErr) paused = false;
    }
    bool isPaused() const override { return paused; }
    host::AudioQueueRef audioQueue() const { return queue; }
    void flush(bool keepQueued) override {
        if (!queue || keepQueued) return;
        const bool wasPlaying = !paused;
        paused = true;
        stopQueue();
        if (wasPlaying) start();
    }
    // Unlike pause(), this runs the stop even when already paused, which also returns buffers that
    // were enqueued during the pause.
    void stop() override {
        paused = true;
        stopQueue();
    }
    bool enqueue(LiveAudioBuffer& buffer) override {
        auto* slot = static_cast<QueueSlot*>(buffer.platform);
        if (!queue || !slot || !slot->queueBuffer || buffer.bytes == 0) return false;
        host::AudioQueueBufferRef target = slot->queueBuffer;
        // Bytes beyond the queue buffer's capacity are cut off, not queued later.
        const uint32_t bytes = std::min(buffer.bytes, target->mAudioDataBytesCapacity);
        std::memcpy(target->mAudioData, buffer.data.data(), bytes);
        target->mAudioDataByteSize = bytes;
        // Set before the enqueue because the callback may run before that call returns. Set
        // afterwards, it could overwrite the callback's false, and the next stop would report the
        // buffer done once more.
        slot->queued = true;
        if (host::AudioQueueEnqueueBuffer(queue, target, 0, nullptr) == host::noErr) return true;
        slot->queued = false;
        return false;
    }
    void registerBuffer(LiveAudioBuffer& buffer) override {
        auto slot = std::make_unique<QueueSlot>();
        slot->buffer = &buffer;
        buffer.platform = slot.get();
        // Without an open queue this leaves queueBuffer null; the next open() allocates it, and
        // until then enqueue() answers false.
        allocate(*slot);
        std::lock_guard<std::mutex> hold(slotsLock);
        slots.push_back(std::move(slot));
    }
    void releaseBuffer(LiveAudioBuffer& buffer) override {
        std::lock_guard<std::mutex> hold(slotsLock);
        const auto found = std::find_if(slots.begin(), slots.end(), [&](const std::unique_ptr<QueueSlot>& s) {
            return s->buffer == &buffer;
        });
        if (found == slots.end()) return;
        if (queue && (*found)->queueBuffer) host::AudioQueueFreeBuffer(queue, (*found)->queueBuffer);
        buffer.platform = nullptr;
        slots.erase(found);
    }
    void destroy() override {
        if (!queue) return;
        paused = true;
        // Has to come before `queue` is cleared, since stopQueue() does nothing without a queue.
        stopQueue();
        host::AudioQueueRef closing = queue;
        queue = nullptr;
        {
            std::lock_guard<std::mutex> hold(slotsLock);
            // Disposing of the queue frees its buffers as well, so the pointers are dropped here
            // and not freed one by one.
            for (auto& slot : slots) slot->queueBuffer = nullptr;
        }
        host::AudioQueueDispose(closing, true);
    }

private:
    static void callback(void* userData, host::AudioQueueRef, host::AudioQueueBufferRef played) {
        static_cast<AudioQueueStreamOutput*>(userData)->bufferPlayed(
            *static_cast<QueueSlot*>(played->mUserData));
    }

    // The queue's thread: the client refills the buffer when it plays from its jitter
    // buffer, else the buffer goes back to it.
    void bufferPlayed(QueueSlot& slot) {
        // Cleared first, so a stop from here on does not report this buffer a second time.
        slot.queued = false;
        LiveAudioBuffer& buffer = *slot.buffer;
        client.bufferDone(buffer);
        if (paused || !client.pullJitter(buffer)) return;
        // No callback will come for a refill that could not be queued, so it is handed back here.
        if (!enqueue(buffer)) client.bufferDone(buffer);
    }

    void open() {
        if (rate <= 0 || (channels != 1 && channels != 2)) return;
        host::AudioStreamBasicDescription description;
        description.mSampleRate = rate;
        description.mFormatID = host::kAudioFormatLinearPCM;
        description.mFormatFlags =
            host::kLinearPCMFormatFlagIsSignedInteger | host::kLinearPCMFormatFlagIsPacked;
        description.mFramesPerPacket = 1;
        description.mChannelsPerFrame = uint32_t(channels);
        description.mBitsPerChannel = 16;
        // Interleaved 16-bit samples: two channels give 2 * 2 = 4 bytes a frame, and a packet is
        // one frame.
        description.mBytesPerFrame = description.mBytesPerPacket = uint32_t(channels) * 2;
        host::AudioQueueRef made = nullptr;
        // With no run loop given, the queue calls back on a thread of its own.
        if (host::AudioQueueNewOutput(&description, callback, this, nullptr, nullptr, 0, &made) !=
            host::noErr)
            return;
        queue = made;
        // A new queue is not running; start() has to be called before anything plays.
        paused = true;
        std::lock_guard<std::mutex> hold(slotsLock);
        for (auto& slot : slots) allocate(*slot);
    }

    void allocate(QueueSlot& slot) {
        if (!queue || slot.buffer->capacity() == 0) return;
        host::AudioQueueBufferRef made = nullptr;
        if (host::AudioQueueAllocateBuffer(queue, slot.buffer->capacity(), &made) != host::noErr) return;
        // The callback finds its slot through this pointer.
        made->mUserData = &slot;
        slot.queueBuffer = made;
    }

    // Stops playing; the buffers the stop dropped are reported done.
    void stopQueue() {
        if (!queue) return;
        host::AudioQueueStop(queue, true);
        // A callback in progress during the first stop may have queued its buffer again.
        host::AudioQueueStop(queue, true);
        // Collected under the lock but reported after it is released: the mutex is not recursive,
        // so a client that registered or released a buffer from bufferDone() would otherwise
        // deadlock.
        std::vector<LiveAudioBuffer*> dropped;
        {
            std::lock_guard<std::mutex> hold(slotsLock);
            for (auto& slot : slots)
                if (slot->queued.exchange(false)) dropped.push_back(slot->buffer);
        }
        for (LiveAudioBuffer* buffer : dropped) client.bufferDone(*buffer);
    }

    // Held by reference, so the client has to outlive the output, whose destructor may still
    // report buffers done.
    StreamOutputClient& client;
    int32_t rate = 0;
    int channels = 1;
    host::AudioQueueRef queue = nullptr;
    // Atomic because the queue's thread reads it in bufferPlayed() while other threads may change
    // it.
    std::atomic<bool> paused{true};
    std::mutex slotsLock;
    std::vector<std::unique_ptr<QueueSlot>> slots;
};

}  // namespace

std::unique_ptr<PlatformStreamOutput> createAudioQueueStreamOutput(StreamOutputClient& client, int32_t rate,
                                                                   int channels) {
    return std::make_unique<AudioQueueStreamOutput>(client, rate, channels);
}

}  // namespace coreplayer

namespace coreplayer {

host::AudioQueueRef streamOutputQueue(PlatformStreamOutput& output) {
    // Answers null for any other kind of output, and also for one of this kind whose queue is not
    // open.
    auto* own = dynamic_cast<AudioQueueStreamOutput*>(&output);
    return own ? own->audioQueue() : nullptr;
}

}  // namespace coreplayer
