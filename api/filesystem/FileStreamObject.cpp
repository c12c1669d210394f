/*
 * Gives script an open file to read, write and position, through one stream that is either
 * synchronous and owned here or asynchronous and reporting back through StreamEvents. Both ways of
 * opening run the same checks and only then let go of the earlier stream. Calls that move data get
 * their stream from readableStream or writableStream, put a short-lived StreamIO over it and leave
 * the encoding to the data-input and data-output layers. Stream failures met during a call leave
 * as script errors through raisingStreamErrors, while those an asynchronous stream reports later
 * become ioError events. A hold keeps the object alive while an asynchronous stream has listeners
 * to report to.
 */
#include "api/filesystem/FileStreamObject.h"

#include <cmath>
#include <string>
#include <utility>

#include "api/filesystem/FileObject.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/PrivilegeCheck.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/FileAccess.h"
#include "storage/file/FileManagers.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using storage::FileStreamError;

// The data-input and data-output layers over the stream for the length of one call, in
// the object's byte order and object encoding; stream failures become script errors of
// the owner's toplevel.
class FileStreamObject::StreamIO final : public DataInput, public DataOutput {
public:
    StreamIO(FileStreamObject& owner, storage::FileStreamBase& stream) : m_owner(owner), m_stream(stream) {
        // Copied per call, so a change of endian or objectEncoding takes effect from the next read
        // or write.
        endian = owner.m_endian;
        objectEncoding = owner.m_objectEncoding;
    }

    Toplevel* toplevel() const override { return m_owner.toplevel(); }
    uint32_t available() override {
        return m_owner.raisingStreamErrors([&] { return m_stream.bytesAvailable(); });
    }
    void read(void* buffer, uint32_t count) override {
        // The count is checked before the stream is asked for bytes, so a request that fails the
        // check leaves the stream untouched.
        checkEOF(count);
        m_owner.raisingStreamErrors([&] { m_stream.readBytes(buffer, count); });
    }
    void write(const void* buffer, uint32_t count) override {
        m_owner.raisingStreamErrors([&] { m_stream.writeBytes(buffer, count); });
    }

private:
    FileStreamObject& m_owner;
    storage::FileStreamBase& m_stream;
};

namespace {

// The first value past the range of uint64_t. The largest uint64_t itself has no exact double, so
// the bound is written as 2^64.
constexpr double kTwoToThe64 = 18446744073709551616.0;

// +Infinity and values from 2^64 on are all ones.
uint64_t streamOffsetOf(double value) {
    // Converting a double outside the target's range is undefined in C++, hence the test before
    // the cast. NaN and negative values would pass that test, so callers refuse them first. 2.7
    // gives 2.
    return value >= kTwoToThe64 ? UINT64_MAX : uint64_t(std::floor(value));
}

}  // namespace

// Runs one step against the stream and hands back its result. A FileStreamError is turned into the
// script error of its kind with the same id, so stream calls that can fail belong inside it.
template <typename Step>
auto FileStreamObject::raisingStreamErrors(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const FileStreamError& error) {
        switch (error.kind) {
            case FileStreamError::Kind::EndOfFile:
                // The throw does not return, so the case needs no break.
                toplevel()->throwEOFError(error.id);
            case FileStreamError::Kind::IllegalOperation:
                toplevel()->throwIllegalOperationError(error.id);
            case FileStreamError::Kind::IOError:
                // Leaves the switch for the IOError below, which is also where a kind without a
                // case of its own would end.
                break;
        }
        toplevel()->throwIOError(error.id);
    }
}

FileStreamObject::FileStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

FileStreamObject::~FileStreamObject() {
    // An asynchronous stream reports to m_streamEvents, which ends with this object, so the stream
    // has to be let go first.
    releaseStream();
}

