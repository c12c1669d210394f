#pragma once
// PlatformFileSystem over the POSIX file calls. Symbolic links are reported as links,
// never followed, and only regular files are read, so a named pipe cannot block a read.

#include "base/platform/PlatformFileSystem.h"

namespace Zunder {

class PosixFileSystem final : public PlatformFileSystem {
public:
    static PosixFileSystem& instance();

    bool exists(const char* path) override;
    int64_t readPrefix(const char* path, void* buffer, size_t size) override;
    bool fileSize(const char* path, int64_t* size) override;
    bool listDirectory(const char* path, std::vector<PlatformDirectoryEntry>& entries) override;
};

}  // namespace Zunder
