/*
 * Converts in both directions through tables built up front, so that a pixel costs lookups and
 * additions. setMatrix derives every YUV to RGB table from one set of coefficients, in a
 * packed-word form for single pixels and pairs and a 16-bit lane form for the SSE2 loop of
 * convertRow. The picture, row and pixel entry points check the handle or the destination first,
 * then go through convert or convertRow, and the 16-bit ones cut the 32-bit result down. The
 * opposite direction walks a captured image in 2x2 blocks with its own shared, constant tables,
 * which do not depend on a converter's matrix or range.
 */
#include "media/video/codec/YuvRgbConverter.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace coreplayer {

namespace {

// A coefficient times a sample, in 8.8 fixed point rounded and shifted back with sign.
int32_t scaledEntry(double coefficient, double value) {
    // Adding 128, half of 256, before the shift rounds to the nearest integer for negative
    // products too. Limited-range luma 235 gives 219 * 255 / 219 * 256 + 128 = 65408, and 65408 >>
    // 8 is 255.
    int32_t fixed = int32_t(coefficient * 256.0 * value + 128.0);
    return fixed >> 8;
}

// The RGB to YUV tables: luma, Cb and Cr from each of R, G and B, shared by every
// converter and built once.
struct RgbToYuvTables {
    // Entries keep eight fraction bits, so the three terms of an output sample are added first and
    // shifted down once.
    int32_t yr[256], yg[256], yb[256];
    int32_t cbr[256], cbg[256], cbb[256];
    int32_t crr[256], crg[256], crb[256];
};

// Rounds the magnitude and restores the sign afterwards, because the integer cast truncates toward
// zero. With -37.945 and 255 the product -9675.975 becomes -9676.
int32_t roundedProduct(double coefficient, int32_t i) {
    double magnitude = std::fabs(coefficient) * i + 0.5;
    int32_t rounded = int32_t(magnitude);
    return coefficient < 0 ? -rounded : rounded;
}

const RgbToYuvTables& rgbToYuvTables() {
    // A function-local static is initialised once even when several threads arrive together, and
    // is only read afterwards.
    static const RgbToYuvTables tables = [] {
        RgbToYuvTables built{};
        for (int32_t i = 0; i < 256; ++i) {
            built.yr[i] = roundedProduct(65.738, i);
            built.yg[i] = roundedProduct(129.057, i);
            built.yb[i] = roundedProduct(25.064, i);
            built.cbr[i] = roundedProduct(-37.945, i);
            built.cbg[i] = roundedProduct(-74.494, i);
            built.cbb[i] = roundedProduct(112.439, i);
            built.crr[i] = roundedProduct(112.439, i);
            built.crg[i] = roundedProduct(-94.154, i);
            built.crb[i] = roundedProduct(-18.285, i);
        }
        return built;
    }();
    return tables;
}

// Four 16-bit lanes, blue in the lowest.
uint64_t lanes(int32_t blue, int32_t green, int32_t red, int32_t alpha) {
    // The casts to uint16_t stop a negative term's sign bits from spreading into the lanes above
    // it. A blue of -5 occupies just the low lane, as 0xFFFB.
    return uint64_t(uint16_t(blue)) | uint64_t(uint16_t(green)) << 16 | uint64_t(uint16_t(red)) << 32 |
           uint64_t(uint16_t(alpha)) << 48;
}

// Channels are capped at alpha, not multiplied by it: 0xFFC86432 with alpha 100 becomes
// 0x64646432, where only red 200 was lowered.
uint32_t withAlpha(uint32_t pixel, uint8_t alpha) {
    if (alpha == 0) return 0;
    uint32_t r = std::min<uint32_t>((pixel >> 16) & 0xFF, alpha);
    uint32_t g = std::min<uint32_t>((pixel >> 8) & 0xFF, alpha);
    uint32_t b = std::min<uint32_t>(pixel & 0xFF, alpha);
    return uint32_t(alpha) << 24 | r << 16 | g << 8 | b;
}

// Each channel keeps its top five bits. In the 5-6-5 layout green sits in the upper five of its
// six bits, so white becomes 0xFFDF; in format 4 the top bit stays 0 and white becomes 0x7FFF.
uint16_t to16(uint32_t pixel, uint32_t format) {
    uint32_t r = (pixel >> 19) & 31, g = (pixel >> 11) & 31, b = (pixel >> 3) & 31;
    if (format == 4) return uint16_t(r << 10 | g << 5 | b);
    return uint16_t(r << 11 | g << 6 | b);
}

bool hasPicture(const SoftwareVideoHandle* handle) {
    return handle->planes.y && handle->converter;
}

// A run is accepted or refused as a whole. The sum is made in 64 bits so that a large count cannot
// wrap around and pass the test.
bool runInsidePicture(const SoftwareVideoHandle* handle, int32_t column, int32_t row, uint32_t count) {
    return column >= 0 && row >= 0 && int64_t(column) + count <= handle->width && row < handle->height;
}

// Expects a position already accepted by runInsidePicture and a handle accepted by hasPicture,
// since it indexes the planes directly. Column 3 of row 5 reads chroma column 1 of chroma row 2.
uint32_t handlePixel(const SoftwareVideoHandle* handle, int32_t column, int32_t row) {
    const PlaneTable& planes = handle->planes;
    uint32_t chroma = uint32_t(row / 2) * handle->chromaStride + uint32_t(column / 2);
    return handle->converter->convert(planes.y[uint32_t(row) * handle->lumaStride + uint32_t(column)],
                                      planes.u[chroma], planes.v[chroma]);
}

struct SourceRows {
    const uint8_t* first;
    int64_t stride;
    uint32_t bytesPerPixel;

