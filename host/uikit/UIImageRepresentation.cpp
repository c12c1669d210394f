/*
 * Encodes an image's stored pixels as JPEG or PNG bytes in memory. Both paths first unpack the
 * premultiplied 32-bit words into plain component bytes, then pass those to libjpeg or libpng. The
 * JPEG path drops the alpha and turns the library's fatal errors into a false return by a long
 * jump; the PNG path keeps the alpha and checks return values.
 */
#include "host/uikit/UIImageRepresentation.h"

#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace host {

namespace {

// One colour component of a premultiplied pixel, with the alpha taken out again.
uint8_t unpremultiplied(uint32_t component, uint32_t alpha) {
    // A fully transparent pixel has no colour to recover and would divide by zero, so it becomes
    // black.
    if (alpha == 0) return 0;
    if (alpha == 255) return uint8_t(component);
    // Adding half the alpha rounds to nearest: component 64 at alpha 128 gives 16384 / 128 = 128.
    // The cap handles a component larger than its alpha, such as 200 at 100, which would give 510.
    return uint8_t(std::min<uint32_t>(255, (component * 255 + alpha / 2) / alpha));
}

// Rows of (r, g, b) or (r, g, b, a) bytes of the image's words.
std::vector<uint8_t> componentBytes(const CGImage& image, bool withAlpha) {
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size() * (withAlpha ? 4 : 3));
    for (uint32_t word : image.pixels) {
        // Alpha is the top byte, then red, green and blue: 0x80400000 yields 128, 0, 0 and, when
        // asked for, alpha 128.
        const uint32_t a = word >> 24;
        bytes.push_back(unpremultiplied((word >> 16) & 0xFF, a));
        bytes.push_back(unpremultiplied((word >> 8) & 0xFF, a));
        bytes.push_back(unpremultiplied(word & 0xFF, a));
        if (withAlpha) bytes.push_back(uint8_t(a));
    }
    return bytes;
}

// The manager must stay the first member: the error handler gets a pointer to it and casts that to
// the whole struct to find the jump target.
struct RepresentationJpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf landing;
};

// libjpeg expects this handler not to return; its default one ends the process.
void representationJpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<RepresentationJpegFailure*>(info->err)->landing, 1);
}

// libjpeg's jump lands in this frame, whose locals are all trivially destructible; the
// output buffer is malloc'd by the library and handed back through `output`.
bool compressRows(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality, unsigned char** output,
                  unsigned long* outputSize) {
    jpeg_compress_struct info;
    RepresentationJpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = representationJpegErrorExit;
    // Set before the first library call that can fail, since the handler may jump here from any of
    // them. The jump makes setjmp return 1, and the compressor's memory is released on this path
    // too.
    if (setjmp(failure.landing)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, because the defaults are chosen from it; the quality
    // then replaces the default tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library advances next_scanline itself. Rows are packed without padding, so row 2 of
        // a 10-pixel-wide image starts at byte 60. The cast is needed only because the row type is
        // not const.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> UIImageJPEGRepresentation(const UIImage& image, double quality) {
    const CGImageRef& pixels = image.CGImage();
    if (!pixels || pixels->width == 0 || pixels->height == 0) return std::nullopt;
    const std::vector<uint8_t> rgb = componentBytes(*pixels, false);
    // Quality 0.75 becomes 75 and anything above 1 becomes 100; a result of 0 is raised to 1 in
    // the call below.
    const int32_t scaled = int32_t(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const bool made = compressRows(rgb.data(), int32_t(pixels->width), int32_t(pixels->height),
                                   std::max(1, scaled), &output, &outputSize);
    std::optional<std::vector<uint8_t>> encoded;
    if (made && output) encoded.emplace(output, output + outputSize);
    // Runs on success and failure alike, after the bytes are copied out; free accepts null when no
    // buffer was made.
    std::free(output);
    return encoded;
}

// The simplified writer reports failures in the image record instead of jumping out of
// the library.
std::optional<std::vector<uint8_t>> UIImagePNGRepresentation(const UIImage& image) {
    const CGImageRef& pixels = image.CGImage();
    if (!pixels || pixels->width == 0 || pixels->height == 0) return std::nullopt;
    const std::vector<uint8_t> rgba = componentBytes(*pixels, true);
    png_image record{};
    record.version = PNG_IMAGE_VERSION;
    record.width = png_uint_32(pixels->width);
    record.height = png_uint_32(pixels->height);
    record.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::optional<std::vector<uint8_t>> encoded;
    // With no buffer, this call just reports the size needed. The zero stride means tightly packed
    // rows, as componentBytes makes them.
    if (png_image_write_to_memory(&record, nullptr, &size, 0, rgba.data(), 0, nullptr) && size > 0) {
        std::vector<uint8_t> bytes(size);
        if (png_image_write_to_memory(&record, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) {
            // The second call sets size to the bytes actually written, so any spare tail is cut
            // off.
            bytes.resize(size);
            encoded = std::move(bytes);
        }
    }
    png_image_free(&record);
    return encoded;
}

}  // namespace host
