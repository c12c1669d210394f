// The JPEG XR encoder against the reference decoder (JxrDecApp, a test-only oracle):
// our files decode there to the pixels we gave, exactly when lossless, and our own
// decoder reads them to the same pixels where it decodes the bands written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "codecs/image/jpegxr/JxrOverlap.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"
#include "codecs/image/jpegxr/JxrStream.h"
#include "codecs/image/jpegxr/JxrTransform.h"
#include "tests/player/JxrTestSupport.h"

using namespace codecs::jpegxr;

namespace {

// Straight RGBA pixels of a test picture.
struct EncoderPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A picture of one seeded colour (and alpha) per 16 x 16 macroblock: the DC band
// alone codes it exactly.
EncoderPicture blockPicture(uint32_t width, uint32_t height, uint32_t seed, bool alpha) {
    EncoderPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::mt19937 random(seed);
    std::vector<uint32_t> colours(size_t((width + 15) / 16) * ((height + 15) / 16));
    for (uint32_t& colour : colours) colour = random();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t colour = colours[(y / 16) * ((width + 15) / 16) + x / 16];
            uint8_t* p = &picture.rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
            p[3] = alpha ? uint8_t(colour >> 24) : 255;
        }
    return picture;
}

std::vector<uint8_t> encodePicture(const EncoderPicture& picture, JxrEncodeSettings settings,
                                   int32_t& result) {
    settings.width = picture.width;
    settings.height = picture.height;
    std::vector<uint32_t> words(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        words[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    settings.pixels = reinterpret_cast<const uint8_t*>(words.data());
    settings.rowBytes = int64_t(picture.width) * 4;
    std::vector<uint8_t> out;
    result = encodeJxrFile(settings, out);
    return out;
}

// Decoded pixels: 8-bit samples, `channels` to a pixel.
struct DecodedPicture {
    uint32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;
};

// The reference decoder's pixels of a file, written as `extension` (pnm for gray and
// RGB, bmp for RGB with A, tif for CMYK).
DecodedPicture referenceDecodedAs(const std::vector<uint8_t>& file, const std::string& name,
                                  const std::string& extension) {
    const std::string base = std::string(JXR_CORPUS_DIR) + "/encoded-" + name;
    const std::string coded = base + ".jxr", decoded = base + "." + extension;
    std::ofstream(coded, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::remove(decoded.c_str());
    const std::string command =
        std::string(JXR_DECODER) + " -i " + coded + " -o " + decoded + " > /dev/null 2>&1";
    jxrtest::JxrPicture read;
    if (std::system(command.c_str()) != 0 || !jxrtest::readPicture(decoded, read)) return {};
    DecodedPicture picture{uint32_t(read.width), uint32_t(read.height), uint32_t(read.channels), {}};
    for (int32_t sample : read.samples) picture.samples.push_back(uint8_t(sample));
    return picture;
}

DecodedPicture referenceDecoded(const std::vector<uint8_t>& file, const std::string& name, bool alpha) {
    return referenceDecodedAs(file, name, alpha ? "bmp" : "pnm");
}

// The peak signal-to-noise ratio of the colour channels against the source.
double encoderPsnr(const EncoderPicture& source, const DecodedPicture& decoded) {
    double squares = 0;
    size_t count = 0;
    for (size_t i = 0; i < size_t(source.width) * source.height; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            const double d = double(source.rgba[i * 4 + c]) - decoded.samples[i * decoded.channels + c];
            squares += d * d;
            ++count;
        }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}

}  // namespace

namespace {

// Our decoder's pixels of a file, as straight R, G, B, A.
DecodedPicture ownDecoded(const std::vector<uint8_t>& file) {
    JxrImage image(file.data(), file.size(), nullptr);
    DecodedPicture picture;
    if (image.readHeader() != 0) return picture;
    std::vector<uint32_t> words(size_t(image.width()) * image.height());
    if (image.decode(reinterpret_cast<uint8_t*>(words.data()), image.width() * 4) != 0) return picture;
    picture.width = uint32_t(image.width());
    picture.height = uint32_t(image.height());
    picture.channels = 4;
    for (uint32_t word : words)
        picture.samples.insert(picture.samples.end(),
                               {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24)});
    return picture;
}

// Our codec's samples of a file of any 8-bit format, in its channel order.
DecodedPicture ownCodecDecoded(const std::vector<uint8_t>& file) {
    const jxrtest::JxrDecoded decoded = jxrtest::decodeFile(file);
    if (decoded.result != 0) return {};
    DecodedPicture picture{decoded.width, decoded.height, decoded.stride, {}};
    for (int32_t sample : decoded.samples) picture.samples.push_back(uint8_t(sample));
    return picture;
}

// The largest difference of the colour channels (and alpha when both have it).
int encoderLargestDifference(const EncoderPicture& source, const DecodedPicture& decoded, bool alpha) {
    int largest = 0;
    for (size_t i = 0; i < size_t(source.width) * source.height; ++i)
        for (uint32_t c = 0; c < (alpha ? 4u : 3u); ++c)
            largest = std::max(largest, std::abs(int(source.rgba[i * 4 + c]) -
                                                 int(decoded.samples[i * decoded.channels + c])));
    return largest;
}

// The differences between two decodes of one file, colour channels only (the gray
// channel of two gray decodes).
int encoderDecodesDiffer(const DecodedPicture& a, const DecodedPicture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int differ = 0;
    const uint32_t channels = std::min({a.channels, b.channels, 3u});
    for (size_t i = 0; i < size_t(a.width) * a.height; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            differ += a.samples[i * a.channels + c] != b.samples[i * b.channels + c];
    return differ;
}

JxrEncodeSettings dcOnlySettings(uint32_t internalFormat, uint32_t quantization) {
    JxrEncodeSettings settings;
    settings.internalFormat = internalFormat;
    settings.quantization = quantization;
    settings.bands = 3;
    return settings;
}

}  // namespace

// Lossless DC coding of pictures whose macroblocks are each one colour gives the
// pixels back exactly, at odd sizes too (the padding repeats the last row and column),
// in both decoders.
TEST(JxrEncoder, LosslessDcBandGivesBlockPicturesBackExactly) {
    struct Case {
        uint32_t width, height;
    } cases[] = {{1, 1}, {16, 16}, {17, 33}, {48, 32}, {70, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const EncoderPicture picture = blockPicture(c.width, c.height, c.width * 31 + c.height, false);
        int32_t result = -1;
        const std::vector<uint8_t> file = encodePicture(picture, dcOnlySettings(3, 0), result);
        ASSERT_EQ(result, 0);
        const DecodedPicture reference = referenceDecoded(file, "lossless-dc", false);
        ASSERT_EQ(reference.width, c.width);
        ASSERT_EQ(reference.height, c.height);
        EXPECT_EQ(encoderLargestDifference(picture, reference, false), 0);
        EXPECT_EQ(encoderDecodesDiffer(reference, ownDecoded(file)), 0);
    }
}

// Coarser quantisation gives smaller files and lower fidelity; both decoders agree at
// every setting, for every colour space.
TEST(JxrEncoder, QuantizationTradesSizeForFidelityInEveryColourSpace) {
    // One colour per macroblock under mild noise: what the quantiser loses dominates.
    EncoderPicture picture = blockPicture(70, 40, 11, false);
    std::mt19937 noise(3);
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        if (i % 4 != 3)
            picture.rgba[i] = uint8_t(std::clamp(int(picture.rgba[i]) + int(noise() % 5) - 2, 0, 255));
    for (uint32_t format : {3u, 2u, 1u}) {
        SCOPED_TRACE("internal format " + std::to_string(format));
        double lastPsnr = 100, losslessPsnr = 0;
        size_t lastSize = SIZE_MAX;
        for (uint32_t q : {0u, 20u, 60u, 100u}) {
            SCOPED_TRACE("quantization " + std::to_string(q));
            int32_t result = -1;
            const std::vector<uint8_t> file = encodePicture(picture, dcOnlySettings(format, q), result);
            ASSERT_EQ(result, 0);
            const DecodedPicture reference = referenceDecoded(file, "quantized-dc", false);
            ASSERT_EQ(reference.width, 70u);
            const double psnr = encoderPsnr(picture, reference);
            EXPECT_LE(psnr, lastPsnr + 0.1);
            EXPECT_LE(file.size(), lastSize);
            EXPECT_GT(psnr, 10.0);
            EXPECT_EQ(encoderDecodesDiffer(reference, ownDecoded(file)), 0);
            if (q == 0) losslessPsnr = psnr;
            lastPsnr = psnr;
            lastSize = file.size();
        }
        EXPECT_LT(lastPsnr, losslessPsnr - 2);
    }
}

// A transparent picture carries its alpha plane, exact when lossless, in 4:4:4 and
// beside 4:2:0 chroma (whose scaled arithmetic the alpha plane shares).
TEST(JxrEncoder, TransparentPicturesKeepTheirAlpha) {
    const EncoderPicture picture = blockPicture(37, 21, 5, true);
    for (uint32_t format : {3u, 1u}) {
        SCOPED_TRACE("internal format " + std::to_string(format));
        JxrEncodeSettings settings = dcOnlySettings(format, 0);
        settings.alpha = true;
        int32_t result = -1;
        const std::vector<uint8_t> file = encodePicture(picture, settings, result);
        ASSERT_EQ(result, 0);
        const DecodedPicture reference = referenceDecoded(file, "alpha-dc", true);
        ASSERT_EQ(reference.width, 37u);
        if (format == 3) {
            EXPECT_EQ(encoderLargestDifference(picture, reference, true), 0);
        }
        const DecodedPicture own = ownDecoded(file);
        ASSERT_EQ(own.width, 37u);
        int wrongAlpha = 0;
        for (size_t i = 0; i < size_t(37) * 21; ++i)
            wrongAlpha += own.samples[i * 4 + 3] != picture.rgba[i * 4 + 3] ||
                          reference.samples[i * 4 + 3] != picture.rgba[i * 4 + 3];
        EXPECT_EQ(wrongAlpha, 0);
    }
}

namespace {

// A gray picture coded by a codec configured here, DC band only; the codestream and
// the result.
struct EncoderRun {
    int32_t result = -1;
    std::vector<uint8_t> file;
    uint32_t codestreamOffset = 0;
    int32_t lengthBefore = 0, lengthAfter = 0;
};

// The container's indices of 8-bit gray, 24-bit RGB and 32-bit CMYK.
constexpr uint32_t kEncoderGrayFormat = 48;
constexpr uint32_t kEncoderRgbFormat = 1;
constexpr uint32_t kEncoderCmykFormat = 20;

// A picture of 8-bit samples, `channels` to a pixel: the codec's user data.
struct SourcePlanes {
    uint32_t channels = 1;
    std::vector<uint8_t> samples;
};

// The samples of the user data's picture, or without one a gray value of its own for
// each macroblock.
int encoderPlanesSource(JxrCodec& codec, uint32_t column, uint32_t row, int32_t* samples) {
    const uint32_t width = codec.getWidth(), height = codec.getHeight();
    const auto* picture = static_cast<const SourcePlanes*>(codec.getUserData());
    const uint32_t channels = picture ? picture->channels : 1;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t px = column * 16 + x, py = row * 16 + y;
            for (uint32_t c = 0; c < channels; ++c) {
                int32_t& sample = samples[(y * 16 + x) * channels + c];
                if (px >= width || py >= height)
                    sample = 0;
                else
                    sample = picture ? picture->samples[(size_t(py) * width + px) * channels + c]
                                     : int32_t((column * 37 + row * 91) & 255);
            }
        }
    return 0;
}

// A lossless DC-band encode of 1 (gray), 3 (RGB as 4:4:4) or 4 (CMYK) channels, the
// codec configured further by `configure`.
template <typename Configure>
EncoderRun encodePlanes(uint32_t width, uint32_t height, uint32_t channels, Configure configure) {
    EncoderRun run;
    auto container = JxrContainer::create();
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(width, height, margins));
    codec->setInternalColorFormat(channels == 1 ? kYOnly : channels == 3 ? kYuv444 : kYuvK, channels);
    codec->setOutputColorFormat(channels == 1 ? 0 : channels == 3 ? 7 : 4);
    codec->setOutputBitDepth(1);
    codec->setBandsPresent(3);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setHardTilingFlag(1);
    codec->setLossless();
    codec->setMacroblockSource(encoderPlanesSource);
    configure(*codec);
    container->beginWrite();
    container->addImage();
    container->setPixelFormatIndex(channels == 1   ? kEncoderGrayFormat
                                   : channels == 3 ? kEncoderRgbFormat
                                                   : kEncoderCmykFormat);
    container->setImageSize(width, height);
    container->writeIfd();
    run.lengthBefore = container->stream().length();
    run.result = codec->encodeImage(*container);
    run.lengthAfter = container->stream().length();
    run.codestreamOffset = uint32_t(run.lengthBefore);
    if (run.result == 0) container->finishImage();
    const JxrStream& stream = container->stream();
    run.file.assign(stream.writtenBytes(), stream.writtenBytes() + stream.length());
    return run;
}

template <typename Configure>
EncoderRun encodeGray(uint32_t width, uint32_t height, Configure configure) {
    return encodePlanes(width, height, 1, configure);
}

// The header fields our decoder reads back from a run's codestream.
JxrCodec::Owned encoderHeaderOf(const EncoderRun& run) {
    JxrCodec::Owned codec(JxrCodec::create());
    codec->decodeImage(run.file.data() + run.codestreamOffset,
                       uint32_t(run.file.size() - run.codestreamOffset), 1);
    return codec;
}

}  // namespace

TEST(JxrEncoder, HeadersCarryTheCompletedGeometry) {
    // 17 x 1 without windowing: the margins stay implicit, the sizes short.
    EncoderRun narrow = encodeGray(17, 1, [](JxrCodec&) {});
    ASSERT_EQ(narrow.result, 0);
    JxrCodec::Owned header = encoderHeaderOf(narrow);
    ASSERT_EQ(header->getError(), 0);
    EXPECT_EQ(header->getWidth(), 17u);
    EXPECT_EQ(header->getHeight(), 1u);
    EXPECT_EQ(header->getPaddedWidth(), 32u);
    EXPECT_EQ(header->getPaddedHeight(), 16u);
    EXPECT_EQ(header->imageFlags2 & 0xA0, 0x80);  // short header, no windowing
    // The codestream starts right after the directory with the signature.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&narrow.file[narrow.codestreamOffset]), 7),
              "WMPHOTO");

    // 65537 pixels across need the long size fields.
    EncoderRun wide = encodeGray(65537, 1, [](JxrCodec&) {});
    ASSERT_EQ(wide.result, 0);
    header = encoderHeaderOf(wide);
    ASSERT_EQ(header->getError(), 0);
    EXPECT_EQ(header->getWidth(), 65537u);
    EXPECT_EQ(header->imageFlags2 & 0x80, 0);

    // A trim value is announced only when every band is coded.
    EncoderRun trimmed = encodeGray(20, 20, [](JxrCodec& codec) { codec.setTrimFlexbits(3); });
    ASSERT_EQ(trimmed.result, 0);
    EXPECT_EQ(encoderHeaderOf(trimmed)->imageFlags2 & 0x10, 0);
}

