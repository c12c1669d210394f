/*
 * Keeps bytes in a queue of heap chunks, with two offsets marking the unread span. append adds
 * chunks through grow when room runs out, then copies at the write offset; read and consume
 * advance the read offset and then either reset the buffer or send passed chunks to the back.
 * Nothing here locks a buffer; the process-wide byte counter is the one atomic value.
 */
#include "net/sockets/SocketByteBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace net {

namespace {

std::atomic<uint64_t> g_chunkBytes{0};

}  // namespace

uint64_t SocketByteBuffer::allChunkBytes() {
    return g_chunkBytes.load(std::memory_order_relaxed);
}

SocketByteBuffer::~SocketByteBuffer() {
    freeChunks();
}

// m_capacity has to equal the sum of the chunk sizes, since it is what leaves the process-wide
// count here; grow therefore adds the same figure to both.
void SocketByteBuffer::freeChunks() {
    g_chunkBytes.fetch_sub(m_capacity, std::memory_order_relaxed);
    m_chunks.clear();
    m_capacity = 0;
}

// Chunks are allocated in whole multiples of 64 KiB, header included, until the capacity
// reaches the target.
bool SocketByteBuffer::grow(uint32_t target) {
    while (m_capacity < target) {
        // The header share is added before rounding up and taken off after: a target of 8192 on an
        // empty buffer needs 8204 bytes, rounds to 65536 and gives one chunk with 65524 bytes of
        // data.
        uint64_t missing = uint64_t(target - m_capacity) + kChunkHeaderBytes;
        uint64_t allocation = (missing + kChunkAllocation - 1) / kChunkAllocation * kChunkAllocation;
        uint64_t dataSize = allocation - kChunkHeaderBytes;
        if (uint64_t(m_capacity) + dataSize > UINT32_MAX) return false;
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[dataSize]);
        if (!data) return false;
        m_chunks.push_back({std::move(data), uint32_t(dataSize)});
        m_capacity += uint32_t(dataSize);
        g_chunkBytes.fetch_add(dataSize, std::memory_order_relaxed);
    }
    return true;
}

bool SocketByteBuffer::append(const void* data, uint32_t length) {
    if (length == 0) return true;
    if (uint64_t(m_writePos) + length > UINT32_MAX) return false;
    // An exact fit grows too, which keeps the write offset below the capacity, so the chunk search
    // further down always finds a chunk.
    if (m_writePos + length >= m_capacity) {
        uint64_t doubled = uint64_t(m_capacity) * 2;
        if (m_limit != kNoLimit) doubled = std::min<uint64_t>(doubled, m_limit);
        uint64_t target = std::max<uint64_t>({uint64_t(m_capacity) + length, kMinimumGrowth, doubled});
        if (target > UINT32_MAX || !grow(uint32_t(target))) return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t chunkStart = 0;
    size_t index = 0;
    while (chunkStart + m_chunks[index].size <= m_writePos) chunkStart += m_chunks[index++].size;
    uint32_t offset = m_writePos - chunkStart;
    while (length > 0) {
        uint32_t piece = std::min(length, m_chunks[index].size - offset);
        std::memcpy(m_chunks[index].data.get() + offset, bytes, piece);
        bytes += piece;
        length -= piece;
        m_writePos += piece;
        ++index;
        offset = 0;
    }
    return true;
}

void SocketByteBuffer::recyclePassedChunks() {
    // Both offsets count from the first chunk, so moving that chunk to the back takes its size off
    // both. With 65524-byte chunks, offsets 70000 and 80000 become 4476 and 14476.
    while (!m_chunks.empty() && m_readPos >= m_chunks.front().size && m_readPos < m_writePos) {
        uint32_t passed = m_chunks.front().size;
        m_chunks.push_back(std::move(m_chunks.front()));
        m_chunks.pop_front();
        m_readPos -= passed;
        m_writePos -= passed;
    }
}

uint32_t SocketByteBuffer::read(void* buffer, uint32_t length, bool peek) {
    length = std::min(length, available());
    if (length == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t chunkStart = 0;
    size_t index = 0;
    while (chunkStart + m_chunks[index].size <= m_readPos) chunkStart += m_chunks[index++].size;
    uint32_t offset = m_readPos - chunkStart;
    for (uint32_t left = length; left > 0; ++index, offset = 0) {
        uint32_t piece = std::min(left, m_chunks[index].size - offset);
        std::memcpy(out, m_chunks[index].data.get() + offset, piece);
        out += piece;
        left -= piece;
    }
    if (!peek) {
        m_readPos += length;
        // Read to its end, the buffer starts again from its first chunk: without this a
        // buffer drained and refilled would grow by doubling each time.
        if (isEmpty())
            reset();
        else
            recyclePassedChunks();
    }
    return length;
}

bool SocketByteBuffer::consume(uint32_t count) {
    if (count > available()) return false;
    // Consuming 0 bytes of an empty buffer also lands here and succeeds.
    if (count == available()) {
        reset();
        return true;
    }
    m_readPos += count;
    recyclePassedChunks();
    return true;
}

void SocketByteBuffer::reset() {
    m_readPos = m_writePos = 0;
    if (m_capacity > kKeptCapacity) freeChunks();
}

}  // namespace net
