#pragma once
// The contents of ZQT sub-streams for tests and fuzz seeds, made with the engine's own
// encoders: LZMA streams (five property bytes, then the raw stream) and lossless JPEG
// XR files of 0xAARRGGBB pixels (24bppBGR, or 32bppBGRA with alpha).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/lzma/LzmaCodec.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"
#include "codecs/image/jpegxr/JxrStream.h"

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

namespace detail {
inline int tiledSource(codecs::jpegxr::JxrCodec& codec, uint32_t column, uint32_t row, int32_t* samples) {
    const auto& settings = *static_cast<const codecs::jpegxr::JxrEncodeSettings*>(codec.getUserData());
    for (uint32_t y = 0; y < 16 && row * 16 + y < settings.height; ++y)
        for (uint32_t x = 0; x < 16 && column * 16 + x < settings.width; ++x) {
            const uint32_t word = reinterpret_cast<const uint32_t*>(
                settings.pixels)[(row * 16 + y) * settings.width + column * 16 + x];
            int32_t* out = samples + (y * 16 + x) * 3;
            out[0] = int32_t(word >> 16 & 255), out[1] = int32_t(word >> 8 & 255),
            out[2] = int32_t(word & 255);
        }
    return 0;
}
}  // namespace detail

// A lossless 24bppBGR file cut into `tileColumns` x `tileRows` tiles (evenly, the last
// taking the rest), hard tiles or soft ones with overlap filtering across them, in
// spatial or frequency order.
inline std::vector<uint8_t> tiledJxrFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                                         uint32_t tileColumns, uint32_t tileRows, bool hardTiles = true,
                                         bool frequencyOrder = false) {
    using namespace codecs::jpegxr;
    JxrEncodeSettings settings;
    settings.width = width, settings.height = height;
    settings.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    auto container = JxrContainer::create();
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(width, height, margins));
    codec->setInternalColorFormat(3, 3);
    codec->setOutputColorFormat(7);
    codec->setOutputBitDepth(1);
    codec->setBandsPresent(0);
    codec->setOverlapMode(hardTiles ? 0 : 1);
    codec->setHardTilingFlag(hardTiles ? 1 : 0);
    codec->setTileColumnCount(tileColumns);
    codec->setTileRowCount(tileRows);
    codec->setFrequencyMode(frequencyOrder ? 1 : 0);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setLongWordFlag(1);
    codec->setLossless();
    codec->setUserData(&settings);
    codec->setMacroblockSource(detail::tiledSource);
    container->beginWrite();
    container->addImage();
    container->setPixelFormatIndex(1);
    container->setImageSize(width, height);
    container->writeIfd();
    if (codec->getError() || container->getError() || codec->encodeImage(*container) ||
        container->finishImage())
        return {};
    JxrStream& stream = container->stream();
    return std::vector<uint8_t>(stream.writtenBytes(), stream.writtenBytes() + stream.length());
}

}  // namespace zqttest
