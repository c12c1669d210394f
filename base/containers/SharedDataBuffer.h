#pragma once
// Plain records in system memory that several holders share or that carry a block of
// bytes: a reference-counted data buffer whose bytes may be charged to a collector as
// memory held outside its heap, and a tagged, sized, zero-filled block.

#include <cstdint>

namespace Zunder {

class GC;

struct SharedDataBuffer {
    // A length whose bytes were never charged to the collector.
    static constexpr int32_t kUnchargedLength = 0x7FFFFFFF;

    // A buffer with one reference; `gc` (or null) is charged `length` bytes unless the
    // length is kUnchargedLength.
    static SharedDataBuffer* create(uint8_t* data, int32_t length, bool ownsData, GC* gc);

    void retain() { ++refCount; }
    // Drops a reference; the last one clears the buffer and frees the record.
    void release();
    // Frees owned bytes, gives their charge back, and zeroes every field.
    void clear();

    uint8_t* data;
    int32_t length;
    uint8_t ownsData;
    GC* gc;
    int32_t refCount;
};

struct SizedBlock {
    // A zero-filled block of `size` bytes; a size of 0xFFFFFFFF is too large an object.
    SizedBlock(uint32_t tag, uint32_t size);
    ~SizedBlock();
    SizedBlock(const SizedBlock&) = delete;
    SizedBlock& operator=(const SizedBlock&) = delete;

    uint32_t tag;
    uint32_t size;
    uint8_t* data;
    uintptr_t extra = 0;
};

}  // namespace Zunder