// Two tile rows: the tiles are found through the index table, and both decoders give
// the same pixels.
TEST(JxrEncoder, TileRowsAreIndexedAndDecode) {
    EncoderRun run = encodeGray(40, 50, [](JxrCodec& codec) { codec.setTileRowCount(2); });
    ASSERT_EQ(run.result, 0);
    JxrCodec::Owned header = encoderHeaderOf(run);
    EXPECT_EQ(header->getTileRowCount(), 2u);
    EXPECT_EQ(header->getTileRowHeight(0), 2u);
    EXPECT_EQ(header->getTileRowHeight(1), 2u);
    const DecodedPicture own = ownDecoded(run.file);
    const DecodedPicture reference = referenceDecoded(run.file, "tile-rows", false);
    ASSERT_EQ(own.width, 40u);
    ASSERT_EQ(reference.width, 40u);
    ASSERT_EQ(reference.channels, 1u);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const int expected = int(((x / 16) * 37 + (y / 16) * 91) & 255);
            const size_t at = size_t(y) * 40 + x;
            if (own.samples[at * 4] != expected || reference.samples[at] != expected) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                return;
            }
        }
}

// A refused encode appends nothing to the container's stream.
TEST(JxrEncoder, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        uint32_t width;
        void (*configure)(JxrCodec&);
    } cases[] = {
        {"4:2:0 input of odd height", 20, [](JxrCodec& codec) { codec.setOutputColorFormat(1); }},
        {"both overlap levels on 4:2:0 one macroblock wide", 16,
         [](JxrCodec& codec) {
             codec.setInternalColorFormat(kYuv420, 3);
             codec.setOutputColorFormat(7);
             codec.setOverlapMode(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderRun run = encodeGray(c.width, 21, c.configure);
        EXPECT_EQ(run.result, -5);
        EXPECT_EQ(run.lengthAfter, run.lengthBefore);
    }
}

TEST(JxrEncoder, ForwardCoreTransformIsUndoneExactly) {
    std::mt19937 random(9);
    for (int round = 0; round < 2000; ++round) {
        int32_t block[16], original[16];
        const int32_t range = round < 1000 ? 512 : 1 << 20;
        for (int i = 0; i < 16; ++i) original[i] = block[i] = int32_t(random() % uint32_t(2 * range)) - range;
        jxrForwardCoreTransform4x4(block);
        jxrInverseCoreTransform4x4InPlace(block);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], original[i]) << "round " << round << " value " << i;
    }
}

