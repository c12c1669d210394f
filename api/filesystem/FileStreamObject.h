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
//
// `openAsync` makes the stream an asynchronous one (storage/file/AsyncFileStream.h),
// owned by the player's registry of asynchronous operations: reads take what its thread
// has read ahead, writes are queued, and its events (`progress`, `outputProgress`,
// `complete`, `close`, `ioError`) are dispatched on the player's thread. The object
// forgets the stream once the stream has finished (after `close` or `ioError`), is
// dropped by the player, or is released by another open or this object's destruction;
// a released stream dispatches nothing more. While the stream may still dispatch to a
// listener of those events, the stream holds this object alive.

#include <cstdint>
#include <memory>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "storage/file/AsyncFileStream.h"
#include "storage/file/ScriptObjectHold.h"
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
    // The checks of `open`; the file is opened on the stream's thread, whose failure is
    // the `ioError` event. IOError 3005 when the player has no registry of asynchronous
    // operations.
    void openAsync(FileObject* file, String* fileMode);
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

protected:
    void listenerChanged(String* type) override;

private:
    class StreamIO;

    // Hears the asynchronous stream on the player's thread for its FileStream.
    class StreamEvents final : public storage::AsyncFileStreamTarget {
    public:
        explicit StreamEvents(FileStreamObject& owner) : m_owner(owner) {}
        void streamIOError(int32_t errorId) override;
        void streamProgress(uint64_t bytesLoaded, uint64_t bytesTotal) override;
        void streamOutputProgress(uint64_t bytesPending, uint64_t bytesTotal) override;
        void streamComplete() override;
        void streamClosed() override;
        void streamDropped() override;

    private:
        FileStreamObject& m_owner;
    };

    // The common checks of both opens; the checked path.
    std::string checkedOpen(FileObject* file, uint32_t mode);
    // Releases the stream the object has: an asynchronous one is detached, closed, its
    // thread joined and the operation left to the registry.
    void releaseStream();
    // Forgets the asynchronous stream without touching it (it finished or is deleted).
    void forgetAsyncStream();
    // Holds this object alive while the asynchronous stream may dispatch to a listener.
    void updateHold();

    storage::FileStreamBase* stream();
    // IOError 2029 unless a stream is open (and readable or writable).
    storage::FileStreamBase& openStream();
    storage::FileStreamBase& readableStream();
    storage::FileStreamBase& writableStream();
    // Runs `step` and raises a stream failure as the script error of its kind.
    template <typename Step>
    auto raisingStreamErrors(Step step) -> decltype(step());

    std::unique_ptr<storage::SyncFileStream> m_stream;
    storage::AsyncFileStream* m_asyncStream = nullptr;  // the registry owns it
    std::string m_asyncPath;                            // named by its ioError when a debugger is attached
    StreamEvents m_streamEvents{*this};
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
    uint64_t m_readAhead = kUnlimitedReadAhead;
};

}  // namespace Quenvar
