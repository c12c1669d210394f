// JPEG XR pictures of the YCC, direct CMYK and N-component formats drawn as bitmaps.
// The reference encoder writes none of these formats: its RGB files of 4:2:0, 4:2:2
// and 4:4:4 internal colour get the pixel format of the container and the output colour
// format of the image header changed (the codestream's samples stay as coded), and
// our encoder writes the N-component planes. The reference decoder's RGB pictures of
// the unchanged files say what the pixels are.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/ImageCodecs.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrStream.h"
#include "tests/player/JxrTestSupport.h"

using namespace codecs::jpegxr;
using namespace jxrtest;

// Named, so that its helpers stand apart from those of the sources built with it.
namespace jxrcolourmodels {

constexpr int kWidth = 37, kHeight = 21;

uint32_t u16At(const std::vector<uint8_t>& file, size_t at) {
    return at + 2 <= file.size() ? uint32_t(file[at] | file[at + 1] << 8) : 0;
}

uint32_t u32At(const std::vector<uint8_t>& file, size_t at) {
    return u16At(file, at) | u16At(file, at + 2) << 16;
}

// Gives the file the pixel format of `formatByte` and its codestream the output colour
// format and bit depth of `outputFormat`: the first IFD's PIXEL_FORMAT entry (tag
// 0xBC01) points at the 16-byte GUID, whose last byte names the format, and the
// IMAGE_OFFSET entry (0xBCC0) at the codestream, whose header byte 11 holds
// OUTPUT_CLR_FMT above OUTPUT_BITDEPTH.
bool patchFormat(std::vector<uint8_t>& file, uint8_t formatByte, uint8_t outputFormat) {
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I' || file[2] != 0xBC) return false;
    const size_t ifd = u32At(file, 4);
    size_t guid = 0, image = 0;
    for (uint32_t i = 0, count = u16At(file, ifd); i < count; ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (u16At(file, entry) == 0xBC01 && u32At(file, entry + 4) == 16) guid = u32At(file, entry + 8);
        if (u16At(file, entry) == 0xBCC0) image = u32At(file, entry + 8);
    }
    if (guid == 0 || image == 0 || guid + 16 > file.size() || image + 12 > file.size()) return false;
    if (std::memcmp(&file[image], "WMPHOTO", 8) != 0) return false;
    file[guid + 15] = formatByte;
    file[image + 11] = outputFormat;
    return true;
}

std::string corpusPath(const std::string& name) {
    return std::string(JXR_CORPUS_DIR) + "/model-" + name;
}

// The reference encoder's file of a source (empty when it fails).
std::vector<uint8_t> referenceEncoded(const std::string& name, const std::vector<uint8_t>& source,
                                      const char* extension, int code, const std::string& options) {
    const std::string input = corpusPath(name) + extension, output = corpusPath(name) + ".jxr";
    if (!jxrtest::writeFile(input, source)) return {};
    const std::string command = std::string(JXR_ENCODER) + " -i " + input + " -o " + output + " -c " +
                                std::to_string(code) + " " + options + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return readJxrFile(output);
}

// The reference decoder's picture of a file, written as `extension`.
JxrPicture referenceDecoded(const std::vector<uint8_t>& file, const std::string& name, const char* extension,
                            const std::string& options = "") {
    const std::string coded = corpusPath(name) + "-ref.jxr", decoded = corpusPath(name) + "-ref" + extension;
    JxrPicture picture;
    std::remove(decoded.c_str());
    if (!jxrtest::writeFile(coded, file)) return picture;
    const std::string command =
        std::string(JXR_DECODER) + " -i " + coded + " -o " + decoded + " " + options + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !readPicture(decoded, picture)) return {};
    return picture;
}

// Our bitmap words of a file, or none when it does not decode.
std::vector<uint32_t> decodedWords(const std::vector<uint8_t>& file) {
    const codecs::ImageSource source{file.data(), file.size()};
    codecs::ImageHeader header;
    if (codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header) != codecs::DecodeStatus::kDone)
        return {};
    std::vector<uint32_t> words(size_t(header.width) * header.height);
    if (codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                            reinterpret_cast<uint8_t*>(words.data()),
                            header.width * 4) != codecs::DecodeStatus::kDone)
        return {};
    return words;
}

