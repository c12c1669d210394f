#pragma once
// The native half of a FileStream: an event dispatcher that owns at most one
// synchronous stream (storage/file/SyncFileStream.h). `open` always replaces the
// stream it had; a closed stream stays until the next open, so calls on it, like calls
// before any open, are IOError 2029, and so are reads of a stream opened without read
// access and writes of one opened without write access. Values go through the
// data-input and data-output layers of the builtin byte streams in the stream's byte
// order and object encoding, which the object keeps across opens; reads past the end
// are EOFError 2030.
//
// A file under an application root stays inside it: its path is checked before the
// open and the file opened is checked after it, so a link swapped in between is
// refused too (IOError 3001).

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "storage/file/SyncFileStream.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class FileObject;
class String;

class FileStreamObject : public EventDispatcherObject {
public:
    // The read-ahead limit that means none.
    static constexpr uint64_t kUnlimitedReadAhead = UINT64_MAX;

    FileStreamObject(VTable* vtable, ScriptObject* delegate);
    ~FileStreamObject() override;

    // The open-mode bits of a FileMode name (null reads); 0 for any other name.
    static uint32_t openModeOf(String* fileMode);

    // ----- natives
    // TypeError 2007 naming "file" for null; IllegalOperationError 2037 for a File without
    // a path; ArgumentError 2004 for an unknown mode; the privilege "file" and the File's
    // read check (read modes) and write check (write modes); the file manager's IOError
    // when the file cannot be opened.
    void open(FileObject* file, String* fileMode);
    void close();
    double get_position();
    // ArgumentError 2006 for a negative or NaN value, before the stream is looked at.
    void set_position(double value);
    double get_readAhead();
    void set_readAhead(double value);
    uint32_t get_bytesAvailable();
    String* get_endian();
    void set_endian(String* type);
    uint32_t get_objectEncoding() { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    void truncate();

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

    void writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);

private:
    class StreamIO;

    // IOError 2029 unless a stream is open (and readable or writable).
    storage::SyncFileStream& openStream();
    storage::SyncFileStream& readableStream();
    storage::SyncFileStream& writableStream();
    // Runs `step` and raises a stream failure as the script error of its kind.
    template <typename Step>
    auto raisingStreamErrors(Step step) -> decltype(step());

    std::unique_ptr<storage::SyncFileStream> m_stream;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
    uint64_t m_readAhead = kUnlimitedReadAhead;
};

}  // namespace Quenvar
