#pragma once
// The native half of a URLStream: the bytes a load brings in, read as they arrive in the
// object's byte order and object encoding, and the events of the load ("open",
// "progress", "httpResponseStatus", "httpStatus", then "complete", "ioError" or
// "securityError"). The load itself is a ScriptStreamLoader's.
//
// `load` checks the request's URL against the caller's sandbox before anything starts
// (the refusals are SecurityErrors of `load`) and stops the load before it. The bytes
// received stay readable until `close` or the next `load`; without a load the reads,
// `bytesAvailable` and `close` are IOError 2029, and reads past the bytes received are
// EOFError 2030. While the final URL waits for its verdict the bytes are held: none is
// available and no "progress" is sent; the allowing verdict releases them with one
// "progress", and a completion that came meanwhile follows. `position` and `length`
// read 0.

#include <cstdint>
#include <string>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"

namespace net {
class URLStreamCallback;
}

namespace Quenvar {

class ScriptStreamLoader;
class URLRequestObject;

class URLStreamObject : public EventDispatcherObject {
public:
    URLStreamObject(VTable* vtable, ScriptObject* delegate);
    ~URLStreamObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // `request` is a URLRequest.
    void load(ScriptObject* request);
    void readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    Atom readObject();
    uint32_t get_bytesAvailable();
    uint32_t get_objectEncoding() { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);
    bool get_connected() { return m_hasBuffer; }
    bool get_diskCacheEnabled() { return false; }
    double get_position() { return 0; }
    void set_position(double) {}
    double get_length() { return 0; }
    void stop() {}
    void close();

    // ----- what the loader tells
    void loadOpened();
    void loadSized(int64_t length);
    void loadData(const uint8_t* bytes, int32_t count);
    // The final URL waits for a verdict: its bytes are held until `loadReleased`.
    void loadHeld() { m_held = true; }
    void loadReleased();
    // "httpResponseStatus" with the stream's status, final URL and headers.
    void loadResponded();
    void loadCompleted();
    void loadFailed();
    // "httpStatus", then "securityError" `errorId` naming the caller's URL and `target`.
    void loadRefused(int32_t errorId, const std::string& target);
    // The loader has gone.
    void loaderGone(const net::URLStreamCallback* loader);

    bool held() const { return m_held; }
    uint32_t bytesLoaded() const { return m_bytesLoaded; }

private:
    class Reader;

    // Ends the current load: the loader is detached, the bytes dropped, the request let go.
    void stopLoad();
    // IOError 2029 without a load.
    void checkOpen();
    // "httpStatus", when the load's loader and its stream are there.
    void dispatchHttpStatusEvent();
    // "progress" with the counters.
    void dispatchProgress();

    ScriptStreamLoader* m_loader = nullptr;
    Zunder::RCMember<ScriptObject> m_request;
    std::vector<uint8_t> m_bytes;
    size_t m_readPosition = 0;
    bool m_hasBuffer = false;
    bool m_held = false;
    uint32_t m_readDepth = 0;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
};

}  // namespace Quenvar
