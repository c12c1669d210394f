#pragma once
// Where the sound mixer meets the platform's audio output. The mixer keeps up to eight
// output buffers (`SoundOutputBuffer`) and mixes every playing sound into them; the
// platform output (`PlatformSoundOutput`) plays them. The output asks for audio with
// `SoundMixBuffers::fillBuffer`, which builds the buffer and hands it straight back
// through `PlatformSoundOutput::submitBuffer`, and reports when each submitted buffer
// will be heard with `markBufferQueued`, from which sound positions and completion
// events follow.
//
// Invariant: every call of `SoundMixBuffers` is made with the sound lock held (the
// recursive `soundLock`), on whichever thread the output calls back on; the mixer's
// state is guarded by that lock alone. The audio thread takes only that lock, allocates
// nothing from the collector, stores through no write barrier and runs no script, so
// an output's callback needs no heap entry frame.

#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"

namespace coreplayer {

constexpr uint32_t kMaxSoundOutputBuffers = 8;

enum class SoundPlaybackMode : int32_t { kMedia = 0, kVoice = 1, kAmbient = 2 };

struct SoundOutputBuffer {
    uint32_t done = 0;  // filled and not yet queued
    uint8_t* data = nullptr;
    uint32_t size = 0;  // bytes
    uint32_t index = 0;
    uint32_t taken = 0;  // bytes the output took of it when it was submitted
};

// What the platform output calls of the mixer, with the sound lock held.
class SoundMixBuffers {
public:
    virtual ~SoundMixBuffers() = default;

    virtual Zunder::PlatformCriticalSection& soundLock() = 0;
    // Settles the previous play of buffer `index`, then writes silence (`silent`) or the
    // next mixed audio into it and submits it to the output. Nothing for a buffer that
    // is not allocated.
    virtual void fillBuffer(uint32_t index, bool silent) = 0;
    // Buffer `index` is queued and will be heard `latencyMs` from now.
    virtual void markBufferQueued(uint32_t index, uint32_t latencyMs) = 0;
    virtual void allocateBuffer(uint32_t index) = 0;
    // Frees the data of a buffer that is not waiting to be queued.
    virtual void releaseBuffer(uint32_t index) = 0;
    virtual bool isBufferFree(uint32_t index) = 0;
    // Allocates or zeroes the scratch buffers the mix works in and starts their use over.
    virtual void prepareScratchBuffers() = 0;
};

// The platform output's operations the mixer calls.
class PlatformSoundOutput {
public:
    virtual ~PlatformSoundOutput() = default;

    virtual void setUseSpeakerphoneForVoice(bool on) = 0;
    virtual bool useSpeakerphoneForVoice() const = 0;
    virtual bool mayCloseWhenIdle() const = 0;
    virtual void applyPlaybackMode(SoundPlaybackMode mode) = 0;
    // Opens the output; true on success.
    virtual bool startOutput() = 0;
    virtual bool stopOutput() = 0;
    // The mixer proposes a format word, a buffer count and a buffer size; the output
    // answers the ones it plays.
    virtual void configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) = 0;
    virtual void teardown() = 0;
    virtual bool isOutputOpen() const = 0;
    virtual void prepareBuffer(SoundOutputBuffer& buffer) = 0;
    virtual void unprepareBuffer(SoundOutputBuffer& buffer) = 0;
    virtual void submitBuffer(SoundOutputBuffer& buffer) = 0;
};

}  // namespace coreplayer