// A smooth lightness with colour differences of up to 40 either way that change from
// pixel to pixel: chroma that 8-bit YCC samples hold (a file coded from RGB carries
// chroma of nine bits, which the 8-bit planes clamp).
uint8_t sourceSample(int x, int y, int c) {
    const int lightness = 60 + (x * 3 + y * 5) % 136;
    return uint8_t(lightness + (x * (7 + 4 * c) + y * (3 + 5 * c) + c * 13) % 81 - 40);
}

std::vector<uint8_t> rgbPnm(int width, int height) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(sourceSample(x, y, c));
    return out;
}

uint8_t sourceAlpha(int x, int y) {
    return uint8_t(std::clamp(x * 11 + y * 7 - 20, 0, 255));
}

// A 32-bit BMP (B, G, R, A, bottom row first) of the same colours with an alpha.
std::vector<uint8_t> bgraBmp(int width, int height) {
    std::vector<uint8_t> body;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            body.insert(body.end(), {sourceSample(x, y, 2), sourceSample(x, y, 1), sourceSample(x, y, 0),
                                     sourceAlpha(x, y)});
    std::vector<uint8_t> out = {'B', 'M'};
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(54 + body.size()), 4), put(0, 4), put(54, 4);
    put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(32, 2), put(0, 4);
    put(uint32_t(body.size()), 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The reference encoder's file of the test picture: 24-bit RGB, or 32-bit BGRA.
std::vector<uint8_t> referenceEncodedSource(const std::string& name, bool alpha, const char* options) {
    return alpha ? referenceEncoded(name, bgraBmp(kWidth, kHeight), ".bmp", 22, options)
                 : referenceEncoded(name, rgbPnm(kWidth, kHeight), ".pnm", 9, options);
}

uint32_t channelOf(uint32_t word, int c) {
    return word >> (16 - 8 * c) & 255;
}

// Lossless 4:4:4 files give their source back exactly through the inverse transform:
// opaque, with the codestream's alpha plane, and with an alpha of its own codestream.
TEST(JxrColourModels, LosslessYcc444GivesTheSourceBack) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    struct Case {
        const char* name;
        bool alpha;
        const char* options;
        uint8_t formatByte;
    } cases[] = {{"ycc444", false, "-d 3 -q 1", 0x48},
                 {"ycc444-alpha", true, "-d 3 -q 1 -a 3", 0x50},
                 {"ycc444-alpha-plane", true, "-d 3 -q 1 -a 2", 0x50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = referenceEncodedSource(c.name, c.alpha, c.options);
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(patchFormat(file, c.formatByte, 0x31));
        const std::vector<uint32_t> words = decodedWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        size_t wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t straight = uint32_t(c.alpha ? sourceAlpha(x, y) : 255) << 24 |
                                          uint32_t(sourceSample(x, y, 0)) << 16 |
                                          uint32_t(sourceSample(x, y, 1)) << 8 | sourceSample(x, y, 2);
                const uint32_t want = codecs::premultipliedArgb(straight);
                const uint32_t got = words[size_t(y) * kWidth + size_t(x)];
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << std::hex << got << " for " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// 4:2:0 and 4:2:2 pictures: every pixel of a 2 x 2 (2 x 1) group takes the group's
// chroma sample, so R - G and B - R stay the same across the group; and where the
// reference decoder's upsampling takes the sample itself (the group's first pixel,
// chroma centred at phase 0), its RGB picture of the unchanged file shows the same
// colour, up to the rounding of the samples' three fraction bits. The 10-bit file is
// the 8-bit one with the output depth changed (the reference's picture of it as
// RGB101010).
TEST(JxrColourModels, SubsampledYccTakesTheChromaThatCoversEachPixel) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    struct Case {
        const char* name;
        bool alpha;
        const char* options;
        uint8_t formatByte, outputFormat;
        int groupHeight;
        bool tenBit;
    } cases[] = {{"ycc420", false, "-d 1 -q 1", 0x44, 0x11, 2, false},
                 {"ycc422", false, "-d 2 -q 1", 0x45, 0x21, 1, false},
                 {"ycc420-lossy", false, "-d 1 -q 8", 0x44, 0x11, 2, false},
                 {"ycc422-10", false, "-d 2 -q 1", 0x46, 0x29, 1, true},
                 // (The reference decoder refuses its own lossless 4:2:0 files with an
                 // alpha plane: their planes differ in scaling.)
                 {"ycc420-alpha", true, "-d 1 -q 2 -Q 2 -a 3", 0x4C, 0x11, 2, false},
                 {"ycc422-alpha-plane", true, "-d 2 -q 1 -a 2", 0x4D, 0x21, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coded = referenceEncodedSource(c.name, c.alpha, c.options);
        ASSERT_FALSE(coded.empty());
        std::vector<uint8_t> reference = coded, file = coded;
        if (c.tenBit) ASSERT_TRUE(patchFormat(reference, 0x14, 0x79));
        JxrPicture expected = referenceDecoded(reference, c.name, c.alpha || c.tenBit ? ".bmp" : ".pnm");
        ASSERT_EQ(expected.width, kWidth);
        // The 10-bit picture's first field is its lowest, which the BMP names blue.
        if (c.tenBit)
            for (size_t i = 0; i + 2 < expected.samples.size(); i += 3)
                std::swap(expected.samples[i], expected.samples[i + 2]);
        ASSERT_TRUE(patchFormat(file, c.formatByte, c.outputFormat));
        const std::vector<uint32_t> words = decodedWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        size_t far = 0, uneven = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t got = words[size_t(y) * kWidth + size_t(x)];
                if (!c.alpha) {
                    // The differences of the group's first pixel.
                    const int gx = x & ~1, gy = y / c.groupHeight * c.groupHeight;
                    const uint32_t first = words[size_t(gy) * kWidth + size_t(gx)];
                    for (int d : {0, 2})
                        uneven += int(channelOf(got, d)) - int(channelOf(got, 1)) !=
                                  int(channelOf(first, d)) - int(channelOf(first, 1));
                }
                if (x % 2 != 0 || y % c.groupHeight != 0) continue;
                const int32_t* pixel =
                    &expected.samples[(size_t(y) * kWidth + size_t(x)) * size_t(expected.channels)];
                uint32_t straight = expected.channels == 4 ? uint32_t(pixel[3]) << 24 : 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch)
                    straight |= uint32_t(c.tenBit ? pixel[ch] >> 2 : pixel[ch]) << (16 - 8 * ch);
                const uint32_t want = codecs::premultipliedArgb(straight);
                if (!wordsWithin(got, want, c.tenBit ? 2 : 1) && far++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << std::hex << got << " for " << want;
            }
        EXPECT_EQ(far, 0u);
        EXPECT_EQ(uneven, 0u);
    }
}

// 16-bit and fixed-point 4:4:4 pictures, lossless: the 16-bit samples are made 8-bit
// before the transform (so a colour may differ by one), the fixed-point ones are
// transformed as floats and sRGB-encoded, as the RGB formats of their samples are.
TEST(JxrColourModels, DeepYcc444ShowsItsSourceColours) {
    if (access(JXR_ENCODER, X_OK) != 0) GTEST_SKIP() << "no reference encoder";
    struct Case {
        const char* name;
        int code;
        bool alpha, fixed;
        uint8_t formatByte, outputFormat;
        uint32_t rgbFormat;  // the RGB format of the same samples
    } cases[] = {{"ycc444-16", 10, false, false, 0x4A, 0x32, 3},
                 {"ycc444-16-alpha", 23, true, false, 0x52, 0x32, 12},
                 {"ycc444-fixed", 11, false, true, 0x4B, 0x33, 4},
                 {"ycc444-fixed-alpha", 24, true, true, 0x53, 0x33, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.alpha ? 4 : 3;
        std::vector<uint8_t> body;
        std::vector<int32_t> samples;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    const int value = ch == 3 ? sourceAlpha(x, y) : sourceSample(x, y, ch);
                    // 16-bit: the 8-bit value with low bits of its own; fixed point: x 2^-13.
                    const int32_t sample =
                        c.fixed ? value * 32 : value * 256 + (x * 37 + y * 11 + ch * 5) % 256;
                    body.insert(body.end(), {uint8_t(sample), uint8_t(sample >> 8)});
                    samples.push_back(sample);
                }
        std::vector<uint8_t> file = referenceEncoded(
            c.name, tiffOf(kWidth, kHeight, channels, 16, c.fixed ? 2 : 1, 2, c.alpha ? 2 : 0, body), ".tif",
            c.code, std::string("-d 3 -q 1") + (c.alpha ? " -a 3" : ""));
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(patchFormat(file, c.formatByte, c.outputFormat));
        const std::vector<uint32_t> words = decodedWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        size_t far = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t want =
                expectedJxrWord(c.rgbFormat, c.fixed ? 3 : 2, &samples[i * size_t(channels)]);
            if (!wordsWithin(words[i], want, 1) && far++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << words[i] << " for " << want;
        }
        EXPECT_EQ(far, 0u);
    }
}

// Samples for our encoder: `channels` to a pixel, the alpha last.
struct SourceSamples {
    uint32_t channels = 0;
    std::vector<int32_t> samples;
};

int sourceMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, int32_t* out) {
    const auto& source = *static_cast<const SourceSamples*>(codec.getUserData());
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t px = column * 16 + x, py = row * 16 + y;
            if (px >= uint32_t(kWidth) || py >= uint32_t(kHeight)) continue;
            for (uint32_t c = 0; c < source.channels; ++c)
                out[(y * 16 + x) * source.channels + c] =
                    source.samples[(size_t(py) * kWidth + px) * source.channels + c];
        }
    return 0;
}

