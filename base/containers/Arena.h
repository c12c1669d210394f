#pragma once
// A bump allocator for the renderer's many small records of one frame. Blocks are kept
// in a table and reused from the start when the arena is reset, so a frame after the
// first allocates nothing from the system.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class Arena {
public:
    explicit Arena(size_t blockSize) : m_blockSize(blockSize) {}
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` bytes, 8-byte aligned, zeroed when asked.
    void* alloc(size_t size, bool zero);
    // Starts again from the first block; every earlier allocation is gone.
    void reset();

    size_t used() const { return m_used; }
    size_t blockSize() const { return m_blockSize; }

private:
    size_t m_used = 0;
    size_t m_blockSize;
    char* m_current = nullptr;
    struct Block {
        char* start;
        size_t size;
    };
    Block* m_blocks = nullptr;  // grows as frames need more blocks
    size_t m_blockCount = 0;
    size_t m_index = 0;  // the block after the current one
};

}  // namespace Zunder
