/*
 * Gathers UTF-16 units in one zero-filled block owned by the object. The append calls have reserve
 * make a larger block before the last unit would be used, so the terminating 0 needs no write of
 * its own. Growth replaces the block, and a pointer taken earlier from units() then dangles.
 */
#include "base/text/UTF16Buffer.h"

#include <algorithm>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/VantorString16.h"

namespace Zunder {

UTF16Buffer::UTF16Buffer(int capacity) {
    reserve(std::max(capacity, 1));
}

UTF16Buffer::~UTF16Buffer() {
    systemFree(m_units);
}

void UTF16Buffer::reserve(int64_t n) {
    if (n < 0 || uint64_t(n) * sizeof(char16_t) > UINT32_MAX) GCHeap::signalObjectTooLarge();
    n = std::max<int64_t>(n, 1);
    auto* units = static_cast<char16_t*>(systemAlloc(size_t(n) * sizeof(char16_t), kSystemAllocZero));
    // Never more than the new storage holds, and always a 0 unit after the live ones.
    m_length = std::min<uint32_t>(m_length, uint32_t(n - 1));
    if (m_units && m_length) std::memcpy(units, m_units, m_length * sizeof(char16_t));
    systemFree(m_units);
    m_units = units;
    m_capacity = uint32_t(n);
}

void UTF16Buffer::appendUnit(char16_t unit) {
    if (m_length + 1 >= m_capacity) reserve(int64_t(m_capacity) * 2);
    m_units[m_length++] = unit;
}

void UTF16Buffer::appendUnits(const char16_t* units, uint32_t n) {
    // Capacity 4, length 3 and n 2 reserve 10 units, so the 5 live ones still end before a 0.
    if (uint64_t(m_length) + n >= m_capacity) reserve(int64_t(m_capacity) * 2 + n);
    if (n) std::memcpy(m_units + m_length, units, n * sizeof(char16_t));
    m_length += n;
}

void UTF16Buffer::appendString(const VantorString16& text) {
    appendUnits(text.rep()->getBuffer(), text.length());
}

}  // namespace Zunder
