#pragma once
// What a FileStream's natives call on its stream, synchronous (storage/file/SyncFileStream.h)
// or asynchronous (storage/file/AsyncFileStream.h); all on the player's thread. Failures
// are storage::FileStreamError exceptions carrying the player's error id.

#include <cstdint>

namespace storage {

class FileStreamBase {
public:
    virtual ~FileStreamBase() = default;

    virtual bool isClosed() = 0;
    // Open, and opened with read (write) access.
    virtual bool isReadable() = 0;
    virtual bool isWritable() = 0;

    virtual uint64_t position() = 0;
    virtual uint32_t bytesAvailable() = 0;
    virtual void readBytes(void* destination, uint32_t count) = 0;
    virtual void writeBytes(const void* source, uint32_t count) = 0;
    virtual void setPosition(uint64_t position) = 0;
    virtual void truncate() = 0;
    virtual void close() = 0;
    // The read-ahead limit; a stream that reads at once ignores it.
    virtual void setReadAhead(uint64_t) {}
};

}  // namespace storage
