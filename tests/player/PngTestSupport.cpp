/*
 * Decodes a PNG through the engine's reader or through libpng, and builds the pieces of hand-made
 * files. The libpng decode makes two complete passes over the same bytes, because the pixel rows
 * can be allocated only once the size is known. Each pass creates and destroys its own reader. On
 * the writing side, ihdr goes through chunk, which adds the length and checksum, and zlibOf makes
 * the compressed content for a data chunk.
 */
#include "tests/player/PngTestSupport.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/player/PngMemoryRead.h"

namespace pngtest {

namespace {

void quietWarning(png_structp, png_const_charp) {}

// libpng leaves by longjmp on an error: this frame holds only trivially destructible
// locals, and the output vector is sized before the jump can happen.
bool runLibpng(const Bytes& png, Oracle& out, png_bytep* rows) {
    // With no error function given, libpng keeps its default one, which jumps to the setjmp below;
    // only warnings are silenced.
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    if (!info) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return false;
    }
    MemoryRead source{&png, 0};
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_set_read_fn(reader, &source, readFromMemory);
    png_read_info(reader, info);
    out.width = png_get_image_width(reader, info);
    out.height = png_get_image_height(reader, info);
    // The colour type and tRNS flag have to be taken before png_read_update_info, which makes the
    // info describe the converted output instead of the file.
    out.colourType = png_get_color_type(reader, info);
    out.hasTransparency = png_get_valid(reader, info, PNG_INFO_tRNS) != 0;
    png_set_expand(reader);
    png_set_strip_16(reader);
    png_set_gray_to_rgb(reader);
    // Fills 255 only where the image has no alpha of its own; together with the expansions above,
    // this brings each kind of file to 4 bytes per pixel.
    png_set_add_alpha(reader, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    // The size pass ends here with success. The pixel pass goes on only if a row is exactly 4
    // bytes per pixel, since the caller's rows are that long and libpng would write past them
    // otherwise.
    if (png_get_rowbytes(reader, info) != size_t(out.width) * 4 || !rows) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return !rows;
    }
    png_read_image(reader, rows);
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

}  // namespace

void decodeWithEngine(const Bytes& png, Decoded& out) {
    codecs::png::PngDecoder decoder(png.data(), uint32_t(png.size()), out.target);
    out.header = decoder.readHeader();
    // After a refused header the size, alpha and decoded fields keep the values they came in with.
    if (!out.header) return;
    out.width = decoder.width();
    out.height = decoder.height();
    out.alpha = decoder.hasAlpha();
    out.decoded = decoder.decode();
}

bool decodeWithLibpng(const Bytes& png, Oracle& out) {
    // The first run reads the size, the second the pixels into rows made for it.
    if (!runLibpng(png, out, nullptr)) return false;
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    std::vector<png_bytep> rows(out.height);
    // The rows point into out.rgba, so it must not be resized until the second pass is done.
    for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.rgba.data() + size_t(y) * out.width * 4;
    return runLibpng(png, out, rows.data());
}

uint32_t premultipliedWord(const uint8_t* rgba) {
    const uint32_t a = rgba[3];
    if (a == 0) return 0;
    // Full alpha needs its own case because the shift below would darken it: 255 * 255 >> 8 is
    // 254.
    if (a == 255) return 0xFF000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    return a << 24 | ((rgba[0] * a) >> 8) << 16 | ((rgba[1] * a) >> 8) << 8 | ((rgba[2] * a) >> 8);
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the start at byte 4 and
    // the 4 extra bytes.
    const uint32_t crc = uint32_t(crc32(0, out.data() + 4, uInt(data.size() + 4)));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
    return out;
}

Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace) {
    Bytes data;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) data.push_back(uint8_t(value >> shift));
    data.insert(data.end(), {depth, colour, 0, 0, interlace});
    return chunk("IHDR", data);
}

Bytes zlibOf(const Bytes& raw, int level) {
    // compressBound gives the worst case, so compress2 has room even for data that doesn't shrink;
    // size then holds the real length.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), level);
    out.resize(size);
    return out;
}

Bytes signature() {
    return Bytes(std::begin(codecs::png::kPngSignature), std::end(codecs::png::kPngSignature));
}

Bytes readFile(const std::string& path) {
    // A file that can't be opened gives empty bytes and no error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pngtest
