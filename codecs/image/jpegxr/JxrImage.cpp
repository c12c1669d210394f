#include "codecs/image/jpegxr/JxrImage.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"

namespace codecs::jpegxr {

namespace {

// The pixel format whose colours come premultiplied by their alpha (32bppPBGRA).
constexpr uint32_t kPremultipliedBgra32 = 17;

// Where one codestream's macroblocks go: the visible pixels of each channel, cropped
// by the margins.
struct Planes {
    uint32_t width, height, stride;
    uint8_t* samples;  // width x height x stride
};

int storeMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels) {
    const Planes& planes = *static_cast<const Planes*>(codec.getUserData());
    const uint32_t channels = codec.getChannelCount() + (codec.alphaCodec ? 1 : 0);
    const uint32_t kept = channels < planes.stride ? channels : planes.stride;
    // The columns of the macroblock inside the visible width, worked out once.
    const int64_t left = int64_t(column) * 16 - codec.leftMargin;
    const uint32_t firstX = left < 0 ? uint32_t(-left < 16 ? -left : 16) : 0;
    const int64_t visible = int64_t(planes.width) - left;
    const uint32_t endX = visible <= 0 ? 0 : visible < 16 ? uint32_t(visible) : 16;
    // The line copies with the channel count fixed for the usual counts.
    const auto copyLines = [&](auto keptChannels) {
        const uint32_t n = decltype(keptChannels)::value ? decltype(keptChannels)::value : kept;
        for (uint32_t y = 0; y < 16 && firstX < endX; ++y) {
            const int64_t py = int64_t(row) * 16 + y - codec.topMargin;
            if (py < 0 || py >= planes.height) continue;
            uint8_t* out =
                planes.samples + (size_t(py) * planes.width + size_t(left + firstX)) * planes.stride;
            const int32_t* in = pixels + (y * 16 + firstX) * channels;
            for (uint32_t x = firstX; x < endX; ++x, out += planes.stride, in += channels)
                for (uint32_t c = 0; c < n; ++c) out[c] = uint8_t(in[c]);
        }
    };
    if (kept == 3)
        copyLines(std::integral_constant<uint32_t, 3>());
    else if (kept == 1)
        copyLines(std::integral_constant<uint32_t, 1>());
    else
        copyLines(std::integral_constant<uint32_t, 0>());
    return 0;
}

// Decodes one codestream into `planes`; the codec's result.
int32_t decodeCodestream(const uint8_t* data, uint32_t length, uint32_t format, uint32_t width,
                         uint32_t height, uint8_t imageBands, bool primary, ImageSizeLimit* limit,
                         Planes& planes) {
    JxrCodec::Owned codec(JxrCodec::create());
    if (!codec) return -6;
    if (primary) codec->setContainerInfo(format, width, height, 0, imageBands, 255, 0);
    codec->setSizeLimit(limit);
    codec->setUserData(&planes);
    codec->setMacroblockSink(storeMacroblock);
    if (int32_t result = codec->decodeImage(data, length, 0)) return result;
    return codec->getWidth() != width || codec->getHeight() != height ? -5 : 0;
}

}  // namespace

