#pragma once
// The native half of a Sound: the sound data a play of it reads, which the Sound owns.
//
// A Sound is empty until its constructor's load binds the sound character its class is
// bound to (a copy of the tag's bytes, complete at once, so bytesLoaded = bytesTotal =
// the data's size); a Sound that `hasData` may not load again (2037). Its `record` is what every channel of
// it plays: a listed channel holds the Sound alive through its SoundChannel (ScriptSoundChannel.h), so the
// record and its bytes outlive every channel that reads them.
//
// Loading from a URL, `extract` and the byte-array loads are not built: they raise the
// not-built error (1001) naming themselves. Nor are dynamic sounds (their SampleDataEvent
// is not built): playing an empty Sound is ArgumentError 2068 whoever listens.

#include <cstdint>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "media/sound/SoundRecord.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
struct SecurityContext;
}

namespace Quenvar {

class SoundChannelObject;
class SoundTransformObject;
class String;

class SoundObject : public EventDispatcherObject {
public:
    SoundObject(VTable* vtable, ScriptObject* delegate);

    bool hasData() const { return m_embedded; }
    coreplayer::SoundRecord& record() { return m_record; }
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
    bool get_isBuffering() { return m_record.buffering != 0; }
    uint32_t get_bytesLoaded() { return m_bytesLoaded; }
    int32_t get_bytesTotal() { return int32_t(m_bytesTotal); }
    ScriptObject* get_id3();
    // IOError 2029: no load is ever open.
    void close();

private:
    [[noreturn]] void throwNotBuilt(const char* name);

    coreplayer::SoundRecord m_record;
    std::vector<uint8_t> m_bytes;
    bool m_embedded = false;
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
