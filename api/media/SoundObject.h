#pragma once
// The native half of a Sound: the sound data a play of it reads, which the Sound owns.
//
// A Sound is empty until its constructor's load binds the sound character its class is
// bound to (a copy of the tag's bytes, complete at once, so bytesLoaded = bytesTotal =
// the data's size), or a byte-array load fills it (PCM replaces the data, MP3 bytes are
// appended to it; both leave it complete). Its data (media/sound/SoundData) changes only
// under the mixer's sound lock, so a channel playing it never reads released bytes. A
// Sound that `hasData` or `isDynamic` may not load again (2037). Its `record` is what
// every channel of it plays: a listed channel holds the Sound alive through its
// SoundChannel (ScriptSoundChannel.h), so the record and its bytes outlive every channel
// that reads them.
//
// A Sound `isDynamic` from the first play of it while empty with a "sampleData" listener
// on: its record then names no bytes, and each channel's ring decoder is fed on the main
// thread from the batches the listeners write into the Sound's sample byte array
// (SoundChannelObject::requestSampleData). Without such a listener playing an empty
// Sound is ArgumentError 2068. Loading from a URL is not built: it raises the not-built
// error (1001).

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundRecord.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
struct SecurityContext;
}

namespace Quenvar {

class ByteArrayObject;
class SoundChannelObject;
class SoundTransformObject;
class String;

class SoundObject : public EventDispatcherObject {
public:
    SoundObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    bool hasData() const { return m_data.record.data != nullptr; }
    bool isDynamic() const { return m_sampleDataBytes != nullptr; }
    coreplayer::SoundRecord& record() { return m_data.record; }
    const coreplayer::SecurityContext* creatorContext() const { return m_creatorContext; }
    const coreplayer::SecurityContext* ownerContext() const { return m_ownerContext; }

    // ----- natives
    void _load(ScriptObject* request, bool checkPolicyFile, double bufferTime);
    void loadCompressedDataFromByteArray(ScriptObject* bytes, uint32_t bytesLength);
    void loadPCMFromByteArray(ScriptObject* bytes, uint32_t samples, String* format, bool stereo,
                              double sampleRate);
    double extract(ScriptObject* target, double length, double startPosition);
    String* get_url();
    bool get_isURLInaccessible();
    // ArgumentError 2068 for a Sound without data; null when the mixer refuses the play.
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* sndTransform);
    double get_length();
    bool get_isBuffering() { return m_data.record.buffering != 0; }
    uint32_t get_bytesLoaded() { return m_bytesLoaded; }
    int32_t get_bytesTotal() { return int32_t(m_bytesTotal); }
    ScriptObject* get_id3();
    // IOError 2029: no load is ever open.
    void close();

    // The byte array a dynamic sound's listeners write their batches into.
    ByteArrayObject* sampleDataBytes() const { return m_sampleDataBytes; }
    // Clears `isBuffering` once a dynamic sound received a batch.
    void dynamicBatchArrived();

private:
    [[noreturn]] void throwNotBuilt(const char* name);
    ByteArrayObject* checkedBytes(ScriptObject* bytes);
    // SecurityError naming the operation when the caller may not read the data's origin.
    void throwUnlessCallerMayRead(const char* operation);
    void makeDynamic();

    coreplayer::SoundData m_data;
    Zunder::RCMember<ByteArrayObject> m_sampleDataBytes;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
    const coreplayer::SecurityContext* m_creatorContext = nullptr;
    const coreplayer::SecurityContext* m_ownerContext = nullptr;
};

class SoundClass : public ClassClosure {
public:
    explicit SoundClass(VTable* classVTable);
};

}  // namespace Quenvar
