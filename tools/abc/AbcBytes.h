#pragma once

// A growing little-endian byte buffer with the encodings of a bytecode block.
// Variable-length integers carry seven value bits per byte, least significant
// group first, bit 7 set when another byte follows; a fifth byte carries bits
// 28..31 in its low four bits. So every 32-bit pattern fits in at most five
// bytes, and a signed integer is written as its 32-bit pattern (-1 takes five
// bytes), which is how a reader that keeps 32 bits gives it back.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace abcgen {

class AbcBytes {
public:
    // Counts and indices must stay below 2^30; larger values are refused.
    static constexpr uint32_t u30Limit = 0x40000000u;

    void appendU8(uint8_t value) { m_bytes.push_back(value); }
    void appendU30(uint32_t value);
    void appendU32(uint32_t value);
    void appendS32(int32_t value) { appendU32(static_cast<uint32_t>(value)); }
    void appendD64(double value);
    // A u30 byte length followed by the bytes themselves.
    void appendCountedBytes(std::string_view bytes);
    void appendBytes(const uint8_t* data, size_t length) {
        m_bytes.insert(m_bytes.end(), data, data + length);
    }

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t>& bytes() { return m_bytes; }

    // Number of bytes the variable-length encoding of value takes.
    static size_t encodedLength(uint32_t value);
    static std::vector<uint8_t> encodeU32(uint32_t value);

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace abcgen
