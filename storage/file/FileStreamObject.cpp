#include "storage/file/FileStreamObject.h"

#include <string>

#include "player/PlayerErrorId.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/FileObject.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The data-input layer over a stream for the length of one call, raising through the
// stream owner's toplevel.
class FileStreamInput final : public DataInput {
public:
    FileStreamInput(storage::SyncFileStream& stream, Toplevel* toplevel)
        : m_stream(stream), m_toplevel(toplevel) {}

    Toplevel* toplevel() const override { return m_toplevel; }
    uint32_t available() override {
        const uint64_t bytes = m_stream.bytesAvailable();
        return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
    }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        if (!m_stream.read(buffer, count)) m_toplevel->throwEOFError(ErrorId::EndOfFileEncountered);
    }

private:
    storage::SyncFileStream& m_stream;
    Toplevel* m_toplevel;
};

enum class OpenMode { Read, NotBuilt, Unknown };

OpenMode openModeOf(String* fileMode) {
    if (!fileMode) return OpenMode::Read;
    Utf8StringHolder name(fileMode);
    const std::string text(name.data, size_t(name.length));
    if (text == "read") return OpenMode::Read;
    if (text == "write" || text == "update" || text == "append") return OpenMode::NotBuilt;
    return OpenMode::Unknown;
}

}  // namespace

FileStreamObject::FileStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

FileStreamObject::~FileStreamObject() = default;

void FileStreamObject::open(FileObject* file, String* fileMode) {
    if (!file) toplevel()->throwNullArgumentError("file");
    const std::string path = file->checkedNativePath();
    switch (openModeOf(fileMode)) {
        case OpenMode::Read:
            break;
        case OpenMode::NotBuilt:
            toplevel()->throwError(ErrorId::MethodNotImplemented,
                                   core()->internConstantStringLatin1("vantor.filesystem:FileStream/open"));
        case OpenMode::Unknown:
            toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    m_stream.reset();
    int32_t errorId = 0;
    m_stream = storage::SyncFileStream::openForReading(path, errorId);
    if (!m_stream) toplevel()->throwIOError(errorId);
    // The path was checked before the open; a link swapped in between is caught here.
    if (file->root() != storage::FileRoot::None &&
        !m_stream->isOpenInside(storage::ApplicationFileRoots::folderOf(file->root()))) {
        m_stream.reset();
        toplevel()->throwIOError(coreplayer::PlayerErrorId::FileAccessDenied);
    }
}

void FileStreamObject::close() {
    if (!m_stream || m_stream->isClosed()) toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
    m_stream->close();
}

storage::SyncFileStream& FileStreamObject::readableStream() {
    if (!m_stream || m_stream->isClosed()) toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
    return *m_stream;
}

void FileStreamObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    FileStreamInput input(readableStream(), toplevel());
    input.readBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

bool FileStreamObject::readBoolean() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readBoolean();
}

int32_t FileStreamObject::readByte() {
    FileStreamInput input(readableStream(), toplevel());
    return int8_t(input.readU8());
}

uint32_t FileStreamObject::readUnsignedByte() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readU8();
}

int32_t FileStreamObject::readShort() {
    FileStreamInput input(readableStream(), toplevel());
    return int16_t(input.readU16());
}

uint32_t FileStreamObject::readUnsignedShort() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readU16();
}

int32_t FileStreamObject::readInt() {
    FileStreamInput input(readableStream(), toplevel());
    return int32_t(input.readU32());
}

uint32_t FileStreamObject::readUnsignedInt() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readU32();
}

double FileStreamObject::readFloat() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readFloat();
}

double FileStreamObject::readDouble() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readDouble();
}

String* FileStreamObject::readUTF() {
    FileStreamInput input(readableStream(), toplevel());
    return input.readUTF();
}

String* FileStreamObject::readUTFBytes(uint32_t length) {
    FileStreamInput input(readableStream(), toplevel());
    return input.readUTFBytes(length);
}

uint32_t FileStreamObject::get_bytesAvailable() {
    FileStreamInput input(readableStream(), toplevel());
    return input.available();
}

}  // namespace Quenvar
