#include "media/video/codec/CodecMemory.h"

#include <cstring>
#include <new>

namespace coreplayer {

uint8_t* codecAlloc(uint32_t size) {
    return new (std::nothrow) uint8_t[size ? size : 1];
}

uint8_t* codecAllocFilled(uint32_t size, uint8_t fill) {
    uint8_t* block = codecAlloc(size);
    if (block) std::memset(block, fill, size);
    return block;
}

void codecFree(void* pointer) {
    delete[] static_cast<uint8_t*>(pointer);
}

uint8_t* codecAllocAligned(uint32_t size, uint32_t alignment) {
    if (alignment == 0 || alignment % 4 != 0) return nullptr;
    uint64_t total = uint64_t(size) + alignment;
    if (total > UINT32_MAX) return nullptr;
    uint8_t* start = codecAlloc(uint32_t(total));
    if (!start) return nullptr;
    // The block start is a multiple of 4, so the first multiple of the alignment above
    // it lies 4 to `alignment` bytes further on, inside the extra bytes.
    uintptr_t address = (reinterpret_cast<uintptr_t>(start) / alignment + 1) * alignment;
    uint8_t* aligned = reinterpret_cast<uint8_t*>(address);
    uint32_t distance = uint32_t(aligned - start) - 4;
    std::memcpy(aligned - 4, &distance, sizeof(distance));
    return aligned;
}

void codecFreeAligned(void* pointer) {
    if (!pointer) return;
    uint8_t* aligned = static_cast<uint8_t*>(pointer);
    uint32_t distance = 0;
    std::memcpy(&distance, aligned - 4, sizeof(distance));
    codecFree(aligned - 4 - distance);
}

}  // namespace coreplayer
