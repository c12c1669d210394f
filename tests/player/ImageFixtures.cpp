#include "tests/player/ImageFixtures.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace imagefixture {

namespace {

struct Compressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    unsigned char* out = nullptr;
    unsigned long outLength = 0;

    Compressor(int width, int height) {
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &out, &outLength);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        free(out);
    }
    void writeRows(const Bytes& rgb) {
        while (info.next_scanline < info.image_height) {
            JSAMPROW row =
                const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * info.image_width * 3);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    }
    Bytes take() {
        Bytes bytes(out, out + outLength);
        free(out);
        out = nullptr;
        outLength = 0;
        jpeg_mem_dest(&info, &out, &outLength);
        return bytes;
    }
};

}  // namespace

Bytes gradientRgb(int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(uint8_t(x * 255 / std::max(width - 1, 1)));
            rgb.push_back(uint8_t(y * 255 / std::max(height - 1, 1)));
            rgb.push_back(uint8_t(128 + (x - y) * 2));
        }
    }
    return rgb;
}

Bytes encodeJpeg(const Bytes& rgb, int width, int height) {
    Compressor compressor(width, height);
    jpeg_start_compress(&compressor.info, TRUE);
    compressor.writeRows(rgb);
    return compressor.take();
}

void encodeAbbreviatedJpeg(const Bytes& rgb, int width, int height, Bytes& tables, Bytes& image) {
    Compressor compressor(width, height);
    jpeg_write_tables(&compressor.info);
    tables = compressor.take();
    jpeg_start_compress(&compressor.info, FALSE);
    compressor.writeRows(rgb);
    image = compressor.take();
}

Bytes decodeJpegRgb(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png size");
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png write");
    png.resize(size);
    return png;
}

Bytes zlib(const Bytes& data) {
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    compress(out.data(), &length, data.data(), uLong(data.size()));
    out.resize(length);
    return out;
}

Bytes tagOf(const Bytes& movie, uint16_t code) {
    const int rectBits = movie.at(8) >> 3;
    size_t pos = 8 + (5 + 4 * size_t(rectBits) + 7) / 8 + 4;
    while (pos + 2 <= movie.size()) {
        const size_t start = pos;
        const uint16_t codeAndLength = uint16_t(movie[pos] | movie[pos + 1] << 8);
        pos += 2;
        size_t length = codeAndLength & 0x3F;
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
