#pragma once
// A whole JPEG XR file from 8-bit pixels: the container, one codec configured for
// RGB input in the chosen internal colour format, the quality mapped to a quantiser,
// and an alpha plane when the pixels carry one. Nothing is written to the output
// unless the whole file was coded.

#include <cstdint>
#include <vector>

#include "codecs/image/ImageStream.h"

namespace codecs::jpegxr {

struct JxrEncodeSettings {
    uint32_t width = 0, height = 0;
    // 32-bit 0xAARRGGBB words, rows `rowBytes` apart; premultiplied ones are
    // un-premultiplied before they are coded.
    const uint8_t* pixels = nullptr;
    int64_t rowBytes = 0;
    bool premultiplied = false;
    // 1 YUV420, 2 YUV422, 3 YUV444.
    uint32_t internalFormat = 3;
    // 0 lossless, else 1-100 (larger is coarser).
    uint32_t quantization = 20;
    uint32_t trimFlexbits = 0;
    bool alpha = false;
    // The bands coded: 0 all, 1 no flexbits, 2 no highpass, 3 DC only.
    uint32_t bands = 0;
    // Overlap filtering: 0 none, 1 across blocks, 2 across blocks and macroblocks.
    uint32_t overlap = 0;
    ImageSizeLimit* sizeLimit = nullptr;
};

// The quantiser index of a quality value above 0.
uint8_t jxrQuantizerOfQuality(uint32_t quantization);

// Appends the file to `out`; 0 or the codec's (negative) result.
int32_t encodeJxrFile(const JxrEncodeSettings& settings, std::vector<uint8_t>& out);

}  // namespace codecs::jpegxr
