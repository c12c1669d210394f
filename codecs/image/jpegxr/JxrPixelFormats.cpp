/*
 * Converts between the GUID that names a pixel format in a file and a row number in one constant
 * table. Reading checks the shared prefix and then searches the rows for the last byte; writing
 * copies the prefix and appends that byte. There is no mutable state, so the functions can be
 * called in any order.
 */
#include "codecs/image/jpegxr/JxrPixelFormats.h"

#include <cstring>

namespace codecs::jpegxr {

// The header's extern declaration gives this const array external linkage; without that include it
// would be private to this source file.
const uint8_t kPixelFormatGuidPrefix[15] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B,
                                            0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9};

namespace {

// format byte, channels, alpha, OUTPUT_BITDEPTH, OUTPUT_CLR_FMT
constexpr JxrPixelFormat kPixelFormats[kPixelFormatCount] = {
    {0x0D, 3, 0, 1, 7},
    {0x0C, 3, 0, 1, 7},
    {0x0E, 3, 0, 1, 7},
    {0x15, 3, 0, 2, 7},
    {0x12, 3, 0, 3, 7},
    {0x3B, 3, 0, 4, 7},
    {0x18, 3, 0, 6, 7},
    {0x40, 3, 0, 3, 7},
    {0x42, 3, 0, 4, 7},
    {0x41, 3, 0, 6, 7},
    {0x1B, 3, 0, 7, 7},
    {0x0F, 4, 1, 1, 7},
    {0x16, 4, 1, 2, 7},
    {0x1D, 4, 1, 3, 7},
    {0x3A, 4, 1, 4, 7},
    {0x1E, 4, 1, 6, 7},
    {0x19, 4, 1, 7, 7},
    {0x10, 4, 1, 1, 7},
    {0x17, 4, 1, 2, 7},
    {0x1A, 4, 1, 7, 7},
    {0x1C, 4, 0, 1, 4},
    {0x2C, 5, 1, 1, 4},
    {0x1F, 4, 0, 2, 4},
    {0x2D, 5, 1, 2, 4},
    // N-component formats: 3 to 8 channels, 8-bit then 16-bit, without and with alpha.
    {0x20, 3, 0, 1, 6},
    {0x21, 4, 0, 1, 6},
    {0x22, 5, 0, 1, 6},
    {0x23, 6, 0, 1, 6},
    {0x24, 7, 0, 1, 6},
    {0x25, 8, 0, 1, 6},
    {0x2E, 4, 1, 1, 6},
    {0x2F, 5, 1, 1, 6},
    {0x30, 6, 1, 1, 6},
    {0x31, 7, 1, 1, 6},
    {0x32, 8, 1, 1, 6},
    {0x33, 9, 1, 1, 6},
    {0x26, 3, 0, 2, 6},
    {0x27, 4, 0, 2, 6},
    {0x28, 5, 0, 2, 6},
    {0x29, 6, 0, 2, 6},
    {0x2A, 7, 0, 2, 6},
    {0x2B, 8, 0, 2, 6},
    {0x34, 4, 1, 2, 6},
    {0x35, 5, 1, 2, 6},
    {0x36, 6, 1, 2, 6},
    {0x37, 7, 1, 2, 6},
    {0x38, 8, 1, 2, 6},
    {0x39, 9, 1, 2, 6},
    // One channel.
    {0x08, 1, 0, 1, 0},
    {0x0B, 1, 0, 2, 0},
    {0x13, 1, 0, 3, 0},
    {0x3E, 1, 0, 4, 0},
    {0x3F, 1, 0, 6, 0},
    {0x11, 1, 0, 7, 0},
    {0x05, 1, 0, 0, 0},
    // 555, 565, 101010, RGBE.
    {0x09, 3, 0, 8, 7},
    {0x0A, 3, 0, 10, 7},
    {0x14, 3, 0, 9, 7},
    {0x3D, 3, 0, 1, 8},
    // CMYK direct, YCC.
    {0x54, 4, 0, 1, 5},
    {0x55, 4, 0, 2, 5},
    {0x56, 5, 1, 1, 5},
    {0x43, 5, 1, 2, 5},
    {0x44, 3, 0, 1, 1},
    {0x45, 3, 0, 1, 2},
    {0x46, 3, 0, 9, 2},
    {0x47, 3, 0, 2, 2},
    {0x48, 3, 0, 1, 3},
    {0x49, 3, 0, 9, 3},
    {0x4A, 3, 0, 2, 3},
    {0x4B, 3, 0, 3, 3},
    {0x4C, 4, 1, 1, 1},
    {0x4D, 4, 1, 1, 2},
    {0x4E, 4, 1, 9, 2},
    {0x4F, 4, 1, 2, 2},
    {0x50, 4, 1, 1, 3},
    {0x51, 4, 1, 9, 3},
    {0x52, 4, 1, 2, 3},
    {0x53, 4, 1, 3, 3},
};

}  // namespace

// The result points into the static table, so callers must not free it. Both 79 and kNoPixelFormat
// (80) give null.
const JxrPixelFormat* pixelFormatAt(uint32_t index) {
    return index < kPixelFormatCount ? &kPixelFormats[index] : nullptr;
}

// The format bytes in the table are all distinct, so at most one row can match and row order
// affects only the index returned: a last byte of 0x0C gives 1.
uint32_t pixelFormatIndexOfGuid(const uint8_t* guid) {
    if (std::memcmp(guid, kPixelFormatGuidPrefix, sizeof kPixelFormatGuidPrefix) != 0) return kNoPixelFormat;
    for (uint32_t i = 0; i < kPixelFormatCount; ++i)
        if (kPixelFormats[i].formatByte == guid[15]) return i;
    return kNoPixelFormat;
}

void writePixelFormatGuid(uint32_t index, uint8_t* guid) {
    std::memcpy(guid, kPixelFormatGuidPrefix, sizeof kPixelFormatGuidPrefix);
    // No row has format byte 0, so the GUID written for an out-of-range index reads back as
    // kNoPixelFormat, not as another format.
    guid[15] = index < kPixelFormatCount ? kPixelFormats[index].formatByte : 0;
}

}  // namespace codecs::jpegxr