// A lossless file of every band from our encoder: `planes` N-component planes (and an
// alpha plane) of the output colour format and bit depth, under pixel format `format`.
std::vector<uint8_t> ownEncoded(uint32_t format, uint32_t planes, uint32_t colorFormat, uint32_t depth,
                                bool alpha, const SourceSamples& source) {
    auto container = JxrContainer::create();
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(kWidth, kHeight, margins));
    codec->setInternalColorFormat(kNComponent, planes);
    codec->setOutputColorFormat(colorFormat);
    codec->setOutputBitDepth(depth);
    codec->setBandsPresent(0);
    codec->setHardTilingFlag(1);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setLongWordFlag(1);
    codec->setAlphaPlane(alpha ? 1 : 0);
    codec->setLossless();
    codec->setUserData(const_cast<SourceSamples*>(&source));
    codec->setMacroblockSource(sourceMacroblock);
    container->beginWrite();
    container->addImage();
    container->setPixelFormatIndex(format);
    container->setImageSize(kWidth, kHeight);
    container->writeIfd();
    if (codec->encodeImage(*container) != 0 || container->finishImage() != 0) return {};
    const JxrStream& stream = container->stream();
    return std::vector<uint8_t>(stream.writtenBytes(), stream.writtenBytes() + stream.length());
}

