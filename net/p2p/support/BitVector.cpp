#include "net/p2p/support/BitVector.h"

#include <cstdlib>
#include <cstring>

#include "base/memory/FixedMalloc.h"

namespace net::p2p {

BitVector::BitVector(uint64_t bitLength) {
    if (!setBitLength(bitLength)) std::abort();
}

BitVector::BitVector(const uint8_t* bytes, uint64_t byteCount) {
    if (!setBytes(bytes, byteCount)) std::abort();
}

BitVector::~BitVector() {
    Zunder::fixedFree(m_bytes);
}

bool BitVector::setBitLength(uint64_t bitLength) {
    static constexpr uint8_t kKeptBits[8] = {0xff, 0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f};
    const uint64_t oldBytes = byteLength();
    const uint64_t newBytes = (bitLength + 7) / 8;
    if (newBytes != oldBytes || !m_bytes) {
        auto* bytes = static_cast<uint8_t*>(m_bytes ? Zunder::fixedRealloc(m_bytes, newBytes ? newBytes : 1)
                                                    : Zunder::fixedCalloc(newBytes ? newBytes : 1, 1));
        if (!bytes) return false;
        if (newBytes > oldBytes) std::memset(bytes + oldBytes, 0, newBytes - oldBytes);
        m_bytes = bytes;
    }
    m_bitLength = bitLength;
    if (newBytes <= oldBytes && newBytes) m_bytes[newBytes - 1] &= kKeptBits[bitLength % 8];
    return true;
}

bool BitVector::setBytes(const uint8_t* bytes, uint64_t byteCount) {
    if (!bytes && byteCount) return false;
    if (!setBitLength(byteCount * 8)) return false;
    if (byteCount) std::memcpy(m_bytes, bytes, byteCount);
    return true;
}

bool BitVector::setBit(bool value, uint64_t index) {
    if (index >= m_bitLength) return false;
    const uint8_t mask = uint8_t(1u << (index % 8));
    if (value)
        m_bytes[index / 8] |= mask;
    else
        m_bytes[index / 8] &= uint8_t(~mask);
    return true;
}

bool BitVector::getBit(uint64_t index) const {
    return index < m_bitLength && (m_bytes[index / 8] >> (index % 8)) & 1;
}

}  // namespace net::p2p