// Turns the mode's name into open flags. Null means reading; the names match exactly, so "Read" is
// unknown and gives 0, which checkedOpen refuses. Only "write" empties an existing file, and
// "update" is the one mode that both reads and writes.
uint32_t FileStreamObject::openModeOf(String* fileMode) {
    using namespace coreplayer;
    if (!fileMode) return kOpenRead;
    Utf8StringHolder name(fileMode);
    const std::string text(name.data, size_t(name.length));
    if (text == "read") return kOpenRead;
    if (text == "write") return kOpenWrite | kOpenCreate | kOpenTruncate;
    if (text == "update") return kOpenRead | kOpenWrite | kOpenCreate;
    if (text == "append") return kOpenWrite | kOpenCreate | kOpenAppend;
    return 0;
}

// The checks shared by open and openAsync, made before either touches the current stream, so a
// refused call leaves that stream open. The order decides which error script sees: a null file
// comes first, then the path's own errors, then an unknown mode, then the missing privileges.
// "update" carries both flags and so needs read and write access.
std::string FileStreamObject::checkedOpen(FileObject* file, uint32_t mode) {
    if (!file) toplevel()->throwNullArgumentError("file");
    std::string path = file->checkedNativePath();
    if (!mode) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    coreplayer::requirePrivilege(toplevel(), storage::kPrivilegeFile);
    if (mode & coreplayer::kOpenRead) file->requireReadAccess();
    if (mode & coreplayer::kOpenWrite) file->requireWriteAccess();
    return path;
}

// Opens on the calling thread, so a failure is raised from the call itself.
void FileStreamObject::open(FileObject* file, String* fileMode) {
    const uint32_t mode = openModeOf(fileMode);
    const std::string path = checkedOpen(file, mode);
    // A file the open makes carries the exclusion its File wished for.
    const bool preventBackup = file->get_preventBackup();
    // The earlier stream goes before the new one is opened. If the open then fails, m_stream stays
    // empty and the object has no stream at all.
    releaseStream();
    m_stream = raisingStreamErrors(
        [&] { return std::make_unique<storage::SyncFileStream>(storage::threadFileManager(), path, mode); });
    // checkedOpen looked at the path before the open; this looks at the file that was really
    // opened. A File without a root has no folder to keep to and skips it.
    if (file->root() != storage::FileRoot::None &&
        !m_stream->isOpenInside(storage::ApplicationFileRoots::folderOf(file->root()))) {
        // Dropped before the error is raised, so script that catches it does not find the refused
        // stream open.
        m_stream.reset();
        toplevel()->throwIOError(coreplayer::PlayerErrorId::FileAccessDenied);
    }
    // Done last, once the entry exists and has passed the root check.
    if (preventBackup) file->set_preventBackup(true);
}

// The file of an application root is checked before the thread opens it; the thread's
// open is not checked again.
void FileStreamObject::openAsync(FileObject* file, String* fileMode) {
    // Needs a player whose process has an async manager. Without one the call fails before
    // releaseStream, and the earlier stream stays usable.
    const uint32_t mode = openModeOf(fileMode);
    const std::string path = checkedOpen(file, mode);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager)
        toplevel()->throwIOError(coreplayer::PlayerErrorId::InsufficientSystemResources);
    releaseStream();
    // Kept because an ioError event names the path, and that event can arrive long after this
    // call.
    m_asyncPath = path;
    // A plain pointer that this class does not delete: it is given up by release() in
    // releaseStream, or just forgotten once the stream reports its end.
    m_asyncStream = new storage::AsyncFileStream(*process->asyncManager, &player->asyncMessageOwner,
                                                 m_streamEvents, path, mode, m_readAhead);
    // Listeners may have been added before the open, when there was no asynchronous stream to hold
    // for. The hold is taken before start() so that it is in place when the first event is due.
    updateHold();
    m_asyncStream->start();
}

// Lets go of whichever stream there is, without an event from here; with none it does nothing, so
// it can run at any time.
void FileStreamObject::releaseStream() {
    m_stream.reset();
    // The member is cleared before release() runs, so anything called back from there already
    // finds no stream.
    if (storage::AsyncFileStream* stream = std::exchange(m_asyncStream, nullptr)) stream->release();
    m_hold.reset();
}

