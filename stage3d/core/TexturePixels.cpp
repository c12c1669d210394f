// Pixel conversions for texture uploads: 32-bit engine pixels into the float, half-float
// and packed 16-bit formats, packed 16-bit pixels back into 32-bit ones, and row copies
// padded for larger GPU surfaces. Sizes are computed in 64 bits.

#include <bit>
#include <cstring>
#include <new>

#include "stage3d/core/TextureCore.h"

namespace stage3d {

namespace {

constexpr uint32_t kSourceBgra = 1;
constexpr uint32_t kPacked565 = 9;
constexpr uint32_t kPacked4444 = 10;
// Exclusive upper limit for one output row and for the whole output, 4 GiB. A row below it also
// fits the 32-bit `rowBytes` that `convertPixels` hands back.
constexpr uint64_t kLargestBuffer = uint64_t(1) << 32;

// The half float of a value in [0, 1]: its exponent rebased and the top 10 bits of its
// mantissa; 0 stays 0.
uint16_t halfOf(float value) {
    // The sign bit is ignored and the mantissa is cut, not rounded. 1.0 has exponent 127 and
    // mantissa 0, which gives 15 << 10 = 0x3C00; the smallest nonzero channel, 1/255, has exponent
    // 119 and gives 7, still a normal half float.
    uint32_t bits = std::bit_cast<uint32_t>(value);
    // Zero has exponent 0, which would wrap below the half float's range when rebased, so it is
    // answered first.
    if ((bits & 0x7FFFFFFF) == 0) return 0;
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = (bits >> 13) & 0x3FF;
    return uint16_t((exponent - 127 + 15) << 10 | mantissa);
}

void store16(uint8_t* out, uint16_t value) {
    // A copy rather than a cast, as `out` need not be aligned for the wider type; the bytes land
    // in the machine's own order.
    std::memcpy(out, &value, 2);
}

void storeFloat(uint8_t* out, float value) {
    std::memcpy(out, &value, 4);
}

uint16_t load16(const uint8_t* in) {
    uint16_t value;
    std::memcpy(&value, in, 2);
    return value;
}

// Output bytes per pixel of a conversion; 0 when there is none.
uint32_t outputBytesPerPixel(uint32_t sourceFormat, uint32_t targetFormat) {
    if (sourceFormat == kPacked565 || sourceFormat == kPacked4444) return targetFormat == kFormatBgra ? 4 : 0;
    if (sourceFormat != kSourceBgra) return 0;
    // Each size has to equal what the same case of `convertPixel` writes, since `convertPixels`
    // sizes its buffer and spaces its output pixels by it.
    switch (targetFormat) {
        case 2:
            return 8;
        case 3:
            return 8;
        case 4:
            return 16;
        case 5:
            return 4;
        case 7:
            return 4;
        case kPacked565:
        case kPacked4444:
            return 2;
        default:
            return 0;
    }
}

void convertPixel(const uint8_t* in, uint32_t sourceFormat, uint32_t targetFormat, uint8_t* out) {
    if (sourceFormat == kPacked565) {
        uint16_t p = load16(in);
        uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        // The top bits of a channel are repeated in its free low bits, so the full range is
        // reached: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
        out[0] = uint8_t(b << 3 | b >> 2);
        out[1] = uint8_t(g << 2 | g >> 4);
        out[2] = uint8_t(r << 3 | r >> 2);
        out[3] = 0xFF;
        return;
    }
    if (sourceFormat == kPacked4444) {
        uint16_t p = load16(in);
        // From the top, the nibbles are alpha, red, green and blue; each moves to the high half of
        // its byte and leaves the low half zero.
        out[3] = uint8_t(((p >> 12) & 15) << 4);
        out[2] = uint8_t(((p >> 8) & 15) << 4);
        out[1] = uint8_t(((p >> 4) & 15) << 4);
        out[0] = uint8_t((p & 15) << 4);
        return;
    }
    const uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
    const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f, af = a / 255.0f;
    switch (targetFormat) {
        case 2:
            store16(out, halfOf(rf));
            store16(out + 2, halfOf(gf));
            store16(out + 4, halfOf(bf));
            store16(out + 6, halfOf(af));
            break;
        case 3:
            storeFloat(out, rf);
            storeFloat(out + 4, gf);
            break;
        case 4:
            storeFloat(out, rf);
            storeFloat(out + 4, gf);
            storeFloat(out + 8, bf);
            storeFloat(out + 12, af);
            break;
        case 5:
            storeFloat(out, rf);
            break;
        case 7:
            store16(out, halfOf(rf));
            store16(out + 2, halfOf(gf));
            break;
        case kPacked565:
            // Low bits are dropped: red 255, green 128, blue 0 become 31 << 11 | 32 << 5 = 0xFC00.
            store16(out, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
            break;
        case kPacked4444:
            store16(out, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4));
            break;
    }
}

}  // namespace

// Null for an unknown conversion, a null source, an output of 4 GiB or more, a source row too
// short for `width`, or no memory; `rowBytes` is then left as it was. Output rows are tightly
// packed, whatever gaps the source rows have.
std::unique_ptr<uint8_t[]> TextureCore::convertPixels(const uint8_t* source, uint32_t sourceFormat,
                                                      uint32_t sourceRowBytes, uint32_t width,
                                                      uint32_t height, uint32_t targetFormat,
                                                      uint32_t& rowBytes) const {
    uint32_t outBytes = outputBytesPerPixel(sourceFormat, targetFormat);
    if (!outBytes || !source) return nullptr;
    uint32_t inBytes = sourceFormat == kSourceBgra ? 4 : 2;
    uint64_t outRow = uint64_t(width) * outBytes;
    uint64_t total = outRow * height;
    if (outRow >= kLargestBuffer || total >= kLargestBuffer || uint64_t(width) * inBytes > sourceRowBytes)
        return nullptr;
    // An empty image still gets one byte, so null means failure and nothing else.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t(total ? total : 1)]);
    if (!pixels) return nullptr;
    rowBytes = uint32_t(outRow);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + uint64_t(y) * sourceRowBytes;
        uint8_t* out = pixels.get() + uint64_t(y) * outRow;
        for (uint32_t x = 0; x < width; ++x)
            convertPixel(in + x * inBytes, sourceFormat, targetFormat, out + x * outBytes);
    }
    return pixels;
}

