#include "media/video/codec/CodecBitstream.h"

#include "media/video/codec/CodeTree.h"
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
    m_room = int32_t(int64_t(byteSize) * 8 - 24 - bitCount);
}

uint32_t CodecBitstream::peek32() const {
    if (m_position >= m_totalBits) return 0;
    const uint32_t byte = m_position >> 3, shift = m_position & 7;
    const uint32_t validBytes = (m_totalBits + 7) >> 3;
    uint64_t window = 0;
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

uint32_t CodecBitstream::readBits(uint32_t n) {
    if (m_totalBits - m_position < n || m_position > m_totalBits) {
        m_error = kDataExhausted;
        return 0;
    }
    const uint32_t bits = peek32() >> (32 - n);
    m_position += n;
    return bits;
}

int32_t CodecBitstream::readCode(const CodeTree& tree) {
    const CodeTree::Node* node = tree.root();
    if (!node) {
        m_error = kInvalidCode;
        return 0;
    }
    const uint32_t bits = peek32();
    const CodeTree::Entry* entry = &node->entries[bits >> 24];
    for (uint32_t shift = 16; entry->child; shift -= 8)
        entry = &entry->child->entries[(bits >> shift) & 0xFF];
    if (entry->length == 0) {
        m_error = kInvalidCode;
        return 0;
    }
    if (entry->length > m_totalBits - m_position || m_position > m_totalBits) {
        m_error = kDataExhausted;
        return 0;
    }
    m_position += entry->length;
    return entry->value;
}

void CodecBitstream::writeBits(uint32_t value, uint32_t n) {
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
