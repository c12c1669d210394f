/*
 * Appends numbers and raw bytes to one growing buffer, least significant part first. appendU30
 * adds a range check in front of appendU32, and encodeU32 does the splitting into seven-bit
 * groups.
 */
#include "tools/abc/AbcBytes.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace abcgen {

void AbcBytes::appendU30(uint32_t value) {
    if (value >= u30Limit) throw std::invalid_argument("count or index of 2^30 or more");
    appendU32(value);
}

void AbcBytes::appendU32(uint32_t value) {
    for (uint8_t byte : encodeU32(value)) m_bytes.push_back(byte);
}

void AbcBytes::appendD64(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void AbcBytes::appendCountedBytes(std::string_view bytes) {
    appendU30(static_cast<uint32_t>(bytes.size()));
    appendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Must agree with encodeU32: 127 takes one byte, 128 takes two.
size_t AbcBytes::encodedLength(uint32_t value) {
    size_t length = 1;
    while (value >= 0x80 && length < 5) {
        value >>= 7;
        ++length;
    }
    return length;
}

std::vector<uint8_t> AbcBytes::encodeU32(uint32_t value) {
    std::vector<uint8_t> out;
    for (int group = 0; group < 4; ++group) {
        if (value < 0x80) {
            out.push_back(static_cast<uint8_t>(value));
            return out;
        }
        out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    // Four groups have shifted out 28 bits, so four remain: 0xFFFFFFFF ends in 0x0F.
    out.push_back(static_cast<uint8_t>(value & 0x0F));
    return out;
}

}  // namespace abcgen
