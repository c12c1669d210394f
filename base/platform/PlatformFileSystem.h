#pragma once
// The file calls the platform utilities need: an existence test, reading the start of a
// file, a file's size and a directory listing. The shell implements it over its own file
// manager; PosixFileSystem is the plain system implementation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text/VantorString.h"

namespace Zunder {

enum class FileKind { Regular = 1, Directory = 2, SymbolicLink = 3, Other = 4 };

struct PlatformDirectoryEntry {
    VantorString name;
    FileKind kind;
};

class PlatformFileSystem {
public:
    virtual ~PlatformFileSystem() = default;
    virtual bool exists(const char* path) = 0;
    // Reads at most `size` bytes from the start of a regular file; the count read, or -1.
    virtual int64_t readPrefix(const char* path, void* buffer, size_t size) = 0;
    virtual bool fileSize(const char* path, int64_t* size) = 0;
    // The entries of a directory except "." and ".."; false when it cannot be opened.
    virtual bool listDirectory(const char* path, std::vector<PlatformDirectoryEntry>& entries) = 0;
};

}  // namespace Zunder
