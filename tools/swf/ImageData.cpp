/*
 * Pixels become a JPEG through libjpeg, and palette indices become a GIF whose bytes are built
 * here by hand. A JPEG call checks its pixels first, then sets up one compressor, starts it, feeds
 * it rows and takes the finished bytes out of its memory buffer. The abbreviated form takes from
 * the same compressor twice, so the second stream relies on state the first one left. The GIF path
 * writes its header and colour table, then gathers codes in a bit packer and cuts them into
 * blocks.
 */
#include "tools/swf/ImageData.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace swfwriter {

namespace {

// libjpeg's fatal errors end the writer's run: nothing may unwind through the library.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "JPEG encoding failed: %s\n", message);
    std::abort();
}

// One libjpeg compressor writing into memory; the rows are checked before they are
// handed to the library.
struct Compressor {
    // `info` keeps pointers to the three members below it, so the object has to stay where it was
    // built.
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    unsigned char* out = nullptr;
    unsigned long outLength = 0;

    Compressor(uint32_t width, uint32_t height, const JpegOptions& options) {
        // The error manager comes first because creating the compressor can already fail and
        // report through it.
        info.err = jpeg_std_error(&error);
        error.error_exit = jpegErrorExit;
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &out, &outLength);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = options.grayscale ? 1 : 3;
        info.in_color_space = options.grayscale ? JCS_GRAYSCALE : JCS_RGB;
        // The defaults are derived from the input colour space, so that is set before this call;
        // quality and progression then adjust what the defaults filled in.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, options.quality, TRUE);
        if (options.progressive) jpeg_simple_progression(&info);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        // The library allocates this buffer but leaves freeing it to its user; destroying the
        // compressor does not release it.
        free(out);
    }
    // A copy would free the same buffer twice, and its `info` would still point into the object it
    // came from.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void writeRows(const std::vector<Rgba>& pixels) {
        const size_t width = info.image_width;
        std::vector<uint8_t> row(width * size_t(info.input_components));
        // The library advances `next_scanline` with each row written, which both ends the loop and
        // picks the source row.
        while (info.next_scanline < info.image_height) {
            const Rgba* source = pixels.data() + size_t(info.next_scanline) * width;
            for (size_t x = 0; x < width; ++x) {
                if (info.input_components == 1) {
                    // The weights 3, 6 and 1 add up to 10, so white stays 2550 / 10 = 255 and pure
                    // red gives 765 / 10 = 76.
                    row[x] = uint8_t((source[x].red * 3 + source[x].green * 6 + source[x].blue) / 10);
                } else {
                    row[3 * x] = source[x].red;
                    row[3 * x + 1] = source[x].green;
                    row[3 * x + 2] = source[x].blue;
                }
            }
            JSAMPROW rows = row.data();
            jpeg_write_scanlines(&info, &rows, 1);
        }
        jpeg_finish_compress(&info);
    }
    std::vector<uint8_t> take() {
        std::vector<uint8_t> bytes(out, out + outLength);
        free(out);
        out = nullptr;
        outLength = 0;
        // The library's destination still refers to the buffer just freed, so it is given a new
        // one before another stream can be written.
        jpeg_mem_dest(&info, &out, &outLength);
        return bytes;
    }
};

// LZW codes packed least significant bit first into sub-blocks of up to 255 bytes.
struct CodePacker {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    // Fewer than 8 bits are pending on entry. Codes 4, 1 and 6 of 3 bits each gather as 0x18C: the
    // byte 0x8C goes out and one bit, 1, waits. A code must fit in `size` bits, or its upper bits
    // would mix into the next code.
    void put(int code, int size) {
        bits |= uint32_t(code) << count;
        count += size;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Called once, after the last code: the leftover bits go out as a byte padded with zeros. 300
    // bytes become blocks of 255 and 45, then the zero length that ends the data.
    void blocks(std::vector<uint8_t>& out) {
        if (count) bytes.push_back(uint8_t(bits));
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n));
        }
        out.push_back(0);
    }
};