// Tiles side by side (and rows of them), in spatial and frequency order: the tiles
// after the first column take their rows from the cache, and the picture decodes in
// both decoders as with one tile.
TEST(JxrEncoder, TileColumnsAreCodedFromCachedRows) {
    struct Case {
        uint32_t columns, rows, width, height, frequency;
    } cases[] = {
        {2, 1, 70, 20, 0}, {3, 2, 70, 40, 0}, {2, 2, 17, 33, 0}, {1, 1, 40, 40, 1}, {3, 2, 70, 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " tiles" +
                     (c.frequency ? " in frequency order" : ""));
        EncoderRun run = encodeGray(c.width, c.height, [&](JxrCodec& codec) {
            codec.setTileColumnCount(c.columns);
            codec.setTileRowCount(c.rows);
            codec.setFrequencyMode(c.frequency);
        });
        ASSERT_EQ(run.result, 0);
        EXPECT_EQ(encoderHeaderOf(run)->getTileColumnCount(), c.columns);
        EXPECT_EQ(encoderHeaderOf(run)->getTileColumnWidth(0), (c.width + 15) / 16 / c.columns);
        const DecodedPicture own = ownDecoded(run.file);
        const DecodedPicture reference = referenceDecoded(run.file, "tile-columns", false);
        ASSERT_EQ(own.width, c.width);
        ASSERT_EQ(reference.width, c.width);
        int wrong = 0;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const int expected = int(((x / 16) * 37 + (y / 16) * 91) & 255);
                const size_t at = size_t(y) * c.width + x;
                wrong += own.samples[at * 4] != expected || reference.samples[at] != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The chroma filters keep a flat colour flat, at the image's edges too: a picture of
// one colour comes back within a step of rounding in 4:2:2 and 4:2:0.
TEST(JxrEncoder, SubsampledChromaKeepsAFlatColour) {
    EncoderPicture picture{37, 21, {}};
    for (size_t i = 0; i < size_t(37) * 21; ++i) picture.rgba.insert(picture.rgba.end(), {200, 40, 90, 255});
    for (uint32_t format : {2u, 1u}) {
        SCOPED_TRACE("internal format " + std::to_string(format));
        int32_t result = -1;
        const std::vector<uint8_t> file = encodePicture(picture, dcOnlySettings(format, 0), result);
        ASSERT_EQ(result, 0);
        const DecodedPicture reference = referenceDecoded(file, "flat-chroma", false);
        ASSERT_EQ(reference.width, 37u);
        EXPECT_LE(encoderLargestDifference(picture, reference, false), 1);
        EXPECT_EQ(encoderDecodesDiffer(reference, ownDecoded(file)), 0);
    }
}

// The encoder's coded-block-pattern prediction is undone by the decoder's: for each
// predictor mode and neighbour, the value coded decodes to the pattern it came from.
TEST(JxrEncoder, CodedPatternsDecodeToTheirMacroblocksPatterns) {
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(48, 32, margins));
    codec->setInternalColorFormat(kYuv420, 3);
    codec->setTileColumnCount(1);
    uint32_t widths[2] = {3, 0};
    codec->setTileColumnWidths(widths);
    ASSERT_EQ(codec->allocateBuffers(true), 0);
    std::mt19937 random(4);
    // The decoder's store: two macroblock columns of two rows per channel, the row
    // above at 0 and this row at 1.
    JxrMacroblock stored[3][4] = {};
    for (uint32_t c = 0; c < 3; ++c) codec->store[c] = stored[c];
    codec->storeRows = 2;
    codec->macroblockColumns = 2;
    struct Layout {
        uint32_t channel, mask;
        uint32_t (JxrCodec::*encode)(uint32_t, uint32_t, uint32_t, uint32_t);
        int decodeLayout;
    } layouts[] = {{0, 0xFFFF, &JxrCodec::encodeCbp444, 0},
                   {1, 0xF, &JxrCodec::encodeCbp420, 2},
                   {2, 0xFF, &JxrCodec::encodeCbp422, 1}};
    for (const Layout& layout : layouts)
        for (int mode = 0; mode < 3; ++mode)
            for (uint32_t x = 0; x < 2; ++x)
                for (uint32_t y = 0; y < 2; ++y)
                    for (int round = 0; round < 50; ++round) {
                        SCOPED_TRACE("channel " + std::to_string(layout.channel) + " mode " +
                                     std::to_string(mode));
                        const uint32_t actual = random() & layout.mask;
                        const uint32_t left = random() & layout.mask, above = random() & layout.mask;
                        // The encoder's rows: fourth (this row) and oldest (above); the
                        // decoder's: rows 1 and 0 of its store.
                        JxrMacroblock* encodeRow = codec->channels[layout.channel].rows[3];
                        JxrMacroblock* encodeAbove = codec->channels[layout.channel].rows[4];
                        JxrMacroblock* decodeRow = &codec->macroblockAt(layout.channel, 0, 1);
                        JxrMacroblock* decodeAbove = &codec->macroblockAt(layout.channel, 0, 0);
                        encodeRow[0].codedPattern = decodeRow[0].codedPattern = left;
                        encodeAbove[x].codedPattern = decodeAbove[x].codedPattern = above;
                        encodeRow[x].codedPattern = actual;
                        const int cls = layout.channel == 0 ? 0 : 1;
                        codec->cbpMode[cls] = mode;
                        const uint32_t coded = ((*codec).*layout.encode)(layout.channel, 0, x, y);
                        codec->cbpMode[cls] = mode;
                        if (x > 0) decodeRow[0].codedPattern = left;
                        ASSERT_EQ(codec->decodeStoredCbp(layout.decodeLayout, coded, layout.channel, x, 1,
                                                         x > 0, y > 0),
                                  actual);
                        ASSERT_EQ(codec->getError(), 0);
                    }
}

// Seeded sizes, colour spaces, quantisers, alpha and overlap modes: the reference
// decoder reads every file at its size, and our decoder gives the same pixels.
TEST(JxrEncoder, BothDecodersAgreeOnSeededSettings) {
    std::mt19937 random(72);
    for (int round = 0; round < 18; ++round) {
        uint32_t width = 1 + random() % 80;
        const uint32_t height = 1 + random() % 80;
        const uint32_t format = 1 + random() % 3, quantization = round % 3 == 0 ? 0 : random() % 101;
        const bool alpha = random() % 2;
        const uint32_t overlap = random() % 3;
        // Two levels of overlap need subsampled chroma at least two macroblocks wide.
        if (overlap == 2 && format < 3) width = std::max(width, 17u);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " format " +
                     std::to_string(format) + " q " + std::to_string(quantization) + (alpha ? " alpha" : "") +
                     " overlap " + std::to_string(overlap));
        EncoderPicture picture = blockPicture(width, height, uint32_t(round), alpha);
        for (size_t i = 0; i < picture.rgba.size(); i += 5) picture.rgba[i] = uint8_t(random());
        JxrEncodeSettings settings = dcOnlySettings(format, quantization);
        settings.alpha = alpha;
        settings.overlap = overlap;
        int32_t result = -1;
        const std::vector<uint8_t> file = encodePicture(picture, settings, result);
        ASSERT_EQ(result, 0);
        const DecodedPicture reference = referenceDecoded(file, "seeded", alpha);
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.height, height);
        const DecodedPicture own = ownDecoded(file);
        if (!alpha) {
            EXPECT_EQ(encoderDecodesDiffer(reference, own), 0);
            continue;
        }
        // With alpha our decoder premultiplies: compare the alpha and the opaque pixels.
        int differ = 0;
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            differ += own.samples[i * 4 + 3] != reference.samples[i * 4 + 3];
            if (reference.samples[i * 4 + 3] == 255)
                for (int c = 0; c < 3; ++c) differ += own.samples[i * 4 + c] != reference.samples[i * 4 + c];
        }
        EXPECT_EQ(differ, 0);
    }
}