    // Swaps the blue-first bytes into red, green, blue order, the order in which the luma, cb and
    // cr lambdas index their tables.
    void rgb(uint32_t column, uint32_t row, int32_t out[3]) const {
        const uint8_t* pixel = first + int64_t(row) * stride + int64_t(column) * bytesPerPixel;
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
    }
};

int32_t rgbToYuv420(const PixelBufferDesc& src, uint32_t bytesPerPixel, uint32_t dstWidth, uint32_t dstHeight,
                    const YuvPlanesOut& dst) {
    const RgbToYuvTables& t = rgbToYuvTables();
    SourceRows rows{src.pixels, int64_t(src.stride), bytesPerPixel};
    // A bottom-up source is read from its last memory row with a negative stride, so the loops
    // below can count rows from the top of the image in both cases. This is why the stride is a
    // signed 64-bit value.
    if (src.bottomUp && src.height > 0) {
        rows.first = src.pixels + int64_t(src.height - 1) * src.stride;
        rows.stride = -int64_t(src.stride);
    }
    auto luma = [&](const int32_t c[3]) {
        // No clamp is needed: black gives 16, and white sums to 16763 + 32910 + 6391 = 56064,
        // which is 219 after the shift and 235 with the offset. The chroma sums stay within
        // -28672..28672, so cb and cr stay within 16..240.
        return uint8_t(((t.yr[c[0]] + t.yg[c[1]] + t.yb[c[2]]) >> 8) + 16);
    };
    auto cb = [&](const int32_t c[3]) {
        return uint8_t(((t.cbr[c[0]] + t.cbg[c[1]] + t.cbb[c[2]]) >> 8) + 128);
    };
    auto cr = [&](const int32_t c[3]) {
        return uint8_t(((t.crr[c[0]] + t.crg[c[1]] + t.crb[c[2]]) >> 8) + 128);
    };

    const uint32_t width = src.width, height = src.height;
    const uint32_t chromaStride = dstWidth / 2;
    uint32_t row = 0;
    for (; row < height; row += 2) {
        const bool pairedRow = row + 1 < height;
        uint8_t* yTop = dst.y + size_t(row) * dstWidth;
        uint8_t* yBottom = yTop + dstWidth;
        uint8_t* uRow = dst.u + size_t(row / 2) * chromaStride;
        uint8_t* vRow = dst.v + size_t(row / 2) * chromaStride;
        uint32_t column = 0;
        for (; column < width; column += 2) {
            const bool pairedColumn = column + 1 < width;
            // b, c and d are filled only when their pixel exists in the source; the branches below
            // read them under the same conditions.
            int32_t a[3], b[3], c[3], d[3], average[3];
            rows.rgb(column, row, a);
            if (pairedColumn) rows.rgb(column + 1, row, b);
            if (pairedRow) rows.rgb(column, row + 1, c);
            if (pairedColumn && pairedRow) rows.rgb(column + 1, row + 1, d);
            // A lone last column or row is stored twice where the destination has room.
            const bool secondColumn = column + 1 < dstWidth, secondRow = row + 1 < dstHeight;
            yTop[column] = luma(a);
            if (secondColumn) yTop[column + 1] = pairedColumn ? luma(b) : yTop[column];
            if (secondRow) {
                yBottom[column] = pairedRow ? luma(c) : yTop[column];
                if (secondColumn)
                    yBottom[column + 1] =
                        pairedRow ? (pairedColumn ? luma(d) : yBottom[column]) : yTop[column + 1];
            }
            // Chroma comes from the average colour of the source pixels present in the block, so a
            // lone last column or row is not mixed with missing neighbours.
            for (int k = 0; k < 3; ++k) {
                if (pairedColumn && pairedRow)
                    average[k] = (a[k] + b[k] + c[k] + d[k]) >> 2;
                else if (pairedRow)
                    average[k] = (a[k] + c[k]) >> 1;
                else if (pairedColumn)
                    average[k] = (a[k] + b[k]) >> 1;
                else
                    average[k] = a[k];
            }
            uRow[column / 2] = cb(average);
            vRow[column / 2] = cr(average);
        }
        // The rest of a wider destination repeats the last samples of the row pair.
        for (; column + 1 < dstWidth; column += 2) {
            // The column before this pair was already written by the block loop or by the previous
            // pass. A source 5 wide in a destination 8 wide fills columns 6 and 7 from column 5,
            // and chroma 3 from chroma 2.
            yTop[column] = yTop[column + 1] = yTop[column - 1];
            if (row + 1 < dstHeight) yBottom[column] = yBottom[column + 1] = yBottom[column - 1];
            uRow[column / 2] = uRow[column / 2 - 1];
            vRow[column / 2] = vRow[column / 2 - 1];
        }
    }
    // The rest of a taller destination repeats the last rows written.
    if (height > 0) {
        // Here row is the source height rounded up to even. For height 5 it is 6, so luma row 5
        // and chroma row 2 are the ones repeated.
        const uint8_t* lastLuma = dst.y + size_t(row - 1) * dstWidth;
        const uint8_t* lastU = dst.u + size_t(row / 2 - 1) * chromaStride;
        const uint8_t* lastV = dst.v + size_t(row / 2 - 1) * chromaStride;
        for (; row + 1 < dstHeight; row += 2) {
            std::copy(lastLuma, lastLuma + dstWidth, dst.y + size_t(row) * dstWidth);
            std::copy(lastLuma, lastLuma + dstWidth, dst.y + size_t(row + 1) * dstWidth);
            std::copy(lastU, lastU + chromaStride, dst.u + size_t(row / 2) * chromaStride);
            std::copy(lastV, lastV + chromaStride, dst.v + size_t(row / 2) * chromaStride);
        }
    }
    return 0;
}

}  // namespace

