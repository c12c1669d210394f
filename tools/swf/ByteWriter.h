#pragma once

// Little-endian bytes and MSB-first bit fields, as a movie stores them. Bits
// fill each byte from its top bit down; a byte field written after bit fields
// starts at the next whole byte, so a record that ends mid-byte leaves the rest
// of that byte zero.

#include <cstdint>
#include <string>
#include <vector>

namespace swfwriter {

// The fewest bits that hold the value as an unsigned field (0 needs none).
int unsignedBitsFor(uint32_t value);
// The fewest bits that hold the value as a field sign-extended from its top
// bit (0 needs none, -1 one, 1 two).
int signedBitsFor(int32_t value);
int signedBitsFor(std::initializer_list<int32_t> values);

class ByteWriter {
public:
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void f32(float value);
    void bytes(const std::vector<uint8_t>& data);
    void bytes(const uint8_t* data, size_t length);
    // The text and its terminating NUL.
    void string(const std::string& text);
    void encodedU32(uint32_t value);

    void unsignedBits(uint32_t value, int count);
    void signedBits(int32_t value, int count);
    void bit(bool value) { unsignedBits(value ? 1 : 0, 1); }
    // Ends a run of bit fields at the next byte boundary.
    void alignToByte();

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t>& data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bitsUsedInLastByte = 0;  // 0 when no bit field is open
};

}  // namespace swfwriter
