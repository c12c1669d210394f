#pragma once
// The contents of ZQT sub-streams for tests and fuzz seeds, made with the engine's own
// encoders: LZMA streams (five property bytes, then the raw stream) and lossless JPEG
// XR files of 0xAARRGGBB pixels (24bppBGR, or 32bppBGRA with alpha).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/lzma/LzmaCodec.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"

namespace zqttest {

inline std::vector<uint8_t> lzmaStream(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed(data.size() * 2 + 256);
    size_t packedLength = packed.size(), propsSize = Zunder::kLzmaPropsSize;
    uint8_t props[Zunder::kLzmaPropsSize];
    // A small dictionary: the streams are tiny and the default one costs time to set up.
    if (Zunder::LzmaCompress(packed.data(), &packedLength, data.data(), data.size(), props, &propsSize, 1,
                             1 << 12))
        return {};
    std::vector<uint8_t> stream(props, props + Zunder::kLzmaPropsSize);
    stream.insert(stream.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedLength));
    return stream;
}

inline std::vector<uint8_t> jxrFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                                    bool alpha = false) {
    codecs::jpegxr::JxrEncodeSettings settings;
    settings.width = width;
    settings.height = height;
    settings.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    settings.rowBytes = int64_t(width) * 4;
    settings.quantization = 0;
    settings.alpha = alpha;
    std::vector<uint8_t> file;
    if (codecs::jpegxr::encodeJxrFile(settings, file) != 0) return {};
    return file;
}

}  // namespace zqttest
