#pragma once
// The audio queue output as far as the shell's sound outputs call it: the caller fills
// buffers the queue owns and enqueues them; the queue plays them in enqueue order and
// hands each back to the output callback once it was heard. Host times are nanoseconds
// of the clock source's monotonic time (MachTime.h gives them a 1/1 time base).
//
// The queue plays in one of three forms (`AudioQueueOutputForm`, chosen process-wide
// before `AudioQueueNewOutput`):
// - capture: nothing plays by itself. `audioQueuePumpDue` (AudioQueueCapture.h) plays,
//   on the calling thread, every buffer whose end time has come on the clock source, so
//   a test moves a virtual clock on and pumps; every byte played is kept and can be
//   written as a WAV file.
// - threaded: a thread of the queue plays each buffer by sleeping its duration on the
//   clock source and calls back from that thread.
// - device: as threaded, writing each buffer to a PCM device through the system's sound
//   library, whose blocking write paces the thread. When the device does not open the
//   queue is made in the capture form instead.
//
// Invariants: a buffer is `ownedByCaller`, `queued` (in the queue's list, in enqueue
// order) or `playing`; the callback receives it owned by the caller again. The play head
// never runs back: a queued buffer starts at the later of its enqueue time and the end of
// the buffer queued before it. A stop, immediate or not, ends playing at once: buffers
// still queued return to the caller without a callback. The state the playing thread
// uses is shared with it through an atomically counted pointer, so a queue disposed from
// its own callback stays alive until that thread has left it. Stopping or disposing a
// threaded queue from another thread waits for a callback in progress: the caller must
// not hold a lock that callback takes.

#include <cstdint>

#include "host/corefoundation/MacTypes.h"

namespace host {

constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
constexpr OSStatus kAudioQueueErr_InvalidParameter = -66673;
constexpr OSStatus kAudioQueueErr_InvalidProperty = -66683;
constexpr OSStatus kAudioQueueErr_InvalidPropertySize = -66684;
constexpr OSStatus kAudioQueueErr_CannotStart = -66681;
constexpr OSStatus kAudioFormatUnsupportedDataFormatError = 0x666d743f;  // 'fmt?'

constexpr uint32_t kAudioFormatLinearPCM = 0x6c70636d;  // 'lpcm'
constexpr uint32_t kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kLinearPCMFormatFlagIsPacked = 1u << 3;

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioTimeStamp {
    double mSampleTime = 0;
    uint64_t mHostTime = 0;
    double mRateScalar = 0;
    uint64_t mWordClockTime = 0;
    uint32_t mFlags = 0;
};

struct AudioQueueBuffer {
    const uint32_t mAudioDataBytesCapacity;
    void* const mAudioData;
    uint32_t mAudioDataByteSize;
    void* mUserData;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

struct OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;

using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);

using AudioQueueParameterID = uint32_t;
using AudioQueueParameterValue = float;
constexpr AudioQueueParameterID kAudioQueueParam_Volume = 1;

struct AudioQueueParameterEvent {
    AudioQueueParameterID mID;
    AudioQueueParameterValue mValue;
};

using AudioQueuePropertyID = uint32_t;
constexpr AudioQueuePropertyID kAudioQueueProperty_IsRunning = 0x6171726e;          // 'aqrn'
constexpr AudioQueuePropertyID kAudioQueueProperty_StreamDescription = 0x61717366;  // 'aqsf'

enum class AudioQueueOutputForm { kCapture, kThreaded, kDevice };

// The form of the queues made from now on; `deviceName` names the PCM device of the
// device form ("default" when empty).
void setAudioQueueOutputForm(AudioQueueOutputForm form, const char* deviceName = nullptr);

// Linear PCM only, 8 or 16 bits, 1 or 2 channels. `runLoop` must be null: the callback
// runs on the queue's own thread (or on the pumping thread in the capture form).
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, void* runLoop, void* runLoopMode, uint32_t flags,
                             AudioQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t bytes, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t packetDescriptions,
                                 const void* descriptions);
// Trimming, parameter events and a requested start time are not supported: they must be
// 0 and null. `actualStartTime`, when given, receives the buffer's start time, with a
// valid host time while the queue runs.
OSStatus AudioQueueEnqueueBufferWithParameters(
    AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t packetDescriptions, const void* descriptions,
    uint32_t trimFramesAtStart, uint32_t trimFramesAtEnd, uint32_t parameterEvents,
    const AudioQueueParameterEvent* events, const AudioTimeStamp* startTime, AudioTimeStamp* actualStartTime);
OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime);
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueFlush(AudioQueueRef queue);
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueGetParameter(AudioQueueRef queue, AudioQueueParameterID id,
                                AudioQueueParameterValue* value);
OSStatus AudioQueueSetParameter(AudioQueueRef queue, AudioQueueParameterID id,
                                AudioQueueParameterValue value);
OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID id, void* data, uint32_t* size);

}  // namespace host
