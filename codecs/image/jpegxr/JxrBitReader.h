#pragma once
// The codestream's bit reader: most significant bit first over bytes held in memory.
// A read past the end yields 0xFF bytes (all ones); the reader itself never reports a
// cut stream. The tile-data origin is the byte every index-table offset counts from.

#include <cstdint>

namespace codecs::jpegxr {

struct JxrBitReader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;  // of the next byte to load
    uint32_t current = 0;
    int bitsLeft = 0;
    uint64_t origin = 0;

    uint32_t byteAt(uint64_t at) const { return at < size ? data[at] : 0xFF; }
    uint32_t bit() {
        if (bitsLeft == 0) {
            current = byteAt(position++);
            bitsLeft = 8;
        }
        return (current >> --bitsLeft) & 1;
    }
    // n of 0-32 bits as an unsigned number.
    uint32_t bits(int n) {
        uint32_t value = 0;
        while (n > 0) {
            if (bitsLeft == 0) {
                current = byteAt(position++);
                bitsLeft = 8;
            }
            // Up to the rest of the current byte at once.
            const int take = n < bitsLeft ? n : bitsLeft;
            bitsLeft -= take;
            value = value << take | ((current >> bitsLeft) & ((1u << take) - 1));
            n -= take;
        }
        return value;
    }
    // The next n (0-24) bits without reading them.
    uint32_t peek(int n) const {
        uint32_t value = current & ((1u << bitsLeft) - 1);
        int have = bitsLeft;
        for (uint64_t at = position; have < n; have += 8) value = value << 8 | byteAt(at++);
        return (value >> (have - n)) & ((1u << n) - 1);
    }
    void align() { bitsLeft = 0; }
    void seekTo(uint64_t byte) {
        position = byte;
        bitsLeft = 0;
    }
    uint64_t bytePosition() const { return position; }
};

}  // namespace codecs::jpegxr
