// The JPEG XR pixel formats of other depths than 8 bits drawn as bitmaps: pictures
// written at test time by the reference encoder from known samples, decoded into
// premultiplied words and compared with the words those samples make.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/ImageCodecs.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"
#include "tests/player/JxrTestSupport.h"

using namespace codecs::jpegxr;
using namespace jxrtest;

namespace {

// Takes known samples on a round trip and checks the pixels that come back. A test computes its
// samples in memory, packs them into a TIFF or HDR source, has encode() run the external encoder
// on it, and passes the resulting bytes to decodeWords(). The same samples also yield the expected
// words, so source bytes and expectations must be built in the same order. Tests that need the
// encoder skip themselves when it cannot be executed; the sRGB table test runs without it. The 19
// by 13 size fills neither whole bytes in a bilevel row nor whole 16 by 16 macroblocks, so partial
// edges are covered too.
constexpr int kWidth = 19, kHeight = 13;

// The reference encoder's file of `source` (empty when it fails).
std::vector<uint8_t> encode(const std::string& name, const std::vector<uint8_t>& source,
                            const char* extension, int code, const std::string& options) {
    // Both files stay in the corpus directory under the case's name, so names must differ between
    // cases or one case overwrites another's files.
    const std::string directory = JXR_CORPUS_DIR;
    const std::string input = directory + "/fmt-" + name + extension,
                      output = directory + "/fmt-" + name + ".jxr";
    if (!jxrtest::writeFile(input, source)) return {};
    // The shell splits `options` at its spaces, so "-a 3" reaches the encoder as two arguments.
    // Its output is discarded, which leaves the exit status as the only sign of failure.
    const std::string command = std::string(JXR_ENCODER) + " -i " + input + " -o " + output + " -c " +
                                std::to_string(code) + " " + options + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return readJxrFile(output);
}

// Gives the container's pixel format the byte `formatByte` (a format the encoder
// writes no file of, with the same samples).
void renameFormat(std::vector<uint8_t>& file, uint8_t formatByte) {
    // Searches for the 15 bytes that pixel format GUIDs share; the sixteenth, at[15], tells the
    // formats apart. The ASSERT macro returns without a value, so this function has to be void and
    // edits the file in place.
    const auto at =
        std::search(file.begin(), file.end(), kPixelFormatGuidPrefix, kPixelFormatGuidPrefix + 15);
    ASSERT_NE(at, file.end());
    at[15] = formatByte;
}

// Returns one word per pixel, row by row, or an empty vector if the header or the pixels fail to
// decode. Callers therefore check the word count before they index.
std::vector<uint32_t> decodeWords(const std::vector<uint8_t>& file) {
    const codecs::ImageSource source{file.data(), file.size()};
    codecs::ImageHeader header;
    if (codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header) != codecs::DecodeStatus::kDone)
        return {};
    // The buffer below is sized from the constants, so the header has to agree with them before
    // the decoder writes into it.
    if (header.width != kWidth || header.height != kHeight) return {};
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    if (codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                            reinterpret_cast<uint8_t*>(words.data()),
                            kWidth * 4) != codecs::DecodeStatus::kDone)
        return {};
    return words;
}

// A source value of 0 to 1 for pixel (x, y) and channel c, with values just outside
// that range for the real-valued kinds.
double unitAt(int x, int y, int c, bool wide) {
    // For example, x = 1, y = 0, c = 0 gives 0.061 + 7 * 0.013 = 0.152. fmod keeps t below 1, so
    // the wide form runs from -0.06 to just under 1.14; here it gives 0.1224.
    const double t =
        std::fmod(x * 0.061 + y * 0.047 + c * 0.29 + ((x * 7 + y * 13 + c * 5) % 11) * 0.013, 1.0);
    return wide ? t * 1.2 - 0.06 : t;
}

