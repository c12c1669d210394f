#pragma once
// Records of one size handed out from blocks that are rewound, not freed, after each
// pixel row or paint. Allocation takes the next record of the current block; a full
// block moves on to the next block of the table (allocated on first use), and the table
// doubles when the index reaches its size. Rewinding keeps the first block and frees
// the others. A failed allocation answers null and the caller goes on without it.
// Blocks begin on a cache line.

#include <cstddef>
#include <cstdint>

namespace render {

class BlockAllocator {
public:
    BlockAllocator(size_t recordSize, int32_t recordsPerBlock, int32_t maxBlocks);
    ~BlockAllocator();
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    void* allocate();
    // `size` bytes from a byte-granular arena (records of one byte); null when larger
    // than a block.
    void* allocateBytes(size_t size);
    void rewind();
    size_t recordSize() const { return m_recordSize; }

private:
    bool moveToNextBlock();

    size_t m_recordSize;
    int32_t m_usedInBlock = 0;
    int32_t m_recordsPerBlock;
    uint8_t* m_currentBlock = nullptr;
    uint8_t** m_blockTable = nullptr;
    int32_t m_blockIndex = -1;
    int32_t m_blockTableSize = 0;
    int32_t m_maxBlocks;
};

}  // namespace render