// 65500 is libjpeg's own limit on a side. Checking here gives the caller an exception, where the
// library's error handler would abort.
void checkPixels(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels) {
    if (width == 0 || height == 0 || width > 65500 || height > 65500 ||
        pixels.size() != size_t(width) * height)
        throw std::invalid_argument("JPEG pixels and size differ");
}

// Low byte first, as GIF stores its words: 300 is written 0x2C, 0x01.
void putWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

}  // namespace

std::vector<uint8_t> encodeJpeg(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                                const JpegOptions& options) {
    checkPixels(width, height, pixels);
    Compressor compressor(width, height, options);
    jpeg_start_compress(&compressor.info, TRUE);
    compressor.writeRows(pixels);
    return compressor.take();
}

void encodeAbbreviatedJpeg(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                           std::vector<uint8_t>& tables, std::vector<uint8_t>& image,
                           const JpegOptions& options) {
    checkPixels(width, height, pixels);
    Compressor compressor(width, height, options);
    // Writing the tables marks them as sent, and starting with FALSE below keeps those marks, so
    // the image stream leaves them out.
    jpeg_write_tables(&compressor.info);
    tables = compressor.take();
    jpeg_start_compress(&compressor.info, FALSE);
    compressor.writeRows(pixels);
    image = compressor.take();
}

std::vector<uint8_t> withDeblockingSegment(const std::vector<uint8_t>& jpeg, uint16_t strength) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw std::invalid_argument("not a JPEG stream");
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    // The length 11 counts its own two bytes, the five letters, the zero word and the strength,
    // but not the marker.
    const uint8_t segment[] = {
        0xFF, 0xEE, 0, 11, 'G', 'H', 'D', 'B', 'F', 0, 0, uint8_t(strength >> 8), uint8_t(strength)};
    out.insert(out.end(), std::begin(segment), std::end(segment));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Every index is sent as a root code, with a clear code before the table would grow,
// so all codes keep the first code size.
std::vector<uint8_t> encodeGif(uint16_t width, uint16_t height, const std::vector<Rgba>& palette,
                               const std::vector<uint8_t>& indices, int transparent) {
    if (palette.size() < 2 || palette.size() > 256)
        throw std::invalid_argument("a GIF palette has 2 to 256 colours");
    if (indices.size() != size_t(width) * height) throw std::invalid_argument("GIF indices and size differ");
    // The smallest depth whose 2^depth entries hold the palette: 5 colours give depth 3, and the
    // table is filled up to 8 entries with black.
    int depth = 1;
    while ((2u << (depth - 1)) < palette.size()) ++depth;
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    putWord(out, width);
    putWord(out, height);
    out.push_back(uint8_t(0x80 | (depth - 1)));
    out.push_back(0);  // background index
    out.push_back(0);  // aspect ratio
    for (size_t i = 0; i < (size_t(2) << (depth - 1)); ++i) {
        const Rgba c = i < palette.size() ? palette[i] : Rgba{0, 0, 0, 255};
        out.insert(out.end(), {c.red, c.green, c.blue});
    }
    // The graphic control extension applies to the image after it, so it precedes the image
    // descriptor.
    if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    out.push_back(0x2C);
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, width);
    putWord(out, height);
    out.push_back(0);
    // GIF allows no root size below 2, even for two colours.
    const int rootSize = depth < 2 ? 2 : depth;
    out.push_back(uint8_t(rootSize));
    const int clear = 1 << rootSize, codeSize = rootSize + 1;
    // Codes from clear + 2 are defined one per index after the first; the size grows
    // when the next free code reaches 1 << codeSize, so clear before it does.
    const int runLength = (1 << codeSize) - (clear + 2);
    CodePacker packer;
    int sinceClear = 0;
    packer.put(clear, codeSize);
    for (uint8_t index : indices) {
        if (sinceClear == runLength) {
            packer.put(clear, codeSize);
            sinceClear = 0;
        }
        packer.put(index, codeSize);
        ++sinceClear;
    }
    packer.put(clear + 1, codeSize);
    packer.blocks(out);
    out.push_back(0x3B);
    return out;
}

}  // namespace swfwriter