namespace {

bool touchesTheLimits(const DecodedPicture& decoded) {
    for (uint8_t sample : decoded.samples)
        if (sample == 0 || sample == 255) return true;
    return false;
}

}  // namespace

// A picture that is itself the decode of an overlap-filtered DC band is coded again
// without loss (in unscaled arithmetic, where the decode has no fraction to round):
// the pre-filters undo the decoders' post-filters exactly, so its transform has
// nothing above the DC band. Gray and RGB, one and two levels, one tile or several,
// hard (filters kept inside each tile) or soft (filters across), spatial and
// frequency order, CMYK too; both decoders give the picture back unchanged.
TEST(JxrEncoder, OverlapFilteredDcDecodesAreCodedAgainExactly) {
    struct Case {
        uint32_t channels, width, height, overlap, hard, columns, rows, frequency;
    } cases[] = {{3, 16, 16, 1, 1, 1, 1, 0}, {3, 16, 16, 2, 1, 1, 1, 0}, {3, 48, 32, 1, 1, 1, 1, 0},
                 {3, 64, 48, 2, 1, 1, 1, 0}, {1, 48, 48, 1, 1, 2, 2, 0}, {1, 48, 48, 2, 1, 2, 2, 0},
                 {1, 64, 48, 1, 0, 2, 2, 0}, {1, 64, 48, 2, 0, 3, 2, 0}, {1, 48, 48, 2, 1, 3, 3, 1},
                 {3, 64, 48, 2, 0, 2, 3, 1}, {4, 48, 32, 1, 1, 1, 1, 0}, {4, 48, 48, 2, 0, 2, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " overlap " + std::to_string(c.overlap) +
                     (c.hard ? " hard" : " soft") + " tiles " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows) + (c.frequency ? " in frequency order" : ""));
        const auto configure = [&c](SourcePlanes* picture) {
            return [&c, picture](JxrCodec& codec) {
                codec.setUserData(picture);
                codec.planeFlags &= ~1;
                codec.setOverlapMode(c.overlap);
                codec.setHardTilingFlag(c.hard);
                codec.setTileColumnCount(c.columns);
                codec.setTileRowCount(c.rows);
                codec.setFrequencyMode(c.frequency);
            };
        };
        // One value per macroblock and channel in the middle of the range, so that the
        // filters' overshoot at block edges stays clear of 0 and 255.
        SourcePlanes source{c.channels, std::vector<uint8_t>(size_t(c.width) * c.height * c.channels)};
        for (size_t i = 0; i < source.samples.size(); ++i) {
            const size_t pixel = i / c.channels;
            source.samples[i] = uint8_t(64 + ((pixel % c.width) / 16 * 53 + (pixel / c.width) / 16 * 29 +
                                              (i % c.channels) * 41 + c.columns * 7) %
                                                 128);
        }
        const EncoderRun first = encodePlanes(c.width, c.height, c.channels, configure(&source));
        ASSERT_EQ(first.result, 0);
        const char* extension = c.channels == 4 ? "tif" : "pnm";
        const DecodedPicture decoded = referenceDecodedAs(first.file, "overlap-first", extension);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.channels, c.channels);
        ASSERT_TRUE(ownCodecDecoded(first.file).samples == decoded.samples);
        ASSERT_FALSE(touchesTheLimits(decoded));
        SourcePlanes again{c.channels, decoded.samples};
        const EncoderRun second = encodePlanes(c.width, c.height, c.channels, configure(&again));
        ASSERT_EQ(second.result, 0);
        const DecodedPicture reference = referenceDecodedAs(second.file, "overlap-second", extension);
        ASSERT_EQ(reference.samples.size(), again.samples.size());
        EXPECT_TRUE(reference.samples == again.samples);
        EXPECT_TRUE(ownCodecDecoded(second.file).samples == again.samples);
    }
}