// Samples of `planes` planes (and an alpha) for our encoder; direct CMYK inks small
// enough that most colours keep something of each.
SourceSamples planeSamples(uint32_t planes, bool alpha, uint32_t depth, bool inks) {
    SourceSamples source{planes + (alpha ? 1 : 0), {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (uint32_t ch = 0; ch < source.channels; ++ch) {
                const int value =
                    alpha && ch == planes
                        ? sourceAlpha(x, y)
                        : (sourceSample(x, y, int(ch % 3)) + int(ch) * 17) / (inks ? 2 : 1) & 255;
                source.samples.push_back(depth == 2 ? value * 256 + (x * 29 + int(ch)) % 256 : value);
            }
    return source;
}

// Direct CMYK planes lose their inks (each colour 255 less its ink and the black), N
// components show their first three as R, G, B; 16-bit samples are cut to 8 bits.
TEST(JxrColourModels, DirectCmykAndNComponentsFromTheirPlanes) {
    struct Case {
        const char* name;
        uint32_t format, planes, colorFormat, depth;
        bool alpha;
    } cases[] = {{"cmyk-direct", 59, 4, 5, 1, false},         {"cmyk-direct-alpha", 61, 4, 5, 1, true},
                 {"cmyk-direct-16", 60, 4, 5, 2, false},      {"five-channels", 26, 5, 6, 1, false},
                 {"seven-channels-alpha", 33, 6, 6, 1, true}, {"four-channels-16", 37, 4, 6, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceSamples source = planeSamples(c.planes, c.alpha, c.depth, c.colorFormat == 5);
        const std::vector<uint8_t> file =
            ownEncoded(c.format, c.planes, c.colorFormat, c.depth, c.alpha, source);
        ASSERT_FALSE(file.empty());
        const std::vector<uint32_t> words = decodedWords(file);
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight);
        size_t wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const int32_t* pixel = &source.samples[i * source.channels];
            const auto eight = [&](uint32_t ch) { return c.depth == 2 ? pixel[ch] >> 8 : pixel[ch]; };
            uint32_t straight = uint32_t(c.alpha ? eight(c.planes) : 255) << 24;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const int32_t colour =
                    c.colorFormat == 5 ? std::max(255 - eight(ch) - eight(3), 0) : eight(ch);
                straight |= uint32_t(colour) << (16 - 8 * ch);
            }
            const uint32_t want = codecs::premultipliedArgb(straight);
            if (words[i] != want && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << words[i] << " for " << want;
        }
        EXPECT_EQ(wrong, 0u);
        // The reference decoder reads the N-component planes (not the alpha among them)
        // to the samples coded; it decodes no direct CMYK.
        if (c.colorFormat != 6 || access(JXR_DECODER, X_OK) != 0) continue;
        const JxrPicture reference = referenceDecoded(file, c.name, ".tif", c.alpha ? "-a 0" : "");
        ASSERT_EQ(reference.width, kWidth);
        ASSERT_EQ(reference.channels, int(source.channels));
        size_t differences = 0;
        for (size_t i = 0; i < words.size(); ++i)
            for (uint32_t ch = 0; ch < c.planes; ++ch)
                differences +=
                    reference.samples[i * source.channels + ch] != source.samples[i * source.channels + ch];
        EXPECT_EQ(differences, 0u);
    }
}

// A codestream of other planes than its pixel format names is refused, not drawn from
// planes it does not have: direct CMYK over three planes, five channels over four.
TEST(JxrColourModels, PlanesOtherThanTheFormatNamesAreRefused) {
    struct Case {
        const char* name;
        uint32_t format, planes, colorFormat;
    } cases[] = {
        {"cmyk-direct-of-3", 59, 3, 5}, {"five-channels-of-4", 26, 4, 6}, {"three-channels-of-5", 24, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file =
            ownEncoded(c.format, c.planes, c.colorFormat, 1, false, planeSamples(c.planes, false, 1, false));
        ASSERT_FALSE(file.empty());
        const codecs::ImageSource source{file.data(), file.size()};
        codecs::ImageHeader header;
        ASSERT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header),
                  codecs::DecodeStatus::kDone);
        std::vector<uint32_t> words(size_t(kWidth) * kHeight, 0x12345678u);
        EXPECT_NE(codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                                      reinterpret_cast<uint8_t*>(words.data()), kWidth * 4),
                  codecs::DecodeStatus::kDone);
        // Nothing is written.
        EXPECT_EQ(std::count(words.begin(), words.end(), 0x12345678u), long(words.size()));
    }
}

}  // namespace jxrcolourmodels
