#pragma once
// The native half of a FileStream: an event dispatcher that owns at most one
// synchronous stream (storage/file/SyncFileStream.h). `open` always replaces the
// stream it had; a closed stream stays until the next open, so calls on it, like calls
// before any open, are IOError 2029. Reads go through the data-input layer of the
// builtin byte streams, in big-endian order, and past the end are EOFError 2030.
//
// Only reading is built: the open mode is null or "read"; "write", "update" and "append"
// raise the not-implemented error, any other mode ArgumentError 2004.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "storage/file/SyncFileStream.h"

namespace Quenvar {

class FileObject;
class String;

class FileStreamObject : public EventDispatcherObject {
public:
    FileStreamObject(VTable* vtable, ScriptObject* delegate);
    ~FileStreamObject() override;

    // ----- natives
    // TypeError 2007 naming "file" for null; IllegalOperationError 2037 for a File without
    // a path; IOError 3001 when the path-access check refuses it; the file's IOError
    // (3001, 3003, 3006, 2038) when it cannot be opened.
    void open(FileObject* file, String* fileMode);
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
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_bytesAvailable();

private:
    // The open stream; IOError 2029 when there is none or it is closed.
    storage::SyncFileStream& readableStream();

    std::unique_ptr<storage::SyncFileStream> m_stream;
};

}  // namespace Quenvar
