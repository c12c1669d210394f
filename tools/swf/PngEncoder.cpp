/*
 * Packs RGBA pixels into a complete PNG held in memory. encodePng builds the header fields and the
 * filtered rows, deflates the rows with zlib, and passes each part to chunk, which frames it with
 * a big-endian length and a CRC. The chunks must stay in the order IHDR, IDAT, IEND after the
 * signature.
 */
#include "tools/swf/PngEncoder.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace swfwriter {
namespace {

void bigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The CRC covers the kind and the data but not the length, so start is taken after the length has
// gone out.
void chunk(std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& data) {
    bigEndian(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), data.begin(), data.end());
    bigEndian(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels) {
    if (pixels.size() != size_t(width) * height)
        throw std::invalid_argument("a picture has width times height pixels");
    std::vector<uint8_t> header;
    bigEndian(header, width);
    bigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, not interlaced

    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);  // no filter
        for (uint32_t x = 0; x < width; ++x) {
            const Rgba& pixel = pixels[size_t(y) * width + x];
            rows.insert(rows.end(), {pixel.red, pixel.green, pixel.blue, pixel.alpha});
        }
    }
    // compressBound gives the worst-case size; compress2 then overwrites length with the size
    // used, and the resize drops the rest.
    uLongf length = compressBound(uLong(rows.size()));
    std::vector<uint8_t> compressed(length);
    if (compress2(compressed.data(), &length, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress a picture");
    compressed.resize(length);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace swfwriter
