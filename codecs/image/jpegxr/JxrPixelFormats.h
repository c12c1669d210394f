#pragma once
// The 79 pixel formats a JPEG XR file may name. The container names a format by a
// 16-byte GUID, the same 15 bytes followed by one format byte; everywhere else the
// format is its index in this table. The value kNoPixelFormat stands for none.

#include <cstdint>

namespace codecs::jpegxr {

constexpr uint32_t kPixelFormatCount = 79;
constexpr uint32_t kNoPixelFormat = 80;

// What one format announces: its channel count, whether it has alpha, and the
// OUTPUT_BITDEPTH and OUTPUT_CLR_FMT codes its codestream must carry.
struct JxrPixelFormat {
    uint8_t formatByte;
    uint8_t channels;
    uint8_t alpha;
    uint8_t bitDepth;
    uint8_t colorFormat;
};

extern const uint8_t kPixelFormatGuidPrefix[15];

// The row of `index`, or null for an index of kPixelFormatCount or more.
const JxrPixelFormat* pixelFormatAt(uint32_t index);
// The index whose GUID is these 16 bytes, or kNoPixelFormat.
uint32_t pixelFormatIndexOfGuid(const uint8_t* guid);
void writePixelFormatGuid(uint32_t index, uint8_t* guid);

}  // namespace codecs::jpegxr
