/*
 * Turns reference files and codec output into the same flat sample lists, so that tests can
 * compare them pixel by pixel. Reference bytes go through readPicture, which picks a parser by
 * extension and fills a JxrPicture. A JPEG XR file goes through decodeFile, which parses the
 * container and runs two decodes: the first supplies size and margins, the second fills the
 * samples through keepMacroblock, which shares the JxrDecoded as the codec's user data.
 * expectedJxrWord then computes in floating point the display word for one pixel, and wordsWithin
 * compares such words with a tolerance. tiffOf works the other way and builds input files.
 */
#include "tests/player/JxrTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"

using namespace codecs::jpegxr;

namespace jxrtest {

// A file that can't be opened gives an empty vector; the picture readers reject that by their size
// or magic checks, so no separate error is reported here.
std::vector<uint8_t> readJxrFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Samples are appended, so the picture must come in with none.
bool readPnm(const std::vector<uint8_t>& bytes, JxrPicture& picture) {
    std::string text(bytes.begin(), bytes.end());
    std::istringstream header(text);
    std::string magic;
    int maximum = 0;
    header >> magic >> picture.width >> picture.height >> maximum;
    if (magic != "P5" && magic != "P6") return false;
    picture.channels = magic == "P5" ? 1 : 3;
    // The stream stops right after the maximum value; exactly one whitespace byte separates it
    // from the samples. Skipping more would swallow samples whose value happens to be a whitespace
    // code.
    const size_t start = size_t(header.tellg()) + 1;
    const size_t count = size_t(picture.width) * picture.height * picture.channels;
    const size_t bytesPerSample = maximum > 255 ? 2 : 1;
    // The body must match exactly: trailing bytes are refused as well as missing ones.
    if (bytes.size() - start != count * bytesPerSample) return false;
    // Two-byte samples are stored high byte first, so 0x12 0x34 becomes 0x1234.
    for (size_t i = 0; i < count; ++i)
        picture.samples.push_back(bytesPerSample == 2 ? bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1]
                                                      : bytes[start + i]);
    return true;
}

bool readBmp(const std::vector<uint8_t>& bytes, JxrPicture& picture) {
    // 66 bytes cover the 54-byte headers and the three 4-byte colour masks at 54, 58 and 62, so
    // the mask reads below stay inside the file.
    if (bytes.size() < 66 || bytes[0] != 'B') return false;
    const auto u32 = [&](size_t at) {
        // The top byte is made unsigned before its shift, as a value of 128 or more would
        // otherwise reach the sign bit of an int.
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
    };
    const uint32_t offset = u32(10), bits = bytes[28], compression = u32(30);
    picture.width = int(u32(18));
    picture.height = int(u32(22));
    const bool fields = compression == 3;
    // 32-bit pixels may be plain or masked, but 16-bit ones are accepted only with masks, since
    // the plain path reads four bytes per pixel.
    if ((bits != 32 && !(fields && bits == 16)) || (compression != 0 && !fields)) return false;
    // Bit fields: R, G and B each under its mask; else B, G, R and A bytes.
    picture.channels = fields ? 3 : 4;
    // Rows are padded to a multiple of four bytes: three 16-bit pixels take 6 bytes, and (6 + 3) &
    // ~3 gives 8.
    const size_t stride = (size_t(picture.width) * bits / 8 + 3) & ~size_t(3);
    if (bytes.size() < offset + stride * picture.height) return false;
    picture.samples.clear();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Rows are stored bottom-up, so the picture's row 0 is read from the last stored row.
            const size_t at = offset + size_t(picture.height - 1 - y) * stride + size_t(x) * bits / 8;
            if (!fields) {
                picture.samples.insert(picture.samples.end(),
                                       {bytes[at + 2], bytes[at + 1], bytes[at], bytes[at + 3]});
                continue;
            }
            const uint32_t word = bits == 16 ? uint32_t(bytes[at] | bytes[at + 1] << 8) : u32(at);
            for (int c = 0; c < 3; ++c) {
                const uint32_t mask = u32(54 + 4 * size_t(c));
                // The count of trailing zeros is undefined for 0, so an empty mask has to fail
                // before the shift.
                if (mask == 0) return false;
                // The shift brings the field down to its own range without scaling it to 8 bits:
                // mask 0x07E0 has five trailing zeros, so a full field gives 63.
                picture.samples.push_back(int32_t((word & mask) >> __builtin_ctz(mask)));
            }
        }
    return true;
}

