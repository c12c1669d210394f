#pragma once
// The codestream's bit reader: most significant bit first over bytes held in memory.
// A read past the end yields 0xFF bytes (all ones); the reader itself never reports a
// cut stream. The tile-data origin is the byte every index-table offset counts from.

#include <bit>
#include <cstdint>
#include <cstring>

namespace codecs::jpegxr {

struct JxrBitReader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;  // of the next byte to load into the cache
    uint64_t cache = 0;     // the loaded bits not yet read, the next one highest
    int bitsLeft = 0;       // in the cache
    uint64_t origin = 0;

    uint32_t byteAt(uint64_t at) const { return at < size ? data[at] : 0xFF; }
    // At least 56 bits in the cache. With eight bytes ahead in the data they come in one
    // load; the bits past bitsLeft it brings are the stream's own next bits, which a
    // later byte-wise refill ORs in again unchanged.
    void refill() {
        if (position + 8 <= size && bitsLeft < 64) {
            uint64_t word;
            std::memcpy(&word, data + position, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            cache |= word >> bitsLeft;
            const int bytes = (63 - bitsLeft) >> 3;
            position += uint64_t(bytes);
            bitsLeft += bytes * 8;
            return;
        }
        while (bitsLeft <= 56) {
            cache |= uint64_t(byteAt(position++)) << (56 - bitsLeft);
            bitsLeft += 8;
        }
    }
    uint32_t bit() {
        if (bitsLeft == 0) refill();
        const uint32_t value = uint32_t(cache >> 63);
        cache <<= 1;
        --bitsLeft;
        return value;
    }
    // n of 0-32 bits as an unsigned number.
    uint32_t bits(int n) {
        if (n <= 0) return 0;
        if (bitsLeft < n) refill();
        const uint32_t value = uint32_t(cache >> (64 - n));
        cache <<= n;
        bitsLeft -= n;
        return value;
    }
    // The next n (1-24) bits without reading them.
    uint32_t peek(int n) {
        if (bitsLeft < n) refill();
        return uint32_t(cache >> (64 - n));
    }
    // Drops n (0-24) bits that peek has shown.
    void skip(int n) {
        cache <<= n;
        bitsLeft -= n;
    }
    // Discards the bits that remain in the current byte.
    void align() {
        const int partial = bitsLeft & 7;
        cache <<= partial;
        bitsLeft -= partial;
    }
    void seekTo(uint64_t byte) {
        position = byte;
        cache = 0;
        bitsLeft = 0;
    }
    // The bits read so far, and the byte after the last one touched.
    uint64_t bitPosition() const { return position * 8 - uint64_t(bitsLeft); }
    uint64_t bytePosition() const { return (bitPosition() + 7) / 8; }
};

}  // namespace codecs::jpegxr
