#pragma once
// The bytes of one media item handed to scripts (a picked image): loaded once on demand,
// then read by offset. A platform implements it over its own media objects.

#include <cstdint>

namespace coreplayer {

class MediaBufferSource {
public:
    virtual ~MediaBufferSource() = default;
    // False when fewer than `size` bytes follow `offset`.
    virtual bool read(void* destination, uint32_t offset, uint32_t size) = 0;
    virtual bool isLoaded() = 0;
    virtual uint32_t availableSize() = 0;
    virtual bool load() = 0;
};

}  // namespace coreplayer