// The caller owns the returned object. The shared RGB to YUV tables are built here as well, so the
// first captured frame does not pay for them.
YuvRgbConverter* YuvRgbConverter::create(int32_t matrix, bool fullRange) {
    auto* converter = new (std::nothrow) YuvRgbConverter();
    if (!converter) return nullptr;
    converter->setMatrix(matrix, fullRange);
    rgbToYuvTables();
    return converter;
}

// The tables are rewritten in place without a lock, so no other thread may be converting with this
// object during the call.
void YuvRgbConverter::setMatrix(int32_t matrix, bool fullRange) {
    if (matrix == m_matrix && fullRange == m_fullRange) return;
    m_matrix = matrix;
    m_fullRange = fullRange;
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) kr = 0.2126, kb = 0.0722;
    if (matrix == 2) kr = 0.212, kb = 0.087;
    if (matrix == 3) kr = 0.3, kb = 0.11;
    const double kg = 1.0 - kr - kb;
    // Limited-range chroma spans 112 either side of 128, and this factor stretches it to 127.5.
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    const double crR = (2 - 2 * kr) * chromaScale, cbB = (2 - 2 * kb) * chromaScale;
    // The green factors follow from luma being kr * R + kg * G + kb * B: what red and blue add
    // must be taken out of green in proportion to its weight.
    const double crG = kr * crR / kg, cbG = kb * cbB / kg;
    const double gain = fullRange ? 1.0 : 255.0 / 219.0;
    const double offset = fullRange ? 0.0 : 16.0;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t clampedLuma = std::clamp(i, 16, 235);
        const int32_t chroma = std::clamp(i - 128, -112, 112);
        const int32_t lumaTerm = scaledEntry(gain, clampedLuma - offset);
        const int32_t redTerm = scaledEntry(crR, chroma), greenFromCr = scaledEntry(-crG, chroma);
        const int32_t greenFromCb = scaledEntry(-cbG, chroma), blueTerm = scaledEntry(cbB, chroma);
        const uint32_t luma = uint32_t(lumaTerm);
        // The bias of 256 keeps every packed field positive. Both chroma tables carry it in all
        // three fields, 512 per field or 0x80200800 in total, and the 0x7FDFF800 added by chroma()
        // completes 2^32, which vanishes in 32 bits. Changing the bias means changing that
        // constant.
        const uint32_t r = uint32_t(256 + redTerm);
        const uint32_t gv = uint32_t(256 + greenFromCr);
        const uint32_t gu = uint32_t(256 + greenFromCb);
        const uint32_t b = uint32_t(256 + blueTerm);
        m_luma[i] = luma << 2 | luma << 12 | luma << 22;
        m_cr[i] = (r << 22) + (gv << 12) + (256u << 2);
        m_cb[i] = (256u << 22) + (gu << 12) + (b << 2);
        m_lumaLanes[i] = lanes(lumaTerm, lumaTerm, lumaTerm, 0);
        m_cbLanes[i] = lanes(blueTerm, greenFromCb, 0, 0);
        // Only the Cr entry carries alpha, so the sum of the three entries has exactly 255 in that
        // lane.
        m_crLanes[i] = lanes(0, greenFromCr, redTerm, 255);
    }
}

