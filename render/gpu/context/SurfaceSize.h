#pragma once
// Pixel sizes of GL surfaces. A size is accepted only when neither side is negative or
// above the driver's largest surface; its byte count is computed in size_t, so no
// product of two accepted sides overflows.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace render {

inline bool fitsSurface(int32_t width, int32_t height, int32_t maxSurfaceSize) {
    return width >= 0 && height >= 0 && width <= maxSurfaceSize && height <= maxSurfaceSize;
}

// The bytes of a width × height surface of 4-byte pixels; none for a refused size.
inline std::optional<size_t> surfaceByteCount(int32_t width, int32_t height, int32_t maxSurfaceSize) {
    if (!fitsSurface(width, height, maxSurfaceSize)) return std::nullopt;
    return size_t(width) * size_t(height) * 4;
}

// The smallest power of two not below `size` (at least 1), in 64 bits so that no size
// overflows.
inline int64_t powerOfTwoCover(int32_t size) {
    int64_t cover = 1;
    while (cover < size) cover <<= 1;
    return cover;
}

// Texture storage sides are multiples of 32.
inline uint64_t roundUpTo32(uint64_t size) {
    return (size + 31u) & ~uint64_t(31);
}

}  // namespace render