// For a stream that has reported its own end: the pointer is dropped without calling release().
void FileStreamObject::forgetAsyncStream() {
    m_asyncStream = nullptr;
    m_hold.reset();
}

// The events a stream reports, whose listeners keep the object for it.
void FileStreamObject::updateHold() {
    // Stays false without an asynchronous stream, so a synchronous one never holds the object.
    // With one, a single listener for "complete" is enough to take the hold, and removing the last
    // listener of these types ends it.
    bool listened = false;
    if (m_asyncStream) {
        for (const char* type : {"ioError", "progress", "outputProgress", "complete", "close"})
            listened = listened || hasListenersFor(core()->internStringLatin1(type), false);
    }
    if (!listened)
        m_hold.reset();
    else if (!m_hold)
        m_hold = std::make_unique<storage::ScriptObjectHold>(this);
}

// The changed type is ignored, since the answer depends on the listeners of five types together.
void FileStreamObject::listenerChanged(String*) {
    updateHold();
}

// An error ends the stream for this object.
void FileStreamObject::StreamEvents::streamIOError(int32_t errorId) {
    FileStreamObject& owner = m_owner;
    // Moved to a local so that the object stays alive until the event has been dispatched;
    // forgetAsyncStream would otherwise end the hold too early.
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(owner.m_hold);
    // Forgotten before the dispatch, so a listener can open a new stream at once without having it
    // cleared afterwards.
    owner.forgetAsyncStream();
    String* path = owner.core()->newStringUTF8(reinterpret_cast<const uint8_t*>(owner.m_asyncPath.data()),
                                               int32_t(owner.m_asyncPath.size()));
    owner.dispatchIOErrorEventForFile(owner.core()->internStringLatin1("ioError"), false, false, errorId,
                                      path);
}

// The stream goes on after this event, so neither the pointer nor the hold changes; the same holds
// for the next two reports.
void FileStreamObject::StreamEvents::streamProgress(uint64_t bytesLoaded, uint64_t bytesTotal) {
    m_owner.dispatchProgressEvent(m_owner.core()->internStringLatin1("progress"), false, false, bytesLoaded,
                                  bytesTotal);
}

void FileStreamObject::StreamEvents::streamOutputProgress(uint64_t bytesPending, uint64_t bytesTotal) {
    m_owner.dispatchProgressEvent(m_owner.core()->internStringLatin1("outputProgress"), false, false,
                                  bytesPending, bytesTotal);
}

void FileStreamObject::StreamEvents::streamComplete() {
    m_owner.dispatchPlainEvent(m_owner.core()->internStringLatin1("complete"));
}

void FileStreamObject::StreamEvents::streamClosed() {
    FileStreamObject& owner = m_owner;
    // As for an error, the hold outlives the dispatch, and the stream is forgotten before
    // listeners run.
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(owner.m_hold);
    owner.forgetAsyncStream();
    owner.dispatchPlainEvent(owner.core()->internStringLatin1("close"));
}

// Ends the stream's tie to the object without telling script.
void FileStreamObject::StreamEvents::streamDropped() {
    m_owner.forgetAsyncStream();
}

// Does nothing when no stream was opened. A closed synchronous stream stays in m_stream, where
// openStream recognises it by isClosed(); an asynchronous one stays until it reports streamClosed.
void FileStreamObject::close() {
    if (storage::FileStreamBase* current = stream()) raisingStreamErrors([&] { current->close(); });
}

// At most one of the two is set, because both opens release the earlier stream first.
storage::FileStreamBase* FileStreamObject::stream() {
    if (m_asyncStream) return m_asyncStream;
    return m_stream.get();
}

