/*
 * Implements the less frequent half of the bit stream: attaching a buffer, reading close to its
 * end, and writing. Writing appends at m_totalBits while reading advances m_position, so the two
 * do not disturb each other.
 */
#include "media/video/codec/CodecBitstream.h"

#include "media/video/codec/CodecMemory.h"

namespace coreplayer {

CodecBitstream::~CodecBitstream() {
    if (m_ownsBuffer) codecFree(m_buffer);
}

void CodecBitstream::attach(uint8_t* buffer, uint32_t byteSize, uint32_t bitCount, uint32_t start) {
    if (m_ownsBuffer) codecFree(m_buffer);
    m_buffer = buffer;
    m_ownsBuffer = false;
    m_totalBits = bitCount;
    m_position = start;
    m_byteSize = byteSize;
    // The 24 bits are the three bytes kept free. A buffer attached as completely full gets a room
    // of -24, so writes to it are refused.
    m_room = int32_t(int64_t(byteSize) * 8 - 24 - bitCount);
}

uint32_t CodecBitstream::peek32NearEnd() const {
    if (m_position >= m_totalBits) return 0;
    const uint32_t byte = m_position >> 3, shift = m_position & 7;
    const uint32_t validBytes = (m_totalBits + 7) >> 3;
    uint64_t window = 0;
    // 32 bits starting at bit 7 of a byte span 39 bits, hence five bytes.
    for (uint32_t i = 0; i < 5; ++i) {
        window <<= 8;
        if (byte + i < validBytes) window |= m_buffer[byte + i];
    }
    uint32_t bits = uint32_t(window >> (8 - shift));
    // Bits past the valid count read as 0 even inside the last byte.
    const uint32_t remaining = m_totalBits - m_position;
    if (remaining < 32) bits &= ~(0xFFFFFFFFu >> remaining);
    return bits;
}

void CodecBitstream::writeBits(uint32_t value, uint32_t n) {
    // Checked before the first bit, so a refused write leaves the buffer and count unchanged.
    if (m_room < int32_t(n)) {
        m_error = kWriterFull;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bit = (value >> (n - 1 - i)) & 1;
        const uint32_t at = m_totalBits + i;
        const uint8_t mask = uint8_t(0x80u >> (at & 7));
        if (bit)
            m_buffer[at >> 3] |= mask;
        else
            m_buffer[at >> 3] &= uint8_t(~mask);
    }
    m_totalBits += n;
    m_room -= int32_t(n);
}

uint32_t CodecBitstream::alignToByte() {
    const uint32_t padding = (8 - (m_totalBits & 7)) & 7;
    if (padding) writeBits(0, padding);
    return padding;
}

}  // namespace coreplayer