namespace {

// One 32-bit pixel read from memory (blue, green, red, alpha) with the first and third
// bytes exchanged.
inline uint32_t redBlueExchanged(uint32_t pixel) {
    // Read on a little-endian machine the word is 0xAARRGGBB, so 0xFF112233 becomes 0xFF332211. A
    // big-endian word holds the same bytes the other way round, so there the other two bytes stay
    // in place.
    if constexpr (std::endian::native == std::endian::little)
        return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    else
        return (pixel & 0x00FF00FFu) | ((pixel >> 16) & 0xFF00u) | ((pixel & 0xFF00u) << 16);
}

// `width` 32-bit pixels from `in` to `out` (which do not overlap) with red and blue
// exchanged: four at a time as one block of words, which the compiler turns into vector
// operations, then the rest one by one.
void copyRowRedBlueExchanged(const uint8_t* __restrict in, uint8_t* __restrict out, uint32_t width) {
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        uint32_t pixels[4];
        std::memcpy(pixels, in + 4 * size_t(x), sizeof pixels);
        for (uint32_t& pixel : pixels) pixel = redBlueExchanged(pixel);
        std::memcpy(out + 4 * size_t(x), pixels, sizeof pixels);
    }
    for (; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, in + 4 * size_t(x), 4);
        pixel = redBlueExchanged(pixel);
        std::memcpy(out + 4 * size_t(x), &pixel, 4);
    }
}

}  // namespace

// The caller provides rows of at least `width` + `padPixels` pixels and `rows` + `padRows` of
// them, in memory that does not overlap the source.
void TextureCore::copyRows(const uint8_t* source, uint32_t bytesPerPixel, uint32_t sourceRowBytes,
                           uint32_t destinationRowBytes, uint32_t width, uint32_t rows, uint32_t padPixels,
                           uint32_t padRows, uint8_t* destination, bool swapRedBlue) {
    const size_t rowLength = size_t(width) * bytesPerPixel;
    const size_t padLength = size_t(padPixels) * bytesPerPixel;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + size_t(y) * sourceRowBytes;
        uint8_t* out = destination + size_t(y) * destinationRowBytes;
        // Only 4-byte pixels can be exchanged; for other sizes the flag has no effect and the row
        // is copied as it is.
        if (swapRedBlue && bytesPerPixel == 4) {
            copyRowRedBlueExchanged(in, out, width);
        } else {
            std::memcpy(out, in, rowLength);
        }
        // The texels right of the image become zero, so the padded part of the surface has defined
        // contents.
        std::memset(out + rowLength, 0, padLength);
    }
    for (uint32_t y = 0; y < padRows; ++y)
        std::memset(destination + size_t(rows + y) * destinationRowBytes, 0, rowLength + padLength);
}

}  // namespace stage3d
