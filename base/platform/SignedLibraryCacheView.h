#pragma once
// What the cache scans need of the signed-library cache: its folder, the file that
// stores its total size, the file system its owner reaches, its block size, and a way
// to store a new total.

#include <cstdint>

#include "base/platform/PlatformFileSystem.h"
#include "base/text/VantorFileString.h"

namespace Zunder {

class SignedLibraryCacheView {
public:
    virtual ~SignedLibraryCacheView() = default;
    virtual VantorFileString& directory() = 0;
    virtual VantorFileString& sizeFile() = 0;
    virtual PlatformFileSystem& fileSystem() = 0;
    virtual int32_t blockSize() = 0;
    // Stores `total` in the size file and returns the stored total.
    virtual int64_t storeCacheSize(int64_t total) = 0;
};

}  // namespace Zunder
