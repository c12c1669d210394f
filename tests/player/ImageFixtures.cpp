/*
 * Turns raw pixels into encoded image bytes and back, with no state kept between calls. Pixels
 * made by gradientRgb can go to either JPEG encoder, which first widen them to records, and
 * decodeJpegRgb returns packed RGB in the same layout for comparison. PNG input carries four bytes
 * per pixel instead. Failures of the PNG writer and a tag that isn't found are thrown as
 * std::runtime_error.
 */
#include "tests/player/ImageFixtures.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

#include "tools/swf/ImageData.h"

namespace imagefixture {

namespace {

// The writer's JPEG encoder takes its pixels as records.
std::vector<swfwriter::Rgba> records(const Bytes& rgb) {
    std::vector<swfwriter::Rgba> pixels;
    // Alpha is always opaque, and one or two bytes left over at the end make no pixel.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return pixels;
}

constexpr swfwriter::JpegOptions kQuality{90};

}  // namespace

Bytes gradientRgb(int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The divisor is at least 1, so a picture one pixel wide gives 0 here; at width 5, x =
            // 1 gives 255 / 4 = 63.
            rgb.push_back(uint8_t(x * 255 / std::max(width - 1, 1)));
            rgb.push_back(uint8_t(y * 255 / std::max(height - 1, 1)));
            rgb.push_back(uint8_t(128 + (x - y) * 2));
        }
    }
    return rgb;
}

Bytes encodeJpeg(const Bytes& rgb, int width, int height) {
    return swfwriter::encodeJpeg(uint32_t(width), uint32_t(height), records(rgb), kQuality);
}

void encodeAbbreviatedJpeg(const Bytes& rgb, int width, int height, Bytes& tables, Bytes& image) {
    swfwriter::encodeAbbreviatedJpeg(uint32_t(width), uint32_t(height), records(rgb), tables, image,
                                     kQuality);
}

Bytes decodeJpegRgb(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Must follow jpeg_read_header, which sets a default colour space, and precede
    // jpeg_start_decompress, which fixes the output size used below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Bytes rgb(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

Bytes encodePng(const Bytes& rgba, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; a row stride of 0 means tightly
    // packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png size");
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png write");
    png.resize(size);
    return png;
}

Bytes zlib(const Bytes& data) {
    // An upper bound for the buffer; compress replaces it with the length really written.
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    compress(out.data(), &length, data.data(), uLong(data.size()));
    out.resize(length);
    return out;
}

Bytes tagOf(const Bytes& movie, uint16_t code) {
    const int rectBits = movie.at(8) >> 3;
    // Skips the 8-byte file header, the bit-packed frame rectangle and 4 bytes of frame rate and
    // count: 15 bits per side make 65 bits, so 9 bytes, and tags start at 21.
    size_t pos = 8 + (5 + 4 * size_t(rectBits) + 7) / 8 + 4;
    while (pos + 2 <= movie.size()) {
        const size_t start = pos;
        const uint16_t codeAndLength = uint16_t(movie[pos] | movie[pos + 1] << 8);
        pos += 2;
        size_t length = codeAndLength & 0x3F;
        // The low six bits hold a short length; 0x3F says a 32-bit little-endian length follows.
        if (length == 0x3F) {
            length = size_t(movie[pos]) | movie[pos + 1] << 8 | movie[pos + 2] << 16 |
                     size_t(movie[pos + 3]) << 24;
            pos += 4;
        }
        if ((codeAndLength >> 6) == code)
            return Bytes(movie.begin() + long(start), movie.begin() + long(pos + length));
        pos += length;
    }
    throw std::runtime_error("no such tag");
}

}  // namespace imagefixture