// Subsampled chroma is not coded again exactly (its filters lose detail), but with the
// pre-filters a flat colour stays flat through both levels, at the borders too.
TEST(JxrEncoder, OverlapFilteredSubsampledChromaKeepsAFlatColour) {
    EncoderPicture picture{37, 22, {}};
    for (size_t i = 0; i < size_t(37) * 22; ++i) picture.rgba.insert(picture.rgba.end(), {200, 40, 90, 255});
    for (uint32_t format : {2u, 1u})
        for (uint32_t overlap : {1u, 2u}) {
            SCOPED_TRACE("internal format " + std::to_string(format) + " overlap " + std::to_string(overlap));
            JxrEncodeSettings settings = dcOnlySettings(format, 0);
            settings.overlap = overlap;
            int32_t result = -1;
            const std::vector<uint8_t> file = encodePicture(picture, settings, result);
            ASSERT_EQ(result, 0);
            const DecodedPicture reference = referenceDecoded(file, "flat-overlap", false);
            ASSERT_EQ(reference.width, 37u);
            EXPECT_LE(encoderLargestDifference(picture, reference, false), 1);
            EXPECT_EQ(encoderDecodesDiffer(reference, ownDecoded(file)), 0);
        }
}

namespace {

// Macroblocks of a test grid for the overlap lattice: the codec's user data.
struct LatticeGrid {
    uint32_t columns = 0, rows = 0;
    std::vector<int32_t> values;
    std::vector<JxrMacroblock> macroblocks;
};

JxrMacroblock& latticeMacroblock(const JxrOverlapRows& rows, uint32_t channel, uint32_t column,
                                 uint32_t row) {
    auto& grid = *static_cast<LatticeGrid*>(rows.codec.getUserData());
    return grid.macroblocks[(size_t(channel) * grid.rows + row) * grid.columns + column];
}

}  // namespace