// A field whose guard bits say it left 0..255: an underflow borrowed one from the field
// above, which the fix returns before clearing the field; an overflow sets it to all ones.
uint32_t YuvRgbConverter::saturate(uint32_t sum) {
    // Fields must be fixed from the lowest up, since a borrow from blue makes green look one too
    // small until it is returned. Blue -5 sets both guard bits; adding 0x400 carries through them
    // into green, and the mask then leaves blue 0. Blue 300 sets only the lower guard bit and
    // becomes 255. Chroma terms reach at most 237 in size, so a sum stays within -256..511 and two
    // guard bits suffice.
    if (sum & 0x400u) sum = (sum & 0x800u) ? ((sum + 0x400u) & ~0x3FFu) : (sum | 0x3FFu);
    if (sum & 0x100000u) sum = (sum & 0x200000u) ? ((sum + 0x100000u) & ~0xFFC00u) : (sum | 0xFFC00u);
    if (sum & 0x40000000u)
        sum = (sum & 0x80000000u) ? ((sum + 0x40000000u) & ~0x3FF00000u) : (sum | 0x3FF00000u);
    return sum;
}

void YuvRgbConverter::convertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t count,
                                 uint32_t* out) const {
    uint32_t column = 0;
#if defined(__SSE2__)
    // Four pixels of two chroma samples at a time: the lane sums of a pixel, packed to
    // bytes with unsigned saturation, are its blue, green, red and alpha bytes.
    auto load = [](const uint64_t& word) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&word)); };
    for (; column + 4 <= count; column += 4) {
        const uint32_t sample = column / 2;
        // Each chroma sum is computed once and then duplicated for the two pixels that share the
        // sample.
        const __m128i first = _mm_add_epi16(load(m_cbLanes[u[sample]]), load(m_crLanes[v[sample]]));
        const __m128i second = _mm_add_epi16(load(m_cbLanes[u[sample + 1]]), load(m_crLanes[v[sample + 1]]));
        const __m128i luma01 =
            _mm_unpacklo_epi64(load(m_lumaLanes[y[column]]), load(m_lumaLanes[y[column + 1]]));
        const __m128i luma23 =
            _mm_unpacklo_epi64(load(m_lumaLanes[y[column + 2]]), load(m_lumaLanes[y[column + 3]]));
        const __m128i pixels01 = _mm_add_epi16(luma01, _mm_unpacklo_epi64(first, first));
        const __m128i pixels23 = _mm_add_epi16(luma23, _mm_unpacklo_epi64(second, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column), _mm_packus_epi16(pixels01, pixels23));
    }
#endif
    // The vector loop advances by four, so column is still even here and each pair starts on a
    // chroma sample boundary.
    for (; column + 1 < count; column += 2) {
        const uint32_t sum = chroma(u[column / 2], v[column / 2]);
        out[column] = withLuma(sum, y[column]);
        out[column + 1] = withLuma(sum, y[column + 1]);
    }
    if (column < count) out[column] = convert(y[column], u[column / 2], v[column / 2]);
}

