#include "base/containers/Arena.h"

#include <algorithm>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

Arena::~Arena() {
    for (size_t i = 0; i < m_blockCount; ++i) systemFree(m_blocks[i].start);
    systemFree(m_blocks);
}

void* Arena::alloc(size_t size, bool zero) {
    size = (size + 7) & ~size_t(7);
    char* result;
    if (m_current && m_used + size < m_blockSize) {
        result = m_current + m_used;
        m_used += size;
    } else {
        // The next block of the table; a request larger than the block size gets a
        // block of its own size, and a kept block too small for the request is replaced.
        if (m_index == m_blockCount) {
            auto* blocks =
                static_cast<Block*>(systemAlloc((m_blockCount * 2 + 8) * sizeof(Block), kSystemAllocZero));
            if (m_blockCount) std::memcpy(blocks, m_blocks, m_blockCount * sizeof(Block));
            systemFree(m_blocks);
            m_blocks = blocks;
            m_blockCount = m_blockCount * 2 + 8;
        }
        Block& block = m_blocks[m_index++];
        if (block.start && block.size < size) {
            systemFree(block.start);
            block.start = nullptr;
        }
        if (!block.start) {
            const size_t bytes = std::max(size, m_blockSize);
            if (bytes >= 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
            block.start = static_cast<char*>(systemAlloc(bytes, 0));
            block.size = bytes;
        }
        m_current = block.start;
        result = m_current;
        m_used = size;
    }
    if (zero) std::memset(result, 0, size);
    return result;
}

void Arena::reset() {
    m_used = 0;
    m_index = 0;
    m_current = nullptr;
}

}  // namespace Zunder