// A stream that was never opened and one already closed give the same IOError.
storage::FileStreamBase& FileStreamObject::openStream() {
    storage::FileStreamBase* current = stream();
    if (!current || current->isClosed()) toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
    return *current;
}

// A stream opened with "write" or "append" fails here with the same error as no stream at all.
storage::FileStreamBase& FileStreamObject::readableStream() {
    storage::FileStreamBase& current = openStream();
    if (!current.isReadable()) toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
    return current;
}

// The counterpart for writing: a stream opened with "read" is refused.
storage::FileStreamBase& FileStreamObject::writableStream() {
    storage::FileStreamBase& current = openStream();
    if (!current.isWritable()) toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
    return current;
}

double FileStreamObject::get_position() {
    // A double holds whole offsets exactly up to 2^53.
    return double(openStream().position());
}

void FileStreamObject::set_position(double value) {
    // The value is checked before the stream, so a bad position is reported even when nothing is
    // open. -0.5 is refused, not rounded to 0.
    if (std::isnan(value) || value < 0) toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    storage::FileStreamBase& stream = openStream();
    raisingStreamErrors([&] { stream.setPosition(streamOffsetOf(value)); });
}

double FileStreamObject::get_readAhead() {
    // The unlimited setting is shown to script as Infinity instead of a huge number.
    return m_readAhead == kUnlimitedReadAhead ? INFINITY : double(m_readAhead);
}

// The synchronous stream reads at once and ignores the limit.
void FileStreamObject::set_readAhead(double value) {
    // Needs no open stream: the limit is kept for the next openAsync and also passed to the
    // current stream, if there is one. A limit of 10.9 is stored, and read back, as 10.
    if (std::isnan(value) || value < 0) toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    m_readAhead = streamOffsetOf(value);
    if (storage::FileStreamBase* current = stream()) current->setReadAhead(m_readAhead);
}

uint32_t FileStreamObject::get_bytesAvailable() {
    storage::FileStreamBase& stream = readableStream();
    return raisingStreamErrors([&] { return stream.bytesAvailable(); });
}

String* FileStreamObject::get_endian() {
    return core()->internStringLatin1(m_endian == DataIOBase::kLittleEndian ? "littleEndian" : "bigEndian");
}

void FileStreamObject::set_endian(String* type) {
    if (!type) toplevel()->throwNullArgumentError("endian");
    Utf8StringHolder name(type);
    const std::string text(name.data, size_t(name.length));
    // Only these two spellings are taken, and the old order stays in force when the text is
    // refused.
    if (text != "bigEndian" && text != "littleEndian")
        toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted, "type");
    m_endian = text == "littleEndian" ? DataIOBase::kLittleEndian : DataIOBase::kBigEndian;
}

void FileStreamObject::set_objectEncoding(uint32_t version) {
    // Refused before the member changes, so m_objectEncoding is never set to another version here.
    if (version != DataIOBase::kAmf0 && version != DataIOBase::kAmf3)
        toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted, "objectEncoding");
    m_objectEncoding = version;
}

void FileStreamObject::truncate() {
    storage::FileStreamBase& stream = writableStream();
    raisingStreamErrors([&] { stream.truncate(); });
}

void FileStreamObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    storage::FileStreamBase& stream = readableStream();
    // The stream is looked at first, so with no open stream a null argument still gives the
    // IOError.
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    StreamIO io(*this, stream);
    io.DataInput::readBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

bool FileStreamObject::readBoolean() {
    StreamIO io(*this, readableStream());
    return io.readBoolean();
}

int32_t FileStreamObject::readByte() {
    StreamIO io(*this, readableStream());
    // The cast restores the sign: the byte 0xFF is -1 here and 255 from readUnsignedByte.
    return int8_t(io.readU8());
}

uint32_t FileStreamObject::readUnsignedByte() {
    StreamIO io(*this, readableStream());
    return io.readU8();
}

int32_t FileStreamObject::readShort() {
    StreamIO io(*this, readableStream());
    // Sign-extended from 16 bits: 0xFFFE becomes -2, where readUnsignedShort gives 65534.
    return int16_t(io.readU16());
}