// An uncompressed little-endian TIFF, as the reference decoder writes one: 8-, 16-
// or 32-bit samples kept as the codec delivers them (floats as their bits).
bool readTiff(const std::vector<uint8_t>& bytes, JxrPicture& picture) {
    if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I') return false;
    // Both readers give 0 past the end of the file, so a damaged directory or offset can't make
    // the tag loop read outside the bytes.
    const auto u16 = [&](size_t at) {
        return at + 2 <= bytes.size() ? uint32_t(bytes[at] | bytes[at + 1] << 8) : 0u;
    };
    const auto u32 = [&](size_t at) { return at + 4 <= bytes.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    const uint32_t directory = u32(4);
    uint32_t bits = 8, format = 1, stripOffset = 0, stripCount = 1;
    for (uint32_t i = 0, count = u16(directory); i < count; ++i) {
        const size_t entry = directory + 2 + size_t(i) * 12;
        const uint32_t tag = u16(entry), kind = u16(entry + 2), items = u32(entry + 4);
        const uint32_t value = kind == 3 ? u16(entry + 8) : u32(entry + 8);
        // A short array longer than the entry is stored elsewhere; its first item.
        const uint32_t first = kind == 3 && items > 2 ? u16(value) : value;
        if (tag == 256) picture.width = int(value);
        if (tag == 257) picture.height = int(value);
        if (tag == 258) bits = first;
        if (tag == 273) stripOffset = items == 1 ? value : u32(value), stripCount = items;
        if (tag == 277) picture.channels = int(value);
        if (tag == 339) format = first;
    }
    const size_t count = size_t(picture.width) * picture.height * picture.channels;
    // The samples are read as one contiguous run, so a file split into several strips is refused.
    if (stripCount != 1 || stripOffset + count * bits / 8 > bytes.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = stripOffset + i * bits / 8;
        const uint32_t raw = bits == 8 ? bytes[at] : bits == 16 ? u16(at) : u32(at);
        // Only signed 16-bit samples need widening with their sign: 0xFFFF becomes -1 for format 2
        // and 65535 otherwise. 32-bit words keep their bits unchanged.
        picture.samples.push_back(bits == 16 && format == 2 ? int16_t(raw) : int32_t(raw));
    }
    return true;
}

// A flat (not run-length coded) Radiance file: four bytes per pixel, R, G, B and the
// shared exponent.
bool readRadiance(const std::vector<uint8_t>& bytes, JxrPicture& picture) {
    const std::string text(bytes.begin(), bytes.end());
    // The resolution line is found by its leading "-Y", which skips the header text before it;
    // pixels start right after that line's newline.
    const size_t size = text.find("\n-Y ");
    if (size == std::string::npos) return false;
    std::istringstream line(text.substr(size + 1));
    std::string y, x;
    line >> y >> picture.height >> x >> picture.width;
    const size_t start = text.find('\n', size + 1) + 1;
    picture.channels = 4;
    if (bytes.size() - start != size_t(picture.width) * picture.height * 4) return false;
    picture.samples.assign(bytes.begin() + long(start), bytes.end());
    return true;
}

// An uncompressed little-endian TIFF of one strip (sample format 1 unsigned, 2
// signed, 3 float; extra 2 marks the last sample as straight alpha).
std::vector<uint8_t> tiffOf(int width, int height, int samplesPerPixel, int bits, int sampleFormat,
                            int photometric, int extra, const std::vector<uint8_t>& body) {
    struct Entry {
        uint16_t tag, kind;
        uint32_t count, value;
    };
    // TIFF wants its entries in ascending tag order, which is why the optional 338 is added
    // between 284 and 339. The strip offset (273) starts as 0 because it depends on the size of
    // the arrays.
    std::vector<Entry> entries = {{256, 4, 1, uint32_t(width)},
                                  {257, 4, 1, uint32_t(height)},
                                  {258, 3, uint32_t(samplesPerPixel), uint32_t(bits)},
                                  {259, 3, 1, 1},
                                  {262, 3, 1, uint32_t(photometric)},
                                  {273, 4, 1, 0},
                                  {277, 3, 1, uint32_t(samplesPerPixel)},
                                  {278, 4, 1, uint32_t(height)},
                                  {279, 4, 1, uint32_t(body.size())},
                                  {284, 3, 1, 1}};
    if (extra) entries.push_back({338, 3, 1, uint32_t(extra)});
    entries.push_back({339, 3, uint32_t(samplesPerPixel), uint32_t(sampleFormat)});
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // The first byte past the directory: header 8, entry count 2, 12 per entry, and 4 for the
    // next-directory offset. Eleven entries give 8 + 2 + 132 + 4 = 146.
    const uint32_t after = uint32_t(8 + 2 + entries.size() * 12 + 4);
    std::vector<uint8_t> arrays;
    put16(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag), put16(e.kind), put32(e.count);
        // An entry's value field holds four bytes, so up to two shorts fit inline and longer
        // arrays are placed after the directory. With three samples per pixel, tag 258 points to
        // 146 and tag 339 to 152, which puts the strip at 158.
        if (e.kind == 3 && e.count > 2) {
            put32(after + uint32_t(arrays.size()));
            for (uint32_t i = 0; i < e.count; ++i)
                arrays.insert(arrays.end(), {uint8_t(e.value), uint8_t(e.value >> 8)});
        } else if (e.kind == 3) {
            for (uint32_t i = 0; i < 2; ++i) put16(i < e.count ? e.value : 0);
        } else {
            put32(e.tag == 273 ? after + 0 : e.value);
        }
    }
    // A next-directory offset of 0 ends the chain, so the file holds one image.
    put32(0);
    // The strip follows the arrays.
    const uint32_t stripAt = after + uint32_t(arrays.size());
    // Steps through the 12-byte entries to fill in the strip offset. This must happen before the
    // arrays and body are appended, while the output still ends with the directory.
    for (size_t i = 8 + 2; i < out.size(); i += 12)
        if (out[i] == (273 & 255) && out[i + 1] == 273 >> 8) std::memcpy(&out[i + 8], &stripAt, 4);
    out.insert(out.end(), arrays.begin(), arrays.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The stream state covers both a failed open and a failed write, as writing to an unopened stream
// only leaves it failed.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool endsWith(const std::string& text, const char* tail) {
    // The length is compared first, so that the subtraction can't wrap for a text shorter than the
    // tail. The match is case-sensitive.
    const size_t length = std::char_traits<char>::length(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

bool readPicture(const std::string& path, JxrPicture& picture) {
    const std::vector<uint8_t> bytes = readJxrFile(path);
    if (endsWith(path, ".tif")) return readTiff(bytes, picture);
    if (endsWith(path, ".hdr")) return readRadiance(bytes, picture);
    return endsWith(path, ".bmp") ? readBmp(bytes, picture) : readPnm(bytes, picture);
}

namespace {

// Copies one 16 x 16 block of interleaved samples into the picture, dropping what falls in the
// margins or past the edges. While width and height are still 0, as in the first decode, it stores
// nothing.
int keepMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels) {
    auto& decoded = *static_cast<JxrDecoded*>(codec.getUserData());
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // Signed 64-bit arithmetic lets positions in the margin go negative and be skipped:
            // with a left margin of 3, x = 2 of column 0 gives -1 and x = 3 gives 0.
            const int64_t px = int64_t(column) * 16 + x - decoded.left;
            const int64_t py = int64_t(row) * 16 + y - decoded.top;
            if (px < 0 || py < 0 || px >= decoded.width || py >= decoded.height) continue;
            for (uint32_t c = 0; c < decoded.stride; ++c)
                decoded.samples[(size_t(py) * decoded.width + size_t(px)) * decoded.stride + c] =
                    pixels[(y * 16 + x) * decoded.stride + c];
        }
    return 0;
}

}  // namespace

JxrDecoded decodeFile(const std::vector<uint8_t>& file) {
    JxrDecoded decoded;
    auto container = JxrContainer::create();
    decoded.result = container->parse(file.data(), int32_t(file.size()));
    if (decoded.result) return decoded;
    const uint32_t format = container->getPixelFormatIndex(0);
    const uint32_t offset = container->getImageOffset(0);
    const uint32_t count = container->getImageByteCount(0);
    // The offset is checked before it is subtracted, so the remaining size can't wrap and let an
    // oversized count through.
    if (container->getError() || offset > file.size() || count > file.size() - offset) {
        decoded.result = -4;
        return decoded;
    }
    JxrCodec::Owned codec(JxrCodec::create());
    codec->setContainerInfo(format, container->getImageWidth(0), container->getImageHeight(0),
                            container->getAlphaOffset(0), container->getImageBandPresence(0),
                            container->getAlphaBandPresence(0), 0);
    codec->setUserData(&decoded);
    codec->setMacroblockSink(keepMacroblock);
    decoded.result = codec->decodeImage(file.data() + offset, count, 1);
    if (decoded.result) return decoded;
    // Size and margins come from the first codec and must be set before the second decode, because
    // keepMacroblock uses them to place and clip each block.
    decoded.width = codec->getWidth();
    decoded.height = codec->getHeight();
    decoded.left = codec->leftMargin;
    decoded.top = codec->topMargin;
    JxrCodec::Owned full(JxrCodec::create());
    full->setContainerInfo(format, decoded.width, decoded.height, container->getAlphaOffset(0),
                           container->getImageBandPresence(0), container->getAlphaBandPresence(0), 0);
    full->setUserData(&decoded);
    full->setMacroblockSink(keepMacroblock);
    // RGBE pixels come as three mantissas and their exponent.
    const JxrPixelFormat* pixelFormat = pixelFormatAt(format);
    // An unknown format gets a stride of 0, so the sample list stays empty and the sink copies
    // nothing.
    decoded.stride = pixelFormat ? pixelFormat->channels + (pixelFormat->colorFormat == 8 ? 1 : 0) : 0;
    // Pixels the sink is never handed keep the value -1.
    decoded.samples.assign(size_t(decoded.width) * decoded.height * decoded.stride, -1);
    decoded.result = full->decodeImage(file.data() + offset, count, 0);
    return decoded;
}

namespace {

double srgb(double x) {
    // Negative values take the linear branch and stay negative; byteOf then clamps them to 0.
    return x <= 0.003130805 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

uint32_t byteOf(double x) {
    // The comparisons are ordered so that NaN fails the first and becomes 0, while infinity fails
    // the second and becomes 255. Rounding happens only between the two limits.
    return x > 0 ? x < 1 ? uint32_t(std::lrint(x * 255)) : 255 : 0;
}

double halfValue(int32_t word) {
    // Normal numbers regain their implicit leading bit below: 0x3C00 has exponent 15 and fraction
    // 0, so 1024 x 2^-10 = 1. Exponent 0 has no such bit, and the word 1 is 2^-24.
    const int exponent = word >> 10 & 31, fraction = word & 1023;
    const double magnitude = exponent == 31  ? (fraction ? NAN : INFINITY)
                             : exponent == 0 ? std::ldexp(fraction, -24)
                                             : std::ldexp(fraction + 1024, exponent - 25);
    return word & 0x8000 ? -magnitude : magnitude;
}

// A sample of `depth` as a value of 0 to 1 (or beyond, for the real-valued depths);
// `isReal` says which.
double unitOf(uint32_t depth, uint32_t channel, int32_t v, bool& isReal) {
    isReal = depth == 3 || depth == 4 || depth == 6 || depth == 7;
    float f;
    switch (depth) {
        case 0:
            return v ? 1 : 0;
        case 15:
            return v ? 0 : 1;
        case 2:
            // Only the high byte counts, matching a conversion that truncates: 0x22FF gives 0x22 /
            // 255.
            return (v >> 8) / 255.0;
        case 3:
            return v / 8192.0;
        case 4:
            return halfValue(v);
        case 6:
            return v / 16777216.0;
        case 7:
            // The sample carries the float's bits, so they are copied rather than converted as a
            // number.
            std::memcpy(&f, &v, 4);
            return f;
        case 8:
            // The top bits are repeated below so that the full range is reached: 31 becomes 248 |
            // 7 = 255, and 16 becomes 128 | 4 = 132.
            return (v << 3 | v >> 2) / 255.0;
        case 9:
            return (v >> 2) / 255.0;
        case 10:
            // The middle channel has six bits and the outer two five, so 63 in channel 1 and 31 in
            // the others both become 255.
            return (channel == 1 ? v << 2 | v >> 4 : v << 3 | v >> 2) / 255.0;
        default:
            return v / 255.0;
    }
}

}  // namespace

uint32_t expectedJxrWord(uint32_t formatIndex, uint32_t depth, const int32_t* samples) {
    // The index must name a known format, as the pointer is used without a null check.
    const JxrPixelFormat& format = *pixelFormatAt(formatIndex);
    uint32_t colour[3];
    bool isReal = false;
    if (format.colorFormat == 8) {
        // The exponent bias is 128, plus 8 for the mantissa's bits: mantissa 128 with exponent 129
        // gives 128 x 2^-7 = 1.
        for (int c = 0; c < 3; ++c) colour[c] = byteOf(srgb(std::ldexp(samples[c], samples[3] - 136)));
    } else if (format.colorFormat == 4) {
        const double k = unitOf(depth, 3, samples[3], isReal);
        for (int c = 0; c < 3; ++c) {
            const double ink = unitOf(depth, c, samples[c], isReal);
            // Ink and black are rounded separately before the subtraction, so the result is
            // whole-number arithmetic: ink 10 and black 40 give 205. Their sum can pass 255, hence
            // the floor at 0.
            colour[c] = uint32_t(std::max(255 - std::lrint(ink * 255) - std::lrint(k * 255), 0L));
        }
    } else {
        const int colours = format.colorFormat == 0 ? 1 : 3;
        for (int c = 0; c < 3; ++c) {
            // A grey format has one colour sample, which is repeated for all three channels.
            const double v = unitOf(depth, c, samples[c < colours ? c : 0], isReal);
            colour[c] = byteOf(isReal && formatIndex != 19 ? srgb(v) : v);
        }
    }
    if (!format.alpha) return 0xFF000000u | colour[0] << 16 | colour[1] << 8 | colour[2];
    // Alpha is the last channel and stays linear: it skips the sRGB curve even when the samples
    // are real-valued.
    const uint32_t alpha = byteOf(unitOf(depth, 3, samples[format.channels - 1], isReal));
    const bool premultiplied = formatIndex >= 17 && formatIndex <= 19;
    // Full alpha is left out of the multiplication because 255 * 255 >> 8 would darken white to
    // 254. Otherwise colour 200 at alpha 128 gives 25600 >> 8 = 100.
    for (uint32_t& c : colour) c = premultiplied ? std::min(c, alpha) : alpha == 255 ? c : c * alpha >> 8;
    return alpha << 24 | colour[0] << 16 | colour[1] << 8 | colour[2];
}

bool wordsWithin(uint32_t a, uint32_t b, int tolerance) {
    // Alpha is compared like the colours, and the bytes are made signed so that a difference below
    // zero doesn't wrap.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > tolerance) return false;
    return true;
}

}  // namespace jxrtest
