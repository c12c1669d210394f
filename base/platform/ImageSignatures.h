#pragma once
// Tests of the first bytes of an image for its format's signature.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zunder {

inline bool isPNG(const uint8_t* bytes, size_t count) {
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes && count >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

inline bool isGIF(const uint8_t* bytes, size_t count) {
    return bytes && count >= 6 &&
           (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

inline bool isJPEGXR(const uint8_t* bytes, size_t count) {
    static const uint8_t kSignature[4] = {0x49, 0x49, 0xBC, 0x01};
    return bytes && count >= 4 && std::memcmp(bytes, kSignature, 4) == 0;
}

inline bool isZQT(const uint8_t* bytes, size_t count) {
    return bytes && count >= 3 && std::memcmp(bytes, "ZQT", 3) == 0;
}

}  // namespace Zunder