uint32_t FileStreamObject::readUnsignedShort() {
    StreamIO io(*this, readableStream());
    return io.readU16();
}

int32_t FileStreamObject::readInt() {
    StreamIO io(*this, readableStream());
    // The same 32 bits as readUnsignedInt, read as signed: 0xFFFFFFFF is -1.
    return int32_t(io.readU32());
}

uint32_t FileStreamObject::readUnsignedInt() {
    StreamIO io(*this, readableStream());
    return io.readU32();
}

double FileStreamObject::readFloat() {
    StreamIO io(*this, readableStream());
    return io.readFloat();
}

double FileStreamObject::readDouble() {
    StreamIO io(*this, readableStream());
    return io.readDouble();
}

String* FileStreamObject::readMultiByte(uint32_t length, String* charSet) {
    StreamIO io(*this, readableStream());
    // Checked before anything is read, so a null name does not move the position.
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return io.readMultiByte(length, charSet);
}

String* FileStreamObject::readUTF() {
    StreamIO io(*this, readableStream());
    return io.readUTF();
}

String* FileStreamObject::readUTFBytes(uint32_t length) {
    StreamIO io(*this, readableStream());
    return io.readUTFBytes(length);
}

Atom FileStreamObject::readObject() {
    StreamIO io(*this, readableStream());
    return io.readObject();
}

void FileStreamObject::writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    storage::FileStreamBase& stream = writableStream();
    // Refused before the layer runs, so nothing is written for a null argument.
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    StreamIO io(*this, stream);
    io.DataOutput::writeBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

void FileStreamObject::writeBoolean(bool value) {
    StreamIO io(*this, writableStream());
    io.writeBoolean(value);
}

void FileStreamObject::writeByte(int32_t value) {
    StreamIO io(*this, writableStream());
    // Only the low 8 bits are kept: 300 writes 44, and -1 writes 0xFF.
    io.writeU8(uint8_t(value));
}

void FileStreamObject::writeShort(int32_t value) {
    StreamIO io(*this, writableStream());
    // Only the low 16 bits are kept: 65537 writes 1.
    io.writeU16(uint16_t(value));
}

void FileStreamObject::writeInt(int32_t value) {
    StreamIO io(*this, writableStream());
    // The cast keeps the bit pattern, so -1 and writeUnsignedInt's 4294967295 write the same
    // bytes.
    io.writeU32(uint32_t(value));
}

void FileStreamObject::writeUnsignedInt(uint32_t value) {
    StreamIO io(*this, writableStream());
    io.writeU32(value);
}

void FileStreamObject::writeFloat(double value) {
    StreamIO io(*this, writableStream());
    io.writeFloat(value);
}

void FileStreamObject::writeDouble(double value) {
    StreamIO io(*this, writableStream());
    io.writeDouble(value);
}

void FileStreamObject::writeMultiByte(String* value, String* charSet) {
    StreamIO io(*this, writableStream());
    // Both arguments are checked before the first byte goes out; when both are null, the error
    // names "value".
    if (!value) toplevel()->throwNullArgumentError("value");
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    io.writeMultiByte(value, charSet);
}

void FileStreamObject::writeUTF(String* value) {
    StreamIO io(*this, writableStream());
    // A null String is an error here and is not written as an empty one.
    if (!value) toplevel()->throwNullArgumentError("value");
    io.writeUTF(value);
}

void FileStreamObject::writeUTFBytes(String* value) {
    StreamIO io(*this, writableStream());
    if (!value) toplevel()->throwNullArgumentError("value");
    io.writeUTFBytes(value);
}

void FileStreamObject::writeObject(Atom value) {
    StreamIO io(*this, writableStream());
    // The value is encoded by the objectEncoding that StreamIO took over from this object.
    io.writeObject(value);
}

}  // namespace Quenvar
