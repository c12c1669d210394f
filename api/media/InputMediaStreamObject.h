#pragma once
// The native half of an InputMediaStream: the data-input reads over the bytes its reader
// (api/media/MediaStreamReader.h) has made available, in the stream's byte order and
// object encoding, and the reader's events.
//
// Every read first needs a reader whose source is loaded (IOError 2029 otherwise); a read
// of more bytes than are available is EOFError 2030 and consumes nothing. The platform
// gives a new stream its source with `attachSource`; a stream without one reads nothing
// and `open` and `close` do nothing.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"

namespace coreplayer {
class MediaBufferSource;
class MediaStreamReader;
struct MediaStreamEvents;
}  // namespace coreplayer

namespace Quenvar {

class InputMediaStreamObject : public EventDispatcherObject {
public:
    InputMediaStreamObject(VTable* vtable, ScriptObject* delegate);
    ~InputMediaStreamObject() override;

    // A reader for `source`, registered with the player's operations; nothing without a
    // player or a registry.
    static void attachSource(InputMediaStreamObject* stream,
                             std::unique_ptr<coreplayer::MediaBufferSource> source);
    // A new stream of the toplevel's InputMediaStream class reading `source`; null when
    // none can be made.
    static InputMediaStreamObject* create(Toplevel* toplevel,
                                          std::unique_ptr<coreplayer::MediaBufferSource> source);
    // Null without a source, or once the registry deleted the reader.
    coreplayer::MediaStreamReader* reader() const { return m_reader ? *m_reader : nullptr; }
    // The reader's notice, on the player's thread.
    void deliverReaderEvents(const coreplayer::MediaStreamEvents& events);

    // ----- natives
    void open();
    void close();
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
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding() { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    class Reader;
    // IOError 2029 without a reader or while its source is not loaded.
    void ensureOpen();

    // The reader is owned by the registry of operations once attached: the destructor
    // closes and cancels it, and the registry deletes it when its thread is done (also at
    // the player's shutdown, which the stream may outlive).
    std::shared_ptr<coreplayer::MediaStreamReader*> m_reader;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
};

}  // namespace Quenvar
