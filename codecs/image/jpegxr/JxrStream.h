#pragma once
// The byte stream of the JPEG XR container, decoder and encoder: either a window over
// bytes its caller owns (a read stream) or a buffer it grows itself (a write stream),
// with a position and a bit register.
//
// Reads never fail: a byte at or past the length reads as 0xFF, so a cut file decodes
// as one whose missing bits are all ones. A seek never leaves the data either: on a
// read stream it stops at the last byte, on a write stream it extends the stream.
// The bit writer fills its register from the most significant bit; the mark counts
// the bytes it wrote, and serves the reader as the base of offsets.

#include <cstdint>
#include <memory>

namespace codecs::jpegxr {

class JxrStream {
public:
    JxrStream() = default;
    // A read stream over `length` bytes of `data`, which stay the caller's.
    JxrStream(const uint8_t* data, int32_t length) : m_data(data), m_length(length < 0 ? 0 : length) {}
    JxrStream(const JxrStream&) = delete;
    JxrStream& operator=(const JxrStream&) = delete;
    virtual ~JxrStream() = default;

    // Makes this a read stream over `data` from its start.
    void attach(const uint8_t* data, int32_t length) {
        m_data = data, m_length = length < 0 ? 0 : length, m_position = 0;
        resetBits();
    }

    int32_t read(uint8_t* dst, int32_t n);
    int32_t seek(int32_t offset, int whence);
    int32_t write(const uint8_t* src, int32_t n);
    // Grows the write buffer (doubling) until `index` lies inside it; false when
    // memory runs out.
    bool reserve(int32_t index);

    void resetBits() { m_bits = 0, m_bitCount = 0; }
    void alignReadBits();
    int32_t endReadBits();
    // Moves to the end of the data without extending it.
    void moveToEnd() { m_position = m_length; }
    int32_t seekFromMark(int32_t offset) { return seek(int32_t(m_mark + offset), 0); }

    void writeBit(uint32_t bit);
    void write2Bits(uint32_t v) { writeBits(v, 2); }
    void write3Bits(uint32_t v) { writeBits(v, 3); }
    void write4Bits(uint32_t v) { writeBits(v, 4); }
    void write6Bits(uint32_t v) { writeBits(v, 6); }
    void write12Bits(uint32_t v) { writeBits(v, 12); }
    void write15Bits(uint32_t v) { writeBits(v, 15); }
    void writeBits(uint32_t v, int n);
    void writeByte(uint32_t v);
    void writeU16(uint32_t v);
    void writeU32(uint32_t v);
    void resetWriteBits() { m_bits = 0, m_bitCount = 0, m_mark = 0; }
    void padWriteBits();
    void flushWriteBits();
    void finishWriteBits();
    void writeVarLength(uint64_t v);

    int32_t length() const { return m_length; }
    int32_t position() const { return m_position; }
    int64_t mark() const { return m_mark; }
    const uint8_t* writtenBytes() const { return m_buffer.get(); }
    bool isWriteStream() const { return m_data == nullptr; }
    // Set once memory for the write buffer ran out; nothing more is stored.
    bool failed() const { return m_failed; }

private:
    void writePendingByte();

    const uint8_t* m_data = nullptr;
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_length = 0;
    int32_t m_position = 0;
    int32_t m_capacity = 0;
    uint32_t m_bits = 0;
    int32_t m_bitCount = 0;
    int64_t m_mark = 0;
    bool m_failed = false;
};

}  // namespace codecs::jpegxr
