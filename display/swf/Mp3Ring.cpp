/*
 * Queues bytes in a fixed circular array, copying in up to two pieces at the wrap; no method
 * locks.
 */
#include "display/swf/Mp3Ring.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

Mp3Ring::Mp3Ring(int32_t size) : m_data(new uint8_t[size_t(size)]), m_size(size) {}

int32_t Mp3Ring::used() const {
    const int32_t used = m_writePos - m_readPos;
    return used < 0 ? used + m_size : used;
}

bool Mp3Ring::write(const uint8_t* bytes, int32_t n) {
    // With size 10 and 4 used, 5 bytes fit but 6 are refused.
    if (n < 0 || m_size - used() <= n) return false;
    // With size 10, position 8 and n 5, two bytes land at 8 and three at 0.
    const int32_t first = std::min(n, m_size - m_writePos);
    std::memcpy(m_data.get() + m_writePos, bytes, size_t(first));
    std::memcpy(m_data.get(), bytes + first, size_t(n - first));
    m_writePos = (m_writePos + n) % m_size;
    return true;
}

bool Mp3Ring::peek(uint8_t* out, int32_t offset, int32_t n) const {
    // The 64-bit sum keeps a huge offset from overflowing past this check.
    if (offset < 0 || n < 0 || int64_t(offset) + n > used()) return false;
    const int32_t start = (m_readPos + offset) % m_size;
    const int32_t first = std::min(n, m_size - start);
    std::memcpy(out, m_data.get() + start, size_t(first));
    std::memcpy(out + first, m_data.get(), size_t(n - first));
    return true;
}

int32_t Mp3Ring::read(uint8_t* out, int32_t n, bool consume) {
    // After this clamp peek cannot fail, so its result is ignored.
    n = std::clamp(n, 0, used());
    peek(out, 0, n);
    if (consume) drop(n);
    return n;
}

void Mp3Ring::drop(int32_t n) {
    // Dropping more than is held just empties the ring.
    m_readPos = (m_readPos + std::clamp(n, 0, used())) % m_size;
}

}  // namespace coreplayer
