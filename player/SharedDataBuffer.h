#pragma once
// The reference-counted byte store behind every tag reader. Readers bound every read
// by `length`, the number of valid bytes; a movie's buffer grows as its bytes arrive,
// so `data` may move between calls and readers keep positions, never pointers, across
// calls that may add data.
//
// Two lengths are special: kUnknownLength is compared against like any other (so no
// real bound applies) and kUnboundedLength makes the byte readers skip their bound
// test altogether. Neither is ever given to a buffer that holds outside input.

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class SharedDataBuffer {
public:
    static constexpr int32_t kUnknownLength = 0x7FFFFFFF;
    static constexpr int32_t kUnboundedLength = -1;  // all bits set

    // A buffer of one reference over `data`, a block of `capacity` bytes (at least
    // `length`); with `ownsData` the block is the system allocator's and is freed with
    // the last reference.
    static SharedDataBuffer* create(uint8_t* data, int32_t length, bool ownsData, size_t capacity = 0);

    void retain() { ++m_refCount; }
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
    int32_t m_refCount = 1;
    size_t m_capacity = 0;
};

}  // namespace coreplayer
