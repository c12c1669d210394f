#pragma once
// The native half of a SoundChannel: one play of a Sound in the mixer.
//
// A channel `isLive` from a successful `play` until `stop`, its collection or the end
// of the sound; it then keeps the position it read last. Its stored transform is the
// one `soundTransform` answers and the live channel plays.
//
// ScriptSoundChannel is the mixer's channel of a script play. It is a collector root
// that holds its SoundChannel (and through it the Sound whose record it plays) while
// the mixer lists it or its end waits to be told, so a play nobody keeps still plays to
// its end and says "soundComplete". The root lets go when the channel leaves the list
// without completing, or once the end has been told; the audio thread never touches
// the root (it only marks channels; purges run on the main thread). The hold is a
// counted reference, so the reference-count reaper, which scans no roots, never takes
// a SoundChannel while it plays.
//
// A play of a dynamic sound asks its Sound's "sampleData" listeners for batches when it
// starts and on each frame of its player (`requestSampleData`, on the main thread), as
// long as the ring has room for the largest batch seen and the sound has not ended: a
// batch of fewer than 2048 frames is the last, an empty one ends the sound, a bad one
// (not whole frames, more than the array holds, an array above 65536 bytes) ends it
// with RangeError 2004. The ring grows with the largest batch and never shrinks after
// the first batch set it.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "media/sound/SoundMix.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class SampleDataSoundDecoder;
}

namespace Quenvar {

class SoundChannelObject;
class SoundObject;
class SoundTransformObject;

class ScriptSoundChannel final : public coreplayer::CSoundChannel, public Zunder::GCRoot {
public:
    ScriptSoundChannel(Zunder::GC* gc, coreplayer::SoundChannelHost* host, SoundObject& sound,
                       SoundChannelObject* owner);
    ~ScriptSoundChannel() override;

    void completed() override;
    void leftMixer() override;
    void frameTick() override;
    // The SoundChannel lets go of the play (a stop, its end, its collection): its end is
    // no longer told.
    void detach();

private:
    Zunder::RCMember<SoundChannelObject> m_owner;
};

class SoundChannelObject : public EventDispatcherObject {
public:
    SoundChannelObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~SoundChannelObject() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Starts `loops` plays of the Sound from `startTime` ms; false (and no channel)
    // when the mixer refuses it or there is none.
    bool play(SoundObject* sound, int32_t loops, double startTime);
    bool isLive() const { return m_channel && m_channel->isListed(); }
    // The end of the sound, told on the main thread.
    void soundEnded();
    // Feeds the ring of a dynamic sound's play from the Sound's listeners.
    void requestSampleData();

    // ----- natives
    double get_position();
    SoundTransformObject* get_soundTransform();
    // TypeError 2007 naming "soundChannel" for null.
    void set_soundTransform(SoundTransformObject* value);
    void stop();
    double get_leftPeak() { return peak(true); }
    double get_rightPeak() { return peak(false); }

    // The batch above which the array is refused and the batch below which the sound
    // ends, in bytes; the ring length before the first batch.
    static constexpr uint32_t kMostSampleDataBytes = 65536;
    static constexpr uint32_t kFullSampleDataBytes = 16384;
    static constexpr int32_t kUnsetRingLength = 88200;

private:
    double peak(bool left);
    void dropChannel();
    bool hasRoomForLargestBatch(const coreplayer::SampleDataSoundDecoder& decoder) const;
    // One batch into the ring; false once the dynamic sound ended.
    bool takeBatch(SoundObject& sound, coreplayer::SampleDataSoundDecoder& decoder, uint32_t bufferedFrames);
    void endDynamicSound(coreplayer::SampleDataSoundDecoder& decoder);

    coreplayer::SoundXform m_stored;
    double m_position = 0;
    Zunder::RCMember<SoundObject> m_sound;
    ScriptSoundChannel* m_channel = nullptr;  // one reference
    bool m_dynamicEnded = false;
    bool m_ringLengthSet = false;
    int32_t m_ringLength = kUnsetRingLength;
    int32_t m_largestBatch = 0;
};

class SoundChannelClass : public ClassClosure {
public:
    explicit SoundChannelClass(VTable* classVTable);
};

}  // namespace Quenvar