struct FormatCase {
    const char* name;
    int code;  // the encoder's source format
    int samplesPerPixel, bits, sampleFormat, photometric;
    // Selects how a sample is scaled and stored; the power of two is the step of the fixed-point
    // kinds.
    const char* kind;  // u16, i16 (2^-13), i32 (2^-24), f16, f32
    // When set, the last of the samplesPerPixel channels is the alpha.
    bool alpha;
    const char* options;
    // A value of 0 or more also makes the test multiply the colours by alpha before encoding.
    int renamedTo;  // a format byte to give the file, or -1
    int tolerance;
};

}  // namespace

TEST(JxrFormatDrawing, EachFormatDrawsTheWordsOfItsSamples) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    const FormatCase cases[] = {
        {"gray16", 3, 1, 16, 1, 1, "u16", false, "", -1, 0},
        {"rgb48", 10, 3, 16, 1, 2, "u16", false, "", -1, 0},
        {"rgba64", 23, 4, 16, 1, 2, "u16", true, "-a 3", -1, 0},
        {"rgba64-plane", 23, 4, 16, 1, 2, "u16", true, "-a 2", -1, 0},
        {"prgba64", 23, 4, 16, 1, 2, "u16", true, "-a 3", 0x17, 0},
        {"cmyka40", 32, 5, 8, 1, 5, "u8", true, "-a 3", -1, 0},
        {"grayfixed16", 4, 1, 16, 2, 1, "i16", false, "", -1, 0},
        {"rgbfixed48", 11, 3, 16, 2, 2, "i16", false, "", -1, 0},
        {"rgbfixed96", 14, 3, 32, 2, 2, "i32", false, "", -1, 1},
        {"rgbafixed64", 24, 4, 16, 2, 2, "i16", true, "-a 3", -1, 0},
        {"rgbafixed128", 27, 4, 32, 2, 2, "i32", true, "-a 3", -1, 1},
        {"grayhalf16", 5, 1, 16, 3, 1, "f16", false, "", -1, 0},
        {"rgbhalf48", 12, 3, 16, 3, 2, "f16", false, "", -1, 0},
        {"rgbahalf64", 25, 4, 16, 3, 2, "f16", true, "-a 3", -1, 0},
        // (The encoder takes no source of 128bppRGBFloat: it reads a fourth float.)
        {"grayfloat32", 8, 1, 32, 3, 1, "f32", false, "", -1, 0},
        {"rgbafloat128", 28, 4, 32, 3, 2, "f32", true, "-a 3", -1, 0},
        {"prgbafloat128", 28, 4, 32, 3, 2, "f32", true, "-a 3", 0x1A, 1},
        {"rgbafloat128-plane", 28, 4, 32, 3, 2, "f32", true, "-a 2", -1, 0},
        {"prgbafloat128-plane", 28, 4, 32, 3, 2, "f32", true, "-a 2", 0x1A, 1},
    };
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        const std::string kind = format.kind;
        // Only signed and floating kinds can hold values below 0 or above 1, so only they get the
        // wide range.
        const bool real = kind[0] == 'f' || kind[0] == 'i';
        const bool premultiplied = format.renamedTo >= 0;
        std::vector<uint8_t> body;
        std::vector<int32_t> samples;  // as the codec delivers them
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Alpha uses a channel number no colour has, and never the wide range, so it stays
                // between 0 and 1.
                const double alpha = unitAt(x, y, 7, false);
                for (int c = 0; c < format.samplesPerPixel; ++c) {
                    const bool isAlpha = format.alpha && c == format.samplesPerPixel - 1;
                    double u = isAlpha ? alpha : unitAt(x, y, c, real);
                    // Clamping comes first so that no colour exceeds its alpha: 1.1 under alpha
                    // 0.5 becomes 0.5, not 0.55.
                    if (premultiplied && !isAlpha) u = std::clamp(u, 0.0, 1.0) * alpha;
                    int32_t sample;
                    if (kind == "u8") {
                        sample = int32_t(std::lrint(u * 255));
                        body.push_back(uint8_t(sample));
                    } else if (kind == "u16") {
                        sample = int32_t(std::lrint(u * 65535));
                        body.insert(body.end(), {uint8_t(sample), uint8_t(sample >> 8)});
                    } else if (kind == "i16") {
                        // 1.0 is stored as 8192. The lowest value, -0.06, rounds to -492 and is
                        // written low byte first as 0x14, 0xFE, while `samples` keeps the signed
                        // number.
                        sample = int32_t(std::lrint(u * 8192));
                        body.insert(body.end(), {uint8_t(sample), uint8_t(sample >> 8)});
                    } else if (kind == "i32") {
                        sample = int32_t(std::lrint(u * 16777216));
                        for (int b = 0; b < 32; b += 8) body.push_back(uint8_t(uint32_t(sample) >> b));
                    } else if (kind == "f16") {
                        const _Float16 h = _Float16(u);
                        uint16_t bitsOf;
                        std::memcpy(&bitsOf, &h, 2);
                        // The half's bit pattern is kept zero-extended, not its numeric value: 1.0
                        // becomes 0x3C00, and negative halves are still positive integers here.
                        sample = bitsOf;
                        body.insert(body.end(), {uint8_t(bitsOf), uint8_t(bitsOf >> 8)});
                    } else {
                        const float f = float(u);
                        // Here too the sample is the float's bit pattern, so 1.0 becomes
                        // 0x3F800000.
                        std::memcpy(&sample, &f, 4);
                        for (int b = 0; b < 32; b += 8) body.push_back(uint8_t(uint32_t(sample) >> b));
                    }
                    samples.push_back(sample);
                }
            }
        std::vector<uint8_t> file =
            encode(format.name,
                   tiffOf(kWidth, kHeight, format.samplesPerPixel, format.bits, format.sampleFormat,
                          format.photometric, format.alpha ? 2 : 0, body),
                   ".tif", format.code, format.options);
        ASSERT_FALSE(file.empty());
        // Only the label changes: the encoder saw ordinary alpha, but the samples were already
        // multiplied above, which is what the new format byte declares.
        if (format.renamedTo >= 0) renameFormat(file, uint8_t(format.renamedTo));
        const std::vector<uint32_t> words = decodeWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        // Looked up after the renaming, so the expected words follow the format the decoder was
        // told.
        const uint32_t formatIndex = pixelFormatIndexOfGuid(
            &*std::search(file.begin(), file.end(), kPixelFormatGuidPrefix, kPixelFormatGuidPrefix + 15));
        const uint32_t depth = pixelFormatAt(formatIndex)->bitDepth;
        size_t wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const int32_t* pixel = &samples[i * format.samplesPerPixel];
            uint32_t want = expectedJxrWord(formatIndex, depth, pixel);
            if (formatIndex == 19 && std::string(format.options) == "-a 2") {
                // Linear colours under an alpha of their own codestream: sRGB-encoded,
                // then multiplied by it.
                const uint32_t alpha = want >> 24;
                // Keeps only the alpha of the general expectation; the loop rebuilds the three
                // colours, the first at bit 16 and the last at bit 0.
                want = alpha << 24;
                for (int c = 0; c < 3; ++c) {
                    float f;
                    std::memcpy(&f, &pixel[c], 4);
                    // The order of rounding matters for an exact match: to a linear byte first,
                    // then through the curve, then by alpha. For example, 0.25 becomes 64, which
                    // encodes to 137, and under alpha 128 gives 69.
                    const uint8_t linear = uint8_t(f <= 0 ? 0 : f >= 1 ? 255 : std::lrint(f * 255));
                    want |= uint32_t(std::lrint(srgbEncode8(linear) * alpha / 255.0)) << (16 - 8 * c);
                }
            }
            // `wrong` rises only on a mismatch, because && stops before it otherwise. All
            // mismatches are counted, but only the first three are printed.
            if (!wordsWithin(words[i], want, format.tolerance) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << words[i] << " for " << want;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Bilevel pictures: white where the source is white, whichever value the codestream
// gives white.
TEST(JxrFormatDrawing, BlackAndWhiteKeepsWhiteUnderEitherCoding) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    // Both the source bits and the expected words come from this one pattern.
    const auto white = [](int x, int y) { return (x * 3 + y) % 7 < 3; };
    std::vector<uint8_t> rows;
    for (int y = 0; y < kHeight; ++y)
        for (int b = 0; b < (kWidth + 7) / 8; ++b) {
            // The leftmost pixel takes the highest bit. A row of 19 pixels needs 3 bytes, and the
            // 5 low bits of the last one stay zero.
            uint8_t byte = 0;
            for (int x = b * 8; x < std::min(kWidth, b * 8 + 8); ++x)
                byte |= uint8_t(white(x, y)) << (7 - x % 8);
            rows.push_back(byte);
        }
    // Photometric 1: a set bit is white.
    for (const char* coding : {"-b 0", "-b 1"}) {
        SCOPED_TRACE(coding);
        // coding[3] is the digit of the option, so the two runs write separate files, bw0 and bw1.
        const std::vector<uint8_t> file = encode(
            std::string("bw") + coding[3], tiffOf(kWidth, kHeight, 1, 1, 1, 1, 0, rows), ".tif", 1, coding);
        ASSERT_FALSE(file.empty());
        const std::vector<uint32_t> words = decodeWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        size_t wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i)
            wrong += words[size_t(i)] != (white(i % kWidth, i / kWidth) ? 0xFFFFFFFFu : 0xFF000000u);
        EXPECT_EQ(wrong, 0u);
    }
}