// The encoder walks the lattice a row ahead of the decoder and filters each row's
// lines inside it and below it, the decoder those inside it and above it; either way
// every filter the decoder runs undoes one the encoder ran, in every grid (gray, the
// subsampled chroma of 4:2:0 and 4:2:2), at both levels, with and without hard tiles.
TEST(JxrEncoder, PostFiltersUndoThePreFiltersOverTheWholeLattice) {
    struct Case {
        uint32_t format, channels, hard;
    } cases[] = {{kYOnly, 1, 0},  {kYuv444, 3, 1}, {kYuv420, 3, 0},
                 {kYuv420, 3, 1}, {kYuv422, 3, 0}, {kYuv422, 3, 1}};
    std::mt19937 random(17);
    for (const Case& c : cases)
        for (JxrOverlapLevel level : {JxrOverlapLevel::kSamples, JxrOverlapLevel::kBlockDc}) {
            SCOPED_TRACE("format " + std::to_string(c.format) + (c.hard ? " hard tiles" : "") +
                         (level == JxrOverlapLevel::kBlockDc ? " block DC values" : " samples"));
            JxrCodec::Margins margins;
            JxrCodec::Owned codec(JxrCodec::createForSize(80, 48, margins));
            codec->setInternalColorFormat(c.format, c.channels);
            LatticeGrid grid;
            grid.columns = 5, grid.rows = 3;
            grid.values.resize(size_t(c.channels) * grid.columns * grid.rows * 256);
            for (int32_t& value : grid.values) value = int32_t(random() % 4096) - 2048;
            const std::vector<int32_t> original = grid.values;
            for (size_t i = 0; i < grid.values.size() / 256; ++i) {
                JxrMacroblock mb;
                mb.coefficients = &grid.values[i * 256];
                grid.macroblocks.push_back(mb);
            }
            // Tiles of 2, 2 and 1 columns and of 1 and 2 rows.
            uint32_t tileOfColumn[5] = {0, 0, 1, 1, 2}, tileOfRow[3] = {0, 1, 1};
            codec->setUserData(&grid);
            codec->macroblockColumns = grid.columns;
            codec->firstRow = 0;
            codec->endRow = int32_t(grid.rows);
            codec->hardTilingFlag = c.hard;
            codec->tileColumnCount = 3;
            codec->tileOfColumn = tileOfColumn;
            codec->tileOfRow = tileOfRow;
            const JxrOverlapRows pre{*codec, true, latticeMacroblock};
            const JxrOverlapRows post{*codec, false, latticeMacroblock};
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                const uint32_t lines = jxrOverlapLinesPerRow(*codec, ch, level);
                for (uint32_t row = 0; row < grid.rows; ++row)
                    jxrFilterOverlapLines(pre, ch, level, row, row == 0 ? 0 : 1, lines + 1);
            }
            EXPECT_NE(grid.values, original);
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                const uint32_t lines = jxrOverlapLinesPerRow(*codec, ch, level);
                for (uint32_t row = 0; row < grid.rows; ++row)
                    jxrFilterOverlapLines(post, ch, level, row, 0, lines);
                jxrFilterOverlapLines(post, ch, level, grid.rows, 0, 1);
            }
            EXPECT_EQ(grid.values, original);
            codec->tileOfColumn = codec->tileOfRow = nullptr;
        }
}

