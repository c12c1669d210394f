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
// Sound is ArgumentError 2068.
//
// A Sound loading from a URL holds its SoundLoader while the load is open. The received
// MP3 bytes are appended to its data as they arrive; the record stays `buffering`
// until a first `bufferTime` of audio is there, and again each time the mixer runs out
// of data before the end, until the loaded length reaches `bufferTime` past where the
// last check found it (checked every kBufferCheckBytes). Channels of a loaded Sound
// start pending: the mixer starts them on the first frame after the first MP3 frame
// header has arrived.

#include <cstdint>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundRecord.h"
#include "vm/runtime/ClassClosure.h"

namespace net {
class URLStreamCallback;
}

namespace coreplayer {
struct SecurityContext;
}

namespace Quenvar {

class ByteArrayObject;
class SoundChannelObject;
class SoundLoader;
class SoundTransformObject;
class String;

class SoundObject : public EventDispatcherObject {
public:
    static constexpr int32_t kBufferCheckBytes = 2304;

    SoundObject(VTable* vtable, ScriptObject* delegate);
    ~SoundObject() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    bool hasData() const { return m_data.record.data != nullptr; }
    // Loaded from a URL: its channels start pending.
    bool fromNetwork() const { return m_fromNetwork; }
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
    // ArgumentError 2068 for a Sound without data or an open load; null when the mixer
    // refuses the play.
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* sndTransform);
    double get_length();
    bool get_isBuffering() { return m_data.record.buffering != 0; }
    uint32_t get_bytesLoaded() { return m_bytesLoaded; }
    int32_t get_bytesTotal() { return int32_t(m_bytesTotal); }
    ScriptObject* get_id3();
    // Ends an open load without an event; IOError 2029 when none is open.
    void close();

    // The steps of an open load, from its SoundLoader.
    void loadOpened();
    void loadSized(int64_t length);
    void loadData(const uint8_t* bytes, uint32_t count);
    void loadCompleted();
    void loadFailed();
    // The loader lets go of the Sound (its load ended, or its stream is deleted).
    void loaderGone(const net::URLStreamCallback* loader);

    // The byte array a dynamic sound's listeners write their batches into.
    ByteArrayObject* sampleDataBytes() const { return m_sampleDataBytes; }
    // Clears `isBuffering` once a dynamic sound received a batch.
    void dynamicBatchArrived();

private:
    void startLoad(ScriptObject* request, double bufferTime);
    // The buffering check after `count` more bytes arrived.
    void checkBuffering(uint32_t count);
    // Completes the data with what arrived.
    void endData();
    ByteArrayObject* checkedBytes(ScriptObject* bytes);
    // SecurityError naming the operation when the caller may not read the data's origin.
    void throwUnlessCallerMayRead(const char* operation);
    void makeDynamic();

    coreplayer::SoundData m_data;
    Zunder::RCMember<ByteArrayObject> m_sampleDataBytes;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
    SoundLoader* m_loader = nullptr;
    std::string m_url;
    bool m_fromNetwork = false;
    bool m_dataEndsWithTag = false;
    int64_t m_bytesToCheck = 0;
    double m_bufferTimeMs = 1000;
    double m_bufferUntilMs = 1000;
    const coreplayer::SecurityContext* m_creatorContext = nullptr;
    const coreplayer::SecurityContext* m_ownerContext = nullptr;
};

class SoundClass : public ClassClosure {
public:
    explicit SoundClass(VTable* classVTable);
};

}  // namespace Quenvar
