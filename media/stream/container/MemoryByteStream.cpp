/*
 * Stores bytes in fixed-size pages reached through a table allocated once, so growing never moves
 * bytes already written. Reads and writes share one position and split their range at page
 * borders. Both advance the position, so switching between reading and appending needs a seek.
 */
#include "media/stream/container/MemoryByteStream.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

MemoryByteStream::MemoryByteStream() : m_pages(new std::unique_ptr<uint8_t[]>[kPageCount]) {}

MemoryByteStream::~MemoryByteStream() = default;

bool MemoryByteStream::seek(int64_t offset, int origin, int64_t& newPosition) {
    if (origin == kFromCurrent)
        m_position += offset;
    else if (origin == kFromBegin)
        m_position = offset;
    else if (origin == kFromEnd)
        m_position = m_length + offset;
    // Only the upper side is clamped. A negative result is kept and reported through newPosition,
    // and getPosition then fails.
    m_position = std::min(m_position, m_length);
    newPosition = m_position;
    return true;
}

bool MemoryByteStream::read(void* buffer, uint64_t count, uint64_t& got) {
    got = 0;
    if (count == 0 || m_position < 0) return true;
    const uint64_t available = uint64_t(m_length - m_position);
    // A read across the length is cut and still succeeds; callers learn of the shortage from got.
    const uint64_t wanted = std::min(count, available);
    auto* out = static_cast<uint8_t*>(buffer);
    while (got < wanted) {
        const uint64_t at = uint64_t(m_position) + got;
        const uint64_t inPage = at % kPageSize;
        const uint64_t chunk = std::min(wanted - got, kPageSize - inPage);
        const auto& page = m_pages[at / kPageSize];
        // A page inside the length was written, so it exists.
        std::memcpy(out + got, page.get() + inPage, chunk);
        got += chunk;
    }
    m_position += int64_t(got);
    return true;
}

bool MemoryByteStream::write(const void* data, uint64_t count) {
    if (count == 0 || m_position < 0) return true;
    const uint64_t start = uint64_t(m_position);
    // Testing count first keeps the subtraction from wrapping below zero.
    if (count > kPageSize * kPageCount || start > kPageSize * kPageCount - count) return false;
    const auto* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = start + done;
        const uint64_t inPage = at % kPageSize;
        const uint64_t chunk = std::min(count - done, kPageSize - inPage);
        auto& page = m_pages[at / kPageSize];
        if (!page) page.reset(new uint8_t[kPageSize]);
        std::memcpy(page.get() + inPage, in + done, chunk);
        done += chunk;
    }
    m_position = int64_t(start + count);
    // The end of the write becomes the length wherever the write began, so appending requires a
    // seek to the end first.
    m_length = m_position;
    return true;
}

bool MemoryByteStream::getPosition(int64_t& position) {
    position = m_position;
    return position >= 0;
}

bool MemoryByteStream::getLength(int64_t& length) {
    length = m_length;
    return length >= 0;
}

}  // namespace coreplayer
