#include "codecs/image/jpegxr/JxrImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"

namespace codecs::jpegxr {

namespace {

// The pixel formats whose colours come premultiplied by their alpha.
constexpr uint32_t kPremultipliedBgra32 = 17;
constexpr uint32_t kPremultipliedRgba64 = 18;
constexpr uint32_t kPremultipliedRgbaFloat128 = 19;

// The output bit depths of the codestream (OUTPUT_BITDEPTH) and the colour formats
// (OUTPUT_CLR_FMT) drawn here.
enum : uint32_t {
    kDepth1White1 = 0,
    kDepth8 = 1,
    kDepth16 = 2,
    kDepth16Fixed = 3,
    kDepth16Half = 4,
    kDepth32Fixed = 6,
    kDepth32Float = 7,
    kDepth5 = 8,
    kDepth10 = 9,
    kDepth565 = 10,
    kDepth1Black1 = 15,
};
enum : uint32_t {
    kGrayFormat = 0,
    kYcc420Format = 1,
    kYcc422Format = 2,
    kYcc444Format = 3,
    kCmykFormat = 4,
    kCmykDirectFormat = 5,
    kNComponentFormat = 6,
    kRgbFormat = 7,
    kRgbeFormat = 8
};

// Where one codestream's macroblocks go: the visible pixels of each channel, cropped
// by the margins. Samples of other depths than 8 bits, and other colour models than
// gray and RGB, are turned into 8-bit gray or R, G, B (and alpha) first.
struct Planes {
    uint32_t width, height, stride;
    uint8_t* samples;  // width x height x stride
    uint32_t pixelFormat = 0;
    bool convert = false;
    bool alphaPlane = false;
    // The codestream's channel count the picture needs (0: any), and whether it had
    // another.
    uint32_t exactChannels = 0;
    bool refused = false;
};

// The sRGB transfer curve of a linear value.
double srgbCurve(double x) {
    return x <= 0.003130805 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

}  // namespace

uint8_t srgbEncode8(uint8_t value) {
    return uint8_t(std::lrint(255 * std::clamp(srgbCurve(value / 255.0), 0.0, 1.0)));
}

namespace {

// A value of 0 to 1 as an 8-bit sample (NaN as 0).
int32_t unitTo8(double x) {
    if (!(x > 0)) return 0;
    return x >= 1 ? 255 : int32_t(std::lrint(x * 255));
}

float halfToFloat(uint32_t word) {
    const uint32_t sign = word >> 15 & 1, exponent = word >> 10 & 31, fraction = word & 1023;
    float value;
    if (exponent == 31)
        value = fraction ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else if (exponent == 0)
        value = std::ldexp(float(fraction), -24);
    else
        value = std::ldexp(float(fraction | 1024), int(exponent) - 25);
    return sign ? -value : value;
}

// A sample of one of the depths as a float (depths of fixed point and floats) or as
// an 8-bit value in `whole` (the others); true for a float.
bool sampleValue(uint32_t depth, uint32_t channel, int32_t v, double& real, int32_t& whole) {
    switch (depth) {
        case kDepth1White1:
            whole = v ? 255 : 0;
            return false;
        case kDepth1Black1:
            whole = v ? 0 : 255;
            return false;
        case kDepth16:
            whole = v >> 8;
            return false;
        case kDepth16Fixed:
            real = std::ldexp(double(v), -13);
            return true;
        case kDepth16Half:
            real = halfToFloat(uint32_t(v));
            return true;
        case kDepth32Fixed:
            real = std::ldexp(double(v), -24);
            return true;
        case kDepth32Float: {
            float f;
            std::memcpy(&f, &v, sizeof f);
            real = f;
            return true;
        }
        case kDepth5:
            whole = v << 3 | v >> 2;
            return false;
        case kDepth10:
            whole = v >> 2;
            return false;
        case kDepth565:
            whole = channel == 1 ? v << 2 | v >> 4 : v << 3 | v >> 2;
            return false;
        default:
            whole = v;
            return false;
    }
}

// The inverse colour transform of one pixel of 8-bit Y, Cb, Cr samples (the chroma
// centred at 128), clamped to 8 bits.
void yccToRgb8(const int32_t* ycc, int32_t* rgb) {
    const int32_t u = 128 - ycc[1], v = ycc[2] - 128;
    const int32_t g = ycc[0] - (u >> 1);
    const int32_t r = u - ((v + 1) >> 1) + g;
    rgb[0] = std::clamp(r, 0, 255);
    rgb[1] = std::clamp(g, 0, 255);
    rgb[2] = std::clamp(r + v, 0, 255);
}

}  // namespace

void convertJxrSamples(const JxrSampleLayout& layout, const int32_t* in, int32_t* out, uint32_t outStride) {
    const uint32_t depth = layout.bitDepth, colorFormat = layout.colorFormat;
    const bool linear = layout.alphaPlane || layout.pixelFormat == kPremultipliedRgbaFloat128;
    const uint32_t colours = layout.alphaPlane || colorFormat == kGrayFormat ? 1 : 3;
    const uint32_t stride = layout.channels + (layout.alpha ? 1 : 0);
    const bool cmyk = !layout.alphaPlane && (colorFormat == kCmykFormat || colorFormat == kCmykDirectFormat);
    const bool ycc = !layout.alphaPlane && colorFormat >= kYcc420Format && colorFormat <= kYcc444Format;
    for (uint32_t i = 0; i < 256; ++i, out += outStride) {
        // Channel c of pixel i; planar chroma is the sample that covers the pixel.
        const uint32_t chroma =
            (i / 16 >> layout.chromaShiftY) * (16u >> layout.chromaShiftX) + (i % 16 >> layout.chromaShiftX);
        const auto sample = [&](uint32_t c) {
            if (!layout.planar) return in[i * stride + c];
            return in[c * 256 + (c == 1 || c == 2 ? chroma : i)];
        };
        double real[4] = {};
        int32_t whole[4] = {};
        bool isFloat = false;
        if (colorFormat == kRgbeFormat && !layout.alphaPlane) {
            // Three mantissas and their shared exponent.
            for (uint32_t c = 0; c < 3; ++c)
                real[c] = std::ldexp(double(sample(c) & 255), (sample(3) & 255) - 136);
            isFloat = true;
        } else if (cmyk) {
            // Each colour less its ink and the black.
            double ink[4];
            int32_t inkWhole[4];
            for (uint32_t c = 0; c < 4; ++c) isFloat = sampleValue(depth, c, sample(c), ink[c], inkWhole[c]);
            for (uint32_t c = 0; c < 3; ++c) {
                real[c] = std::max(1 - ink[c] - ink[3], 0.0);
                whole[c] = std::max(255 - inkWhole[c] - inkWhole[3], 0);
            }
        } else if (ycc) {
            double value[3];
            int32_t valueWhole[3];
            for (uint32_t c = 0; c < 3; ++c)
                isFloat = sampleValue(depth, c, sample(c), value[c], valueWhole[c]);
            if (isFloat) {
                // Fixed point: the chroma is centred at 0.
                real[1] = value[0] + value[1] / 2;
                real[0] = real[1] - value[1] - value[2] / 2;
                real[2] = real[0] + value[2];
            } else {
                yccToRgb8(valueWhole, whole);
            }
        } else {
            for (uint32_t c = 0; c < colours; ++c)
                isFloat = sampleValue(depth, c, sample(c), real[c], whole[c]);
        }
        for (uint32_t c = 0; c < colours; ++c)
            out[c] = isFloat ? unitTo8(linear ? real[c] : srgbCurve(real[c])) : whole[c];
        if (layout.alpha && outStride > colours) {
            double a = 0;
            int32_t aw = 0;
            const int32_t alpha =
                layout.planar ? in[layout.channels * 256 + i] : in[i * stride + layout.channels];
            const bool alphaFloat = sampleValue(layout.alphaBitDepth, 3, alpha, a, aw);
            out[colours] = alphaFloat ? unitTo8(a) : aw;
        } else if (outStride > colours) {
            out[colours] = 0;  // the alpha comes from a separate codestream
        }
    }
}

namespace {

int storeMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels) {
    Planes& planes = *static_cast<Planes*>(codec.getUserData());
    const uint32_t colorFormat = codec.outputFormat >> 4;
    // The formats drawn from their channels as they stand take as many as they name.
    if (!planes.alphaPlane && planes.exactChannels && codec.getChannelCount() != planes.exactChannels) {
        planes.refused = true;
        return 0;
    }
    // RGBE pixels come as three mantissas and their exponent.
    uint32_t channels =
        (colorFormat == kRgbeFormat ? 4 : codec.getChannelCount()) + (codec.alphaCodec ? 1 : 0);
    int32_t converted[256 * 4];
    if (planes.convert) {
        JxrSampleLayout layout;
        layout.pixelFormat = planes.pixelFormat;
        layout.bitDepth = codec.outputFormat & 15;
        layout.colorFormat = colorFormat;
        layout.alphaBitDepth = codec.alphaCodec ? codec.alphaCodec->outputFormat & 15 : layout.bitDepth;
        layout.channels = channels - (codec.alphaCodec ? 1 : 0);
        layout.alpha = codec.alphaCodec != nullptr;
        layout.planar = colorFormat == kYcc420Format || colorFormat == kYcc422Format ||
                        colorFormat == kYcc444Format || colorFormat == kCmykDirectFormat;
        if (layout.planar && jxrIsSubsampledChroma(codec, 1)) {
            layout.chromaShiftX = 1;
            layout.chromaShiftY = codec.internalColorFormat == kYuv420 ? 1 : 0;
        }
        layout.alphaPlane = planes.alphaPlane;
        convertJxrSamples(layout, pixels, converted, planes.stride);
        pixels = converted;
        channels = planes.stride;
    }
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
    if (planes.refused) return -5;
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
    if (!format) return -5;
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
    // Gray or R, G, B, then the alpha.
    const uint32_t stride = (format->colorFormat == kGrayFormat ? 1 : 3) + (format->alpha ? 1 : 0);
    // The 8-bit gray and RGB samples are stored as they come.
    const bool convert = format->bitDepth != kDepth8 ||
                         (format->colorFormat != kGrayFormat && format->colorFormat != kRgbFormat);
    const size_t count = size_t(m_width) * size_t(m_height);
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[count * stride]());
    if (!samples) return -6;
    Planes image{uint32_t(m_width), uint32_t(m_height), stride, samples.get(), m_pixelFormat, convert, false};
    // YCC, direct CMYK and N components are read channel by channel as the format
    // names them.
    if (format->colorFormat != kGrayFormat && format->colorFormat != kRgbFormat &&
        format->colorFormat != kRgbeFormat && format->colorFormat != kCmykFormat)
        image.exactChannels = format->channels - format->alpha;
    if (int32_t result =
            decodeCodestream(m_data + m_imageOffset, m_imageBytes, m_pixelFormat, uint32_t(m_width),
                             uint32_t(m_height), m_imageBands, true, m_limit, image))
        return result;
    std::unique_ptr<uint8_t[]> alpha;
    if (m_separateAlpha) {
        alpha.reset(new (std::nothrow) uint8_t[count]());
        if (!alpha) return -6;
        Planes plane{uint32_t(m_width), uint32_t(m_height), 1, alpha.get(), m_pixelFormat, true, true};
        if (int32_t result =
                decodeCodestream(m_data + m_alphaOffset, m_alphaBytes, m_pixelFormat, uint32_t(m_width),
                                 uint32_t(m_height), m_alphaBands, false, m_limit, plane))
            return result;
    }
    const bool premultiplied = m_pixelFormat == kPremultipliedBgra32 ||
                               m_pixelFormat == kPremultipliedRgba64 ||
                               m_pixelFormat == kPremultipliedRgbaFloat128;
    // The linear colours of the premultiplied float format, under an alpha of their
    // own codestream, are sRGB-encoded and then multiplied by it.
    const bool encodeUnderPlane = m_separateAlpha && m_pixelFormat == kPremultipliedRgbaFloat128;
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
        } else if (encodeUnderPlane) {
            for (int32_t x = 0; x < m_width; ++x, s += stride) {
                const uint32_t opacity = *a++;
                uint32_t word = opacity << 24;
                for (int c = 0; c < 3; ++c)
                    word |= uint32_t(std::lrint(srgbEncode8(s[c]) * double(opacity) / 255)) << (16 - 8 * c);
                row[x] = word;
            }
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