int32_t convertYuvFrame(const YuvRgbConverter& converter, int32_t width, int32_t height,
                        const PlaneTable& planes, uint32_t lumaStride, uint32_t chromaStride,
                        uint32_t alphaStride, const PixelBufferDesc& dest) {
    // The sign tests come first, so the casts to unsigned see positive sizes only. The stride is
    // not compared with the width: it must cover four bytes per pixel written.
    if (width <= 0 || height <= 0 || dest.width < uint32_t(width) || dest.height < uint32_t(height)) return 0;
    for (int32_t row = 0; row < height; ++row) {
        // Counted from the destination's height, not the picture's: 480 rows in a bottom-up buffer
        // of 600 land in memory rows 599 down to 120, and the others are left as they were.
        const uint32_t memoryRow = dest.bottomUp ? dest.height - 1 - uint32_t(row) : uint32_t(row);
        auto* out = reinterpret_cast<uint32_t*>(dest.pixels + size_t(memoryRow) * dest.stride);
        const uint8_t* y = planes.y + size_t(row) * lumaStride;
        const uint8_t* u = planes.u + size_t(row / 2) * chromaStride;
        const uint8_t* v = planes.v + size_t(row / 2) * chromaStride;
        if (planes.a) {
            const uint8_t* a = planes.a + size_t(row) * alphaStride;
            for (int32_t column = 0; column < width; ++column)
                out[column] =
                    withAlpha(converter.convert(y[column], u[column / 2], v[column / 2]), a[column]);
        } else {
            converter.convertRow(y, u, v, uint32_t(width), out);
        }
    }
    return 0;
}

int32_t convertPictureToBuffer(const SoftwareVideoHandle* handle, const PixelBufferDesc* dest) {
    // Tested before the format, so without a picture the result is 0 even for a format that would
    // be refused.
    if (!dest || !handle || !handle->planes.y || !handle->converter) return 0;
    if (dest->format != PixelBufferDesc::kFormat32) return kUnsupportedDestination;
    return convertYuvFrame(*handle->converter, handle->width, handle->height, handle->planes,
                           handle->lumaStride, handle->chromaStride, handle->alphaStride, *dest);
}

int32_t convertRow32(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t count, uint32_t* out) {
    // A null handle leaves the output untouched, whereas a handle without a picture has it filled
    // with black.
    if (!handle) return 0;
    // The shift drops the fraction and rounds down: 0x38000 is column 3, and any negative position
    // stays negative and is refused.
    const int32_t column = x >> 16, row = y >> 16;
    if (!hasPicture(handle) || !runInsidePicture(handle, column, row, count)) {
        std::fill(out, out + count, 0xFF000000u);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = handlePixel(handle, column + int32_t(i), row);
    return 0;
}

// Takes whole pixel coordinates, not the 16.16 positions of convertRow32, and writes black for a
// null handle too.
int32_t convertPixel32(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t* out) {
    *out = handle && hasPicture(handle) && runInsidePicture(handle, x, y, 1) ? handlePixel(handle, x, y)
                                                                             : 0xFF000000u;
    return 0;
}

int32_t convertRow16(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t count, uint16_t* out,
                     uint32_t format) {
    if (!handle) return 0;
    const int32_t column = x >> 16, row = y >> 16;
    if (!hasPicture(handle) || !runInsidePicture(handle, column, row, count)) {
        std::fill(out, out + count, uint16_t(0));
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = to16(handlePixel(handle, column + int32_t(i), row), format);
    return 0;
}

// Like convertPixel32, takes whole pixel coordinates and writes its outside value, here 0, for a
// null handle.
int32_t convertPixel16(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint16_t* out,
                       uint32_t format) {
    *out = handle && hasPicture(handle) && runInsidePicture(handle, x, y, 1)
               ? to16(handlePixel(handle, x, y), format)
               : uint16_t(0);
    return 0;
}

// The source's format field is not consulted: the choice of function alone sets the bytes per
// pixel, here three.
int32_t rgb24ToYuv420(const PixelBufferDesc& src, uint32_t dstWidth, uint32_t dstHeight,
                      const YuvPlanesOut& dst) {
    return rgbToYuv420(src, 3, dstWidth, dstHeight, dst);
}

int32_t rgb32ToYuv420(const PixelBufferDesc& src, uint32_t dstWidth, uint32_t dstHeight,
                      const YuvPlanesOut& dst) {
    return rgbToYuv420(src, 4, dstWidth, dstHeight, dst);
}

}  // namespace coreplayer