int32_t JxrImage::readHeader() {
    auto container = JxrContainer::create();
    if (!container) return -6;
    if (m_length > 0x7FFFFFFF) return -5;
    if (int32_t result = container->parse(m_data, int32_t(m_length))) return result;
    if (container->getImageCount() < 1) return -5;
    m_pixelFormat = container->getPixelFormatIndex(0);
    const uint32_t width = container->getImageWidth(0), height = container->getImageHeight(0);
    m_imageOffset = container->getImageOffset(0);
    m_imageBytes = container->getImageByteCount(0);
    m_alphaOffset = container->getAlphaOffset(0);
    m_alphaBytes = container->getAlphaByteCount(0);
    m_imageBands = container->getImageBandPresence(0);
    m_alphaBands = container->getAlphaBandPresence(0);
    if (int32_t error = container->getError()) return error;
    // A byte count past the end of the data (some writers give the file's length) is
    // cut to the data: the codestream reader reads ones past its end.
    if (m_imageOffset >= m_length || (m_alphaOffset && m_alphaOffset >= m_length)) return -4;
    if (m_imageBytes > m_length - m_imageOffset) m_imageBytes = uint32_t(m_length - m_imageOffset);
    if (m_alphaOffset && m_alphaBytes > m_length - m_alphaOffset)
        m_alphaBytes = uint32_t(m_length - m_alphaOffset);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return -5;
    const JxrPixelFormat* format = pixelFormatAt(m_pixelFormat);
    // 8-bit gray, RGB and BGR, with or without alpha.
    const bool drawable = format->bitDepth == 1 && (format->colorFormat == 0 || format->colorFormat == 7) &&
                          format->channels <= 4 && m_pixelFormat != 20;
    if (!drawable) return -5;
    if (m_limit && !m_limit->isSizeAllowed(int32_t(width), int32_t(height))) return -6;
    m_width = int32_t(width);
    m_height = int32_t(height);
    m_alpha = format->alpha;
    m_separateAlpha = m_alpha && m_alphaOffset != 0;
    m_headerRead = true;
    return 0;
}

int32_t JxrImage::decode(uint8_t* pixels, int32_t rowBytes) {
    if (!m_headerRead || !pixels || int64_t(rowBytes) < 4 * int64_t(m_width)) return -1;
    const JxrPixelFormat* format = pixelFormatAt(m_pixelFormat);
    const uint32_t stride = format->channels;
    const size_t count = size_t(m_width) * size_t(m_height);
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[count * stride]());
    if (!samples) return -6;
    Planes image{uint32_t(m_width), uint32_t(m_height), stride, samples.get()};
    if (int32_t result =
            decodeCodestream(m_data + m_imageOffset, m_imageBytes, m_pixelFormat, uint32_t(m_width),
                             uint32_t(m_height), m_imageBands, true, m_limit, image))
        return result;
    std::unique_ptr<uint8_t[]> alpha;
    if (m_separateAlpha) {
        alpha.reset(new (std::nothrow) uint8_t[count]());
        if (!alpha) return -6;
        Planes plane{uint32_t(m_width), uint32_t(m_height), 1, alpha.get()};
        if (int32_t result =
                decodeCodestream(m_data + m_alphaOffset, m_alphaBytes, m_pixelFormat, uint32_t(m_width),
                                 uint32_t(m_height), m_alphaBands, false, m_limit, plane))
            return result;
    }
    const bool premultiplied = m_pixelFormat == kPremultipliedBgra32;
    // Formats whose byte names blue first (BGR, BGRA) still decode in R, G, B order.
    const uint8_t* s = samples.get();
    const uint8_t* a = alpha.get();
    for (int32_t y = 0; y < m_height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(rowBytes));
        if (stride == 1) {
            for (int32_t x = 0; x < m_width; ++x, ++s) row[x] = 0xFF000000u | uint32_t(s[0]) * 0x010101u;
        } else if (!m_alpha) {
            for (int32_t x = 0; x < m_width; ++x, s += stride)
                row[x] = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        } else if (premultiplied) {
            // The colours are premultiplied already: a colour above its alpha is cut to it
            // (an alpha taken from a separate codestream is set as it is).
            for (int32_t x = 0; x < m_width; ++x, s += stride) {
                const uint32_t opacity = m_separateAlpha ? *a++ : s[3];
                const uint32_t limit = m_separateAlpha ? 255 : opacity;
                row[x] = opacity << 24 | std::min<uint32_t>(s[0], limit) << 16 |
                         std::min<uint32_t>(s[1], limit) << 8 | std::min<uint32_t>(s[2], limit);
            }
        } else {
            for (int32_t x = 0; x < m_width; ++x, s += stride) {
                const uint32_t opacity = m_separateAlpha ? *a++ : s[3];
                row[x] = premultipliedArgb(opacity << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]);
            }
        }
    }
    return 0;
}

}  // namespace codecs::jpegxr
