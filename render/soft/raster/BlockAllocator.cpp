/*
 * Hands out records, or byte ranges when the record size is 1, by advancing a count through the
 * current block. Both allocation calls turn to moveToNextBlock when there is no current block or
 * it has no room, and that call grows the table and allocates the block as needed. A block index
 * of -1 means no current block, the state at the start and after rewind. Memory is not cleared, so
 * a reused block still holds its old bytes.
 */
#include "render/soft/raster/BlockAllocator.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace render {

using Zunder::systemAlloc;
using Zunder::systemFree;

namespace {

// Blocks begin on a cache line, so that records of a multiple of its size each take
// whole lines of their own.
constexpr uintptr_t kBlockAlignment = 64;

// Rounds up to the next multiple of 64, for example 0x1010 to 0x1040. The 63 spare bytes asked for
// with each block leave room for this; the table keeps the unrounded pointer, which is the one to
// free.
uint8_t* alignedBlockStart(uint8_t* block) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + kBlockAlignment - 1) &
                                      ~(kBlockAlignment - 1));
}

}  // namespace

BlockAllocator::BlockAllocator(size_t recordSize, int32_t recordsPerBlock, int32_t maxBlocks)
    : m_recordSize(recordSize == 1 ? 1 : (recordSize + 7) & ~size_t(7)),
      m_recordsPerBlock(recordsPerBlock),
      m_maxBlocks(maxBlocks) {}

BlockAllocator::~BlockAllocator() {
    for (int32_t index = 0; index < m_blockTableSize; ++index) systemFree(m_blockTable[index]);
    systemFree(m_blockTable);
}

bool BlockAllocator::moveToNextBlock() {
    const int32_t next = m_blockIndex + 1;
    if (next >= m_maxBlocks) return false;
    if (next >= m_blockTableSize) {
        const int32_t grown = m_blockTableSize == 0 ? 4 : m_blockTableSize * 2;
        // The new table is zeroed because a null entry marks a block not yet allocated.
        auto* table = static_cast<uint8_t**>(systemAlloc(
            sizeof(uint8_t*) * size_t(grown), Zunder::kSystemAllocZero | Zunder::kSystemAllocMayFail));
        if (!table) return false;
        if (m_blockTable) std::memcpy(table, m_blockTable, sizeof(uint8_t*) * size_t(m_blockTableSize));
        systemFree(m_blockTable);
        m_blockTable = table;
        m_blockTableSize = grown;
    }
    if (!m_blockTable[next]) {
        m_blockTable[next] = static_cast<uint8_t*>(systemAlloc(
            m_recordSize * size_t(m_recordsPerBlock) + kBlockAlignment - 1, Zunder::kSystemAllocMayFail));
        if (!m_blockTable[next]) return false;
    }
    // The state changes only once the block exists, so a failure leaves the current block and its
    // count as they were.
    m_blockIndex = next;
    m_currentBlock = alignedBlockStart(m_blockTable[next]);
    m_usedInBlock = 0;
    return true;
}

void* BlockAllocator::allocate() {
    if (m_blockIndex < 0 || m_usedInBlock >= m_recordsPerBlock) {
        if (!moveToNextBlock()) return nullptr;
    }
    return m_currentBlock + m_recordSize * size_t(m_usedInBlock++);
}

void* BlockAllocator::allocateBytes(size_t size) {
    // Rounding to 16 keeps each result 16-byte aligned within the aligned block: 20 bytes take 32.
    // When a request does not fit, the rest of the block is left unused until a rewind.
    const size_t rounded = (size + 15) & ~size_t(15);
    if (rounded > size_t(m_recordsPerBlock)) return nullptr;
    if (m_blockIndex < 0 || size_t(m_usedInBlock) + rounded > size_t(m_recordsPerBlock)) {
        if (!moveToNextBlock()) return nullptr;
    }
    void* result = m_currentBlock + m_usedInBlock;
    m_usedInBlock += int32_t(rounded);
    return result;
}

void BlockAllocator::rewind() {
    // Starting at 1 spares block 0, which the next allocation takes up again without a system
    // call. Pointers handed out before the rewind must no longer be used.
    for (int32_t index = 1; index < m_blockTableSize; ++index) {
        systemFree(m_blockTable[index]);
        m_blockTable[index] = nullptr;
    }
    m_blockIndex = -1;
    m_usedInBlock = 0;
    m_currentBlock = nullptr;
}

}  // namespace render
