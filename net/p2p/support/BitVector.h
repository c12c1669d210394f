#pragma once
// A vector of bits: bit i is bit (i mod 8) of byte i / 8, least significant first, and
// the bits past the length are always zero.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class BitVector final : public RefCounted {
public:
    // Both stop the process when memory cannot be had, or bytes are missing for a count.
    explicit BitVector(uint64_t bitLength = 0);
    BitVector(const uint8_t* bytes, uint64_t byteCount);
    ~BitVector() override;

    bool setBitLength(uint64_t bitLength);
    bool setBytes(const uint8_t* bytes, uint64_t byteCount);
    uint64_t byteLength() const { return (m_bitLength + 7) / 8; }
    uint64_t bitLength() const { return m_bitLength; }
    const uint8_t* bytes() const { return m_bytes; }
    bool setBit(bool value, uint64_t index);
    bool getBit(uint64_t index) const;

private:
    uint8_t* m_bytes = nullptr;
    uint64_t m_bitLength = 0;
};

}  // namespace net::p2p
