#pragma once
// A reference-counted block of bytes in system memory that several holders share: a
// movie's tag readers and the bitmaps that decode from its tags read one buffer. Every
// read is bounded by `length`, the number of valid bytes. An owned buffer may grow as
// bytes arrive, so `data` may move between calls; holders keep positions, never
// pointers, across calls that may add data.
//
// Two lengths are special: kUnknownLength is compared against like any other (so no
// real bound applies) and is never charged to a collector; kUnboundedLength makes the
// byte readers skip their bound test altogether. Neither is ever given to a buffer that
// holds outside input.
//
// A buffer made with a collector charges it the bytes of its length as memory held
// outside its heap; the last release of an owned buffer gives that charge back.
//
// Also here: a tagged, sized, zero-filled block.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class GC;

class SharedDataBuffer {
public:
    static constexpr int32_t kUnknownLength = 0x7FFFFFFF;
    static constexpr int32_t kUnboundedLength = -1;  // all bits set

    // A buffer of one reference over `data`, a block of `capacity` bytes (at least
    // `length`); with `ownsData` the block is the system allocator's and is freed with
    // the last reference. `gc` (or null) is charged `length` bytes.
    static SharedDataBuffer* create(uint8_t* data, int32_t length, bool ownsData, GC* gc,
                                    size_t capacity = 0);

    void retain() { ++m_refCount; }
    // Drops a reference; the last one frees owned bytes, gives their charge back and
    // frees the record.
    void release();
    int32_t refCount() const { return m_refCount; }

    // Makes room for `capacity` bytes, keeping the valid ones; false, with the buffer
    // unchanged, when the block cannot be allocated. Only an owned buffer grows.
    bool reserve(size_t capacity);
    size_t capacity() const { return m_capacity; }

    uint8_t* data = nullptr;
    int32_t length = 0;
    bool ownsData = false;

private:
    SharedDataBuffer() = default;
    ~SharedDataBuffer() = default;

    GC* m_gc = nullptr;
    size_t m_chargedBytes = 0;
    int32_t m_refCount = 1;
    size_t m_capacity = 0;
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
