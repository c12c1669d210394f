#pragma once
// The platform side of one live audio stream (`LiveAudioOutput`): an output that plays
// 16-bit PCM buffers in enqueue order on its own audio queue and reports each buffer
// back once it was heard.
//
// The stream owns its buffers (`LiveAudioBuffer`) and registers each with the output
// before enqueuing it. While the output is paused, enqueued buffers wait; a start plays
// them from then on. The client is called on the output's callback thread (or, for a
// queue in the capture form, on the thread pumping it): `bufferDone` for every buffer
// heard or dropped, and `pullJitter` to refill a buffer while the client plays from its
// jitter buffer. Calls that stop the queue (`pause`, `flush` without keeping, `stop`,
// `destroy`, `configure`) wait for a callback in progress, so their caller holds no lock
// those callbacks take.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"

namespace coreplayer {

struct LiveAudioBuffer {
    explicit LiveAudioBuffer(uint32_t capacity) : data(capacity) {}

    uint32_t capacity() const { return uint32_t(data.size()); }

    std::vector<uint8_t> data;
    uint32_t bytes = 0;
    uint32_t timestamp = 0;  // media time at its end
    int32_t durationMs = 0;
    bool free = true;
    // The output's own handle, set by `registerBuffer`.
    void* platform = nullptr;
};

class StreamOutputClient {
public:
    virtual ~StreamOutputClient() = default;
    virtual void bufferDone(LiveAudioBuffer& buffer) = 0;
    // Fills a buffer the output is about to play again; false when the client does not
    // play from a jitter buffer (the buffer then stays with the client).
    virtual bool pullJitter(LiveAudioBuffer& buffer) = 0;
};

class PlatformStreamOutput {
public:
    virtual ~PlatformStreamOutput() = default;

    // The sample rate and channel count of the PCM the stream hands over from now on:
    // the queue is made again, and buffers waiting in it are reported done.
    virtual void configure(int32_t rate, int channels) = 0;
    virtual bool isOpen() const = 0;
    virtual void pause() = 0;
    virtual void start() = 0;
    virtual bool isPaused() const = 0;
    // Drops the buffers waiting to be played (reporting them done) unless `keepQueued`.
    virtual void flush(bool keepQueued) = 0;
    virtual void stop() = 0;
    // False when the buffer could not be queued; it stays with the client.
    virtual bool enqueue(LiveAudioBuffer& buffer) = 0;
    virtual void registerBuffer(LiveAudioBuffer& buffer) = 0;
    virtual void releaseBuffer(LiveAudioBuffer& buffer) = 0;
    // Stops and closes the queue; the output opens again with `configure`.
    virtual void destroy() = 0;
};

// An output over the host's audio queue, in whichever form the queue plays (captured on
// a pumped clock, or on the queue's own thread).
std::unique_ptr<PlatformStreamOutput> createAudioQueueStreamOutput(StreamOutputClient& client, int32_t rate,
                                                                   int channels);
// The queue under an output `createAudioQueueStreamOutput` made; null for another output
// or one that is not open.
host::AudioQueueRef streamOutputQueue(PlatformStreamOutput& output);

}  // namespace coreplayer
