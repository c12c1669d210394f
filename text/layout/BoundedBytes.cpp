/*
 * Copies, measures and compares byte strings with plain loops and one memmove, testing pointers
 * and capacities before a byte is read.
 */
#include "text/layout/BoundedBytes.h"

#include <cstring>

namespace coreplayer {

uint32_t boundedCopy(void* dst, size_t dstCapacity, const void* src, size_t count) {
    if (!dst || !src) return kBoundedCopyNullPointer;
    if (dstCapacity < count) return kBoundedCopyTooSmall;
    // memmove lets the two ranges overlap.
    if (count) std::memmove(dst, src, count);
    return 0;
}

size_t boundedLength(const char* s, size_t max) {
    if (!s) return 0;
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

int boundedCompare(const char* a, size_t aCapacity, const char* b, size_t count) {
    if (aCapacity < count) return -1;
    if (!a || !b) return a == b ? 0 : -1;
    for (size_t i = 0; i < count; ++i) {
        // Unsigned bytes make 0x80 sort above 0x7F whether or not plain char is signed.
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

}  // namespace coreplayer