// RGBE: three mantissas under one exponent, as floats through the sRGB curve.
TEST(JxrFormatDrawing, RgbeDrawsItsFloats) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    // "-Y 13 +X 19" declares rows from top to bottom and pixels from left to right, the order in
    // which the loops append them.
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(kHeight) + " +X " +
                      std::to_string(kWidth) + "\n";
    std::vector<int32_t> samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Exponents 126 to 129: values from a quarter of one to above two.
            const int32_t pixel[4] = {128 | (x * 9) % 128, 128 | (y * 11) % 128, 128 | (x * 3 + y * 5) % 128,
                                      126 + (x + y) % 4};
            // Each value goes to both the file and the expectation. Mantissas are at least 128, so
            // no pixel can be taken for one of the small-valued run markers of a Radiance file.
            for (int32_t v : pixel) hdr.push_back(char(v)), samples.push_back(v);
        }
    const std::vector<uint8_t> file =
        encode("rgbe", std::vector<uint8_t>(hdr.begin(), hdr.end()), ".hdr", 16, "");
    ASSERT_FALSE(file.empty());
    const std::vector<uint32_t> words = decodeWords(file);
    ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
    const uint32_t rgbe = pixelFormatIndexOfGuid(
        &*std::search(file.begin(), file.end(), kPixelFormatGuidPrefix, kPixelFormatGuidPrefix + 15));
    size_t wrong = 0;
    for (size_t i = 0; i < words.size(); ++i)
        wrong += !wordsWithin(words[i], expectedJxrWord(rgbe, 1, &samples[i * 4]), 1);
    EXPECT_EQ(wrong, 0u);
}

// Checks the helper that the separate-alpha expectations rely on. Only 0 lies on the straight
// part: 1 / 255 is about 0.0039, already on the curve, and encodes to about 12.7, hence 13.
TEST(JxrFormatDrawing, SrgbEncodingOfLinearBytes) {
    // lrint(255 x sRGB(v / 255)): the straight part below 0.0031, the curve above.
    const std::pair<int, int> table[] = {{0, 0}, {1, 13}, {64, 137}, {128, 188}, {200, 229}, {255, 255}};
    for (auto [linear, encoded] : table) EXPECT_EQ(srgbEncode8(uint8_t(linear)), encoded) << linear;
}
