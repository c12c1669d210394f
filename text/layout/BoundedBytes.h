#pragma once
// Byte string and copy helpers shared by the text layout library and the font library:
// every one is bounded by an explicit capacity and refuses rather than overruns.

#include <cstddef>
#include <cstdint>

namespace coreplayer {

constexpr uint32_t kBoundedCopyNullPointer = 0xFFFFFFFF;
constexpr uint32_t kBoundedCopyTooSmall = 0xFFFFFFFE;

// Copies `count` bytes and answers 0; null pointers answer `kBoundedCopyNullPointer` and
// a capacity below the count `kBoundedCopyTooSmall`, both without copying.
uint32_t boundedCopy(void* dst, size_t dstCapacity, const void* src, size_t count);
// The bytes before the first zero byte, at most `max`; 0 for a null pointer.
size_t boundedLength(const char* s, size_t max);
// -1 when `aCapacity` is below `count`; otherwise the byte-wise comparison of at most
// `count` bytes, stopping at a zero byte.
int boundedCompare(const char* a, size_t aCapacity, const char* b, size_t count);

}  // namespace coreplayer
