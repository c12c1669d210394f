#pragma once
// Cuts a fuzz input into chunks, each a 16-bit big-endian length and that many bytes (the
// last chunk takes what is left, a lone last byte makes an empty one), and hands each
// chunk to `take` as a buffer of its exact size, so a read past its end is caught.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Take>
void forEachLengthPrefixedChunk(const uint8_t* data, size_t size, size_t start, Take take) {
    for (size_t at = start; at < size;) {
        size_t length = size - at;
        if (length >= 2) {
            const size_t declared = size_t(data[at]) << 8 | data[at + 1];
            at += 2;
            length = declared < size - at ? declared : size - at;
        } else {
            at += length;
            length = 0;
        }
        std::vector<uint8_t> chunk(data + at, data + at + length);
        at += length;
        take(chunk, at);
    }
}