// The pre-filter variants keep to their channels: the full-resolution ones refuse
// subsampled chroma, the chroma ones any other channel.
TEST(JxrEncoder, PreFilterVariantsRefuseChannelsNotTheirs) {
    using Filter = int32_t (JxrCodec::*)(uint32_t, uint32_t);
    struct Case {
        const char* name;
        uint32_t format, channel;
        Filter filter;
    } cases[] = {
        {"first level on 4:2:0 chroma", kYuv420, 1, &JxrCodec::overlapPreFilter1},
        {"second level on 4:2:2 chroma", kYuv422, 2, &JxrCodec::overlapPreFilter2},
        {"4:2:0 chroma variant on luma", kYuv420, 0, &JxrCodec::overlapPreFilter1Chroma420},
        {"4:2:2 chroma variant on 4:2:0", kYuv420, 1, &JxrCodec::overlapPreFilter1Chroma422},
        {"second-level 4:2:0 variant on 4:4:4", kYuv444, 1, &JxrCodec::overlapPreFilter2Chroma420},
        {"second-level 4:2:2 variant past the channels", kYuv422, 16, &JxrCodec::overlapPreFilter2Chroma422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JxrCodec::Margins margins;
        JxrCodec::Owned codec(JxrCodec::createForSize(32, 32, margins));
        codec->setInternalColorFormat(c.format, 3);
        ASSERT_EQ(codec->getError(), 0);
        EXPECT_EQ(((*codec).*c.filter)(c.channel, 0), -5);
        EXPECT_EQ(codec->getError(), -5);
    }
}

// CMYK is coded as YUVK: a picture of one CMYK colour per macroblock comes back
// exactly from the reference decoder (as TIFF) and from ours, in spatial and
// frequency order; quantised, both decoders still agree.
TEST(JxrEncoder, CmykPicturesAreCodedAsYuvk) {
    const uint32_t width = 37, height = 29;
    SourcePlanes source{4, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::mt19937 random(44);
    std::vector<uint32_t> colours(3 * 2);
    for (uint32_t& colour : colours) colour = random();
    for (size_t i = 0; i < source.samples.size(); ++i) {
        const size_t pixel = i / 4;
        source.samples[i] =
            uint8_t(colours[(pixel / width) / 16 * 3 + (pixel % width) / 16] >> (8 * (i % 4)));
    }
    struct Case {
        uint8_t qp;
        uint32_t frequency;
    } cases[] = {{0, 0}, {0, 1}, {40, 0}, {90, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("QP " + std::to_string(c.qp) + (c.frequency ? " in frequency order" : ""));
        const EncoderRun run = encodePlanes(width, height, 4, [&](JxrCodec& codec) {
            codec.setUserData(&source);
            codec.setFrequencyMode(c.frequency);
            if (c.qp) codec.setUniformQp(c.qp);
        });
        ASSERT_EQ(run.result, 0);
        const DecodedPicture reference = referenceDecodedAs(run.file, "cmyk", "tif");
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.channels, 4u);
        EXPECT_TRUE(ownCodecDecoded(run.file).samples == reference.samples);
        int largest = 0;
        for (size_t i = 0; i < source.samples.size(); ++i)
            largest = std::max(largest, std::abs(int(source.samples[i]) - int(reference.samples[i])));
        if (c.qp == 0) {
            EXPECT_EQ(largest, 0);
        }
        if (c.qp != 0) {
            EXPECT_GT(largest, 0);
        }
    }
}

namespace {

// A picture of smooth colours under noise: every band has values to code.
EncoderPicture noisyPicture(uint32_t width, uint32_t height, uint32_t seed, bool alpha) {
    EncoderPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &picture.rgba[(size_t(y) * width + x) * 4];
            for (uint32_t c = 0; c < 4; ++c)
                p[c] = uint8_t(std::clamp(
                    int(x * (3 + c) + y * (5 - c) + c * 60) % 256 + int(random() % 31) - 15, 0, 255));
            if (!alpha) p[3] = 255;
        }
    return picture;
}

}  // namespace

// All bands, with and without flexbits, in every colour space and overlap mode: the
// reference decoder reads our files to the pixels our decoder gives, lossless 4:4:4
// files (also with trimmed flexbits of nothing trimmed away) to the source exactly.
TEST(JxrEncoder, AllBandsDecodeInBothDecoders) {
    struct Case {
        uint32_t width, height, format, quantization, bands, overlap, trim;
        bool alpha;
        bool exact;
    } cases[] = {
        {37, 21, 3, 0, 0, 0, 0, false, true},   {70, 40, 3, 0, 0, 1, 0, false, true},
        {48, 33, 3, 0, 0, 2, 0, false, true},   {300, 20, 3, 0, 0, 1, 0, false, true},
        {37, 21, 3, 0, 0, 1, 0, true, true},    {70, 40, 1, 0, 0, 1, 0, false, false},
        {70, 40, 2, 0, 0, 2, 0, false, false},  {70, 40, 3, 20, 0, 1, 0, false, false},
        {70, 40, 1, 40, 0, 2, 0, false, false}, {70, 40, 2, 8, 0, 0, 3, false, false},
        {70, 40, 3, 4, 0, 1, 15, false, false}, {70, 40, 3, 30, 1, 1, 0, false, false},
        {70, 40, 2, 10, 1, 2, 0, false, false}, {70, 40, 1, 0, 2, 1, 0, false, false},
        {21, 19, 1, 60, 0, 1, 0, true, false},  {1, 1, 3, 0, 0, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                     std::to_string(c.format) + " q " + std::to_string(c.quantization) + " bands " +
                     std::to_string(c.bands) + " overlap " + std::to_string(c.overlap) + " trim " +
                     std::to_string(c.trim) + (c.alpha ? " alpha" : ""));
        const EncoderPicture picture = noisyPicture(c.width, c.height, c.width + c.quantization, c.alpha);
        JxrEncodeSettings settings;
        settings.internalFormat = c.format;
        settings.quantization = c.quantization;
        settings.bands = c.bands;
        settings.overlap = c.overlap;
        settings.trimFlexbits = c.trim;
        settings.alpha = c.alpha;
        int32_t result = -1;
        const std::vector<uint8_t> file = encodePicture(picture, settings, result);
        ASSERT_EQ(result, 0);
        const DecodedPicture reference = referenceDecoded(file, "all-bands", c.alpha);
        ASSERT_EQ(reference.width, c.width);
        ASSERT_EQ(reference.height, c.height);
        const DecodedPicture own = ownDecoded(file);
        ASSERT_EQ(own.width, c.width);
        if (c.exact) {
            EXPECT_EQ(encoderLargestDifference(picture, reference, c.alpha), 0);
        }
        if (c.format == 3 && c.quantization <= 8 && c.bands == 0) {
            EXPECT_GT(encoderPsnr(picture, reference), 30.0);
        }
        int differ = 0;
        for (size_t i = 0; i < size_t(c.width) * c.height; ++i) {
            const uint8_t alpha = c.alpha ? reference.samples[i * 4 + 3] : 255;
            if (c.alpha) differ += own.samples[i * 4 + 3] != alpha;
            // Our decoder premultiplies: the colours of opaque pixels only.
            if (alpha == 255)
                for (uint32_t k = 0; k < 3; ++k)
                    differ += own.samples[i * 4 + k] != reference.samples[i * reference.channels + k];
        }
        EXPECT_EQ(differ, 0);
    }
}

// Tiles of all bands: each tile column keeps its own HP model and pattern predictors
// while the rows run across all of them; gray and RGB tiles come back exactly, soft
// ones filtered across their boundaries and hard ones each as an image of its own
// (those of the same tiling across and down: the reference decoder filters hard tiles
// of other tilings along its tile rows as if they were columns).
TEST(JxrEncoder, AllBandsInTilesAreLossless) {
    struct Case {
        uint32_t columns, rows, width, height, channels, overlap, hard;
    } cases[] = {{2, 1, 70, 20, 1, 0, 1}, {3, 2, 70, 40, 3, 1, 0}, {2, 2, 40, 50, 1, 2, 0},
                 {1, 3, 33, 60, 3, 1, 0}, {2, 2, 64, 64, 3, 1, 1}, {2, 2, 64, 64, 1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + (c.hard ? " hard" : "") +
                     " tiles, " + std::to_string(c.channels) + " channels, overlap " +
                     std::to_string(c.overlap));
        SourcePlanes source{c.channels, {}};
        std::mt19937 random(c.width * c.columns);
        for (size_t i = 0; i < size_t(c.width) * c.height * c.channels; ++i)
            source.samples.push_back(uint8_t((i * 7 / c.channels) % 200 + random() % 40));
        EncoderRun run = encodePlanes(c.width, c.height, c.channels, [&](JxrCodec& codec) {
            codec.setBandsPresent(0);
            codec.setTileColumnCount(c.columns);
            codec.setTileRowCount(c.rows);
            codec.setOverlapMode(c.overlap);
            codec.setHardTilingFlag(c.hard);
            codec.setUserData(&source);
        });
        ASSERT_EQ(run.result, 0);
        EXPECT_EQ(encoderHeaderOf(run)->getTileColumnCount(), c.columns);
        const DecodedPicture reference = referenceDecoded(run.file, "all-band-tiles", false);
        const DecodedPicture own = ownCodecDecoded(run.file);
        ASSERT_EQ(reference.width, c.width);
        ASSERT_EQ(own.width, c.width);
        int wrong = 0;
        for (size_t i = 0; i < size_t(c.width) * c.height; ++i)
            for (uint32_t k = 0; k < c.channels; ++k) {
                const uint8_t expected = source.samples[i * c.channels + k];
                wrong += reference.samples[i * reference.channels + k] != expected ||
                         own.samples[i * own.channels + k] != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The bands above DC in frequency order: each tile's DC, LP, HP and flexbits packets
// (those of the bands kept), gray and colour, subsampled chroma, tiles soft and hard,
// every overlap mode and trimmed flexbits. Both decoders read the file to the same
// samples, and to the source exactly when it is lossless; the same picture coded in
// spatial order decodes to the same samples too.
TEST(JxrEncoder, FrequencyOrderBandsDecodeInBothDecoders) {
    struct Case {
        uint32_t channels, format, width, height, bands, overlap, qp, trim, columns, rows, hard;
        bool exact;
    } cases[] = {
        {1, kYOnly, 37, 21, 0, 1, 0, 0, 1, 1, 1, true},    {3, kYuv444, 70, 40, 0, 2, 0, 0, 1, 1, 1, true},
        {3, kYuv444, 70, 40, 0, 1, 0, 0, 3, 2, 0, true},   {1, kYOnly, 64, 64, 0, 0, 0, 0, 2, 2, 1, true},
        {3, kYuv444, 70, 40, 1, 1, 20, 0, 2, 1, 0, false}, {3, kYuv444, 70, 40, 2, 1, 30, 0, 1, 2, 0, false},
        {3, kYuv420, 70, 40, 0, 1, 10, 0, 2, 2, 0, false}, {3, kYuv422, 70, 40, 0, 2, 8, 3, 1, 1, 1, false},
        {1, kYOnly, 40, 50, 0, 1, 4, 15, 1, 1, 1, false},  {1, kYOnly, 1, 1, 0, 1, 0, 0, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                     std::to_string(c.format) + " bands " + std::to_string(c.bands) + " overlap " +
                     std::to_string(c.overlap) + " qp " + std::to_string(c.qp) + " trim " +
                     std::to_string(c.trim) + " tiles " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows) + (c.hard ? " hard" : ""));
        SourcePlanes source{c.channels, {}};
        std::mt19937 random(c.width * 7 + c.bands);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                for (uint32_t k = 0; k < c.channels; ++k)
                    source.samples.push_back(
                        uint8_t((x * (3 + k) + y * (5 - k) + k * 60) % 200 + random() % 40));
        const auto encode = [&](uint32_t frequency) {
            return encodePlanes(c.width, c.height, c.channels, [&](JxrCodec& codec) {
                if (c.format != kYOnly && c.format != kYuv444) codec.setInternalColorFormat(c.format, 3);
                codec.setBandsPresent(c.bands);
                codec.setOverlapMode(c.overlap);
                codec.setTrimFlexbits(c.trim);
                codec.setTileColumnCount(c.columns);
                codec.setTileRowCount(c.rows);
                codec.setHardTilingFlag(c.hard);
                if (c.qp) codec.setUniformQp(uint8_t(c.qp));
                codec.setFrequencyMode(frequency);
                codec.setUserData(&source);
            });
        };
        const EncoderRun frequency = encode(1), spatial = encode(0);
        ASSERT_EQ(frequency.result, 0);
        ASSERT_EQ(spatial.result, 0);
        const DecodedPicture reference = referenceDecoded(frequency.file, "frequency-order", false);
        const DecodedPicture own = ownCodecDecoded(frequency.file);
        const DecodedPicture ownSpatial = ownCodecDecoded(spatial.file);
        ASSERT_EQ(reference.width, c.width);
        ASSERT_EQ(own.width, c.width);
        ASSERT_EQ(own.height, c.height);
        EXPECT_EQ(encoderDecodesDiffer(own, reference), 0);
        EXPECT_EQ(encoderDecodesDiffer(own, ownSpatial), 0);
        if (c.exact) {
            int wrong = 0;
            for (size_t i = 0; i < size_t(c.width) * c.height; ++i)
                for (uint32_t k = 0; k < c.channels; ++k)
                    wrong += own.samples[i * own.channels + k] != source.samples[i * c.channels + k];
            EXPECT_EQ(wrong, 0);
        }
    }
}
