#pragma once
// An open file over one POSIX descriptor, which it owns: made for reading, writing or
// both, and closed with the handle. The offset is the descriptor's own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class NSFileHandle {
public:
    // Null when the file cannot be opened so (errno tells why).
    static std::unique_ptr<NSFileHandle> fileHandleForReadingAtPath(const std::string& path);
    static std::unique_ptr<NSFileHandle> fileHandleForWritingAtPath(const std::string& path);
    static std::unique_ptr<NSFileHandle> fileHandleForUpdatingAtPath(const std::string& path);

    NSFileHandle(const NSFileHandle&) = delete;
    NSFileHandle& operator=(const NSFileHandle&) = delete;
    ~NSFileHandle() { closeFile(); }

    int fileDescriptor() const { return m_descriptor; }
    // The new offset, the file's length; each of these false/-1 with errno on failure.
    int64_t seekToEndOfFile();
    bool seekToFileOffset(uint64_t offset);
    int64_t offsetInFile() const;
    bool truncateFileAtOffset(uint64_t offset);
    // True when every byte was written.
    bool writeData(const void* bytes, size_t count);
    bool synchronizeFile();
    void closeFile();

private:
    explicit NSFileHandle(int descriptor) : m_descriptor(descriptor) {}
    static std::unique_ptr<NSFileHandle> open(const std::string& path, int flags);
    int m_descriptor;
};

}  // namespace host
