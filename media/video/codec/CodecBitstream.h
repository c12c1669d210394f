#pragma once
// The bit reader and writer of the Sorenson Spark codec. Bits run most significant
// first. A read never moves past the valid bits and never touches a byte beyond the
// buffer: a read that does not fit sets the sticky error "data exhausted" and yields 0,
// a code that is not in its tree sets "invalid code"; the decoder looks at the error
// once per picture. The writer leaves the last three bytes of its buffer free.

#include <cstdint>
#include <cstring>

#include "media/video/codec/CodeTree.h"

namespace coreplayer {

class CodecBitstream {
public:
    static constexpr uint32_t kWriterFull = 2, kDataExhausted = 4, kInvalidCode = 12,
                              kSymbolOutsideTable = 13;

    CodecBitstream() = default;
    CodecBitstream(const CodecBitstream&) = delete;
    CodecBitstream& operator=(const CodecBitstream&) = delete;
    ~CodecBitstream();

    void attach(uint8_t* buffer, uint32_t byteSize, uint32_t bitCount, uint32_t start);
    void attach(const uint8_t* buffer, uint32_t byteSize) {
        attach(const_cast<uint8_t*>(buffer), byteSize, byteSize * 8, 0);
    }

    // n from 1 to 32.
    uint32_t readBits(uint32_t n) {
        if (m_totalBits - m_position < n || m_position > m_totalBits) [[unlikely]] {
            m_error = kDataExhausted;
            return 0;
        }
        const uint32_t bits = peek32() >> (32 - n);
        m_position += n;
        return bits;
    }
    // The value of the next code of `tree`; on an error the position stays.
    int32_t readCode(const CodeTree& tree) {
        const CodeTree::Node* node = tree.root();
        if (!node) [[unlikely]] {
            m_error = kInvalidCode;
            return 0;
        }
        const uint32_t bits = peek32();
        const CodeTree::Entry* entry = &node->entries[bits >> 24];
        for (uint32_t shift = 16; entry->child; shift -= 8)
            entry = &entry->child->entries[(bits >> shift) & 0xFF];
        if (entry->length == 0 || entry->length > m_totalBits - m_position || m_position > m_totalBits)
            [[unlikely]] {
            m_error = entry->length == 0 ? kInvalidCode : kDataExhausted;
            return 0;
        }
        m_position += entry->length;
        return entry->value;
    }
    void writeBits(uint32_t value, uint32_t n);
    uint32_t alignToByte();
    uint32_t takeError() {
        uint32_t error = m_error;
        m_error = 0;
        return error;
    }
    uint32_t error() const { return m_error; }
    void flagError(uint32_t error) { m_error = error; }

    uint32_t totalBits() const { return m_totalBits; }
    uint32_t position() const { return m_position; }
    int32_t room() const { return m_room; }
    uint32_t remainingBits() const { return m_totalBits - m_position; }

private:
    // The next 32 bits from the position; bits past the valid ones read as 0. Away from
    // the end of the valid bytes, one 64-bit load holds them.
    uint32_t peek32() const {
        const uint32_t byte = m_position >> 3;
        if (byte + 8 <= (m_totalBits >> 3)) [[likely]] {
            uint64_t window;
            std::memcpy(&window, m_buffer + byte, 8);
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) window = __builtin_bswap64(window);
            return uint32_t((window << (m_position & 7)) >> 32);
        }
        return peek32NearEnd();
    }
    uint32_t peek32NearEnd() const;

    uint32_t m_totalBits = 0;
    uint32_t m_position = 0;
    uint8_t* m_buffer = nullptr;
    bool m_ownsBuffer = false;
    uint32_t m_byteSize = 0;
    int32_t m_room = 0;
    uint32_t m_error = 0;
};

}  // namespace coreplayer
