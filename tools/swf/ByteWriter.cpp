/*
 * Appends values to a growing byte vector, with bit fields packed into its last byte. The only
 * state beside the bytes is the count of bits used in that byte, which unsignedBits() advances and
 * the byte-wise writers reset before they append.
 */
#include "tools/swf/ByteWriter.h"

#include <cstring>
#include <stdexcept>

namespace swfwriter {

int unsignedBitsFor(uint32_t value) {
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// For 5 this gives 3 + 1 = 4 bits, and for -4 the complement 3 gives 2 + 1 = 3.
int signedBitsFor(int32_t value) {
    if (value == 0) return 0;
    // A negative value needs the bits of its complement plus the sign bit.
    uint32_t magnitude = value < 0 ? ~uint32_t(value) : uint32_t(value);
    return unsignedBitsFor(magnitude) + 1;
}

// Finds one width for fields that share it; an empty list gives 0.
int signedBitsFor(std::initializer_list<int32_t> values) {
    int bits = 0;
    for (int32_t value : values) bits = std::max(bits, signedBitsFor(value));
    return bits;
}

void ByteWriter::u8(uint8_t value) {
    alignToByte();
    m_bytes.push_back(value);
}

void ByteWriter::u16(uint16_t value) {
    u8(uint8_t(value));
    u8(uint8_t(value >> 8));
}

void ByteWriter::u32(uint32_t value) {
    u16(uint16_t(value));
    u16(uint16_t(value >> 16));
}

void ByteWriter::f32(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    u32(word);
}

void ByteWriter::bytes(const std::vector<uint8_t>& data) {
    bytes(data.data(), data.size());
}

void ByteWriter::bytes(const uint8_t* data, size_t length) {
    alignToByte();
    m_bytes.insert(m_bytes.end(), data, data + length);
}

void ByteWriter::string(const std::string& text) {
    bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    u8(0);
}

// Writes seven bits at a time, lowest first, with the top bit set while more follow: 300 becomes
// AC 02. Zero still takes one byte.
void ByteWriter::encodedU32(uint32_t value) {
    do {
        uint8_t group = value & 0x7F;
        value >>= 7;
        u8(value ? group | 0x80 : group);
    } while (value);
}

// Bits of the value above `count` are dropped. Writing 5 in 3 bits to a fresh byte gives A0.
void ByteWriter::unsignedBits(uint32_t value, int count) {
    if (count < 0 || count > 32) throw std::invalid_argument("a bit field holds 0 to 32 bits");
    for (int bit = count - 1; bit >= 0; --bit) {
        if (m_bitsUsedInLastByte == 0) m_bytes.push_back(0);
        if ((value >> bit) & 1) m_bytes.back() |= uint8_t(0x80 >> m_bitsUsedInLastByte);
        m_bitsUsedInLastByte = (m_bitsUsedInLastByte + 1) % 8;
    }
}

void ByteWriter::signedBits(int32_t value, int count) {
    // Every int32_t fits 32 bits, so only narrower fields need the check.
    if (count < 32 && signedBitsFor(value) > count)
        throw std::invalid_argument("a signed value does not fit its bit field");
    unsignedBits(uint32_t(value), count);
}

void ByteWriter::alignToByte() {
    m_bitsUsedInLastByte = 0;
}

}  // namespace swfwriter
