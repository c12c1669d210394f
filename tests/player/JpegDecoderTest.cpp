// The JPEG decoder against libjpeg's own command-line tools: files made by cjpeg at
// test time decode to the pixels djpeg gives, at full size and reduced; cut files report
// that they are incomplete; and the deblocking filter's pieces hold their formulas and
// smooth the edges of the blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/ImageCodecs.h"
#include "codecs/image/jpeg/JpegDecoder.h"
#include "tests/player/JpegTestSupport.h"
#include "tools/swf/ImageData.h"

namespace {

using namespace jpegtest;

// A picture with edges, gradients and noise, as a binary PPM (or PGM).
Bytes testPicture(int width, int height, bool gray) {
    std::string header = std::string(gray ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                         std::to_string(height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 27);
            const int r = (x * 255 / width + noise) & 255;
            const int g = ((x / 9 + y / 7) % 2 ? 220 : 30) + noise / 2;
            const int b = (y * 255 / height) ^ (x & 16 ? 0x40 : 0);
            if (gray) {
                out.push_back(uint8_t((r + g + b) / 3));
            } else {
                out.push_back(uint8_t(r));
                out.push_back(uint8_t(g));
                out.push_back(uint8_t(b));
            }
        }
    }
    return out;
}

// A JPEG made by cjpeg with `options` from the test picture.
Bytes makeJpeg(int width, int height, bool gray, const std::string& options) {
    const std::string in = scratchPath("in.pnm"), out = scratchPath("out.jpg");
    writeFile(in, testPicture(width, height, gray));
    const std::string command = "cjpeg " + options + " -outfile " + out + " " + in;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return jpegtest::readFile(out);
}

Picture decodeWords(const Bytes& jpeg, int32_t reduction, uint32_t deblocking = 0) {
    codecs::ImageSource source;
    source.data = jpeg.data();
    source.length = jpeg.size();
    source.reduction = reduction;
    source.deblocking = deblocking;
    codecs::ImageHeader header;
    Picture picture;
    EXPECT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header), codecs::DecodeStatus::kDone);
    picture.width = header.width;
    picture.height = header.height;
    picture.words.assign(size_t(header.width) * size_t(header.height), 0);
    EXPECT_EQ(codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                                  reinterpret_cast<uint8_t*>(picture.words.data()), header.width * 4),
              codecs::DecodeStatus::kDone);
    return picture;
}

struct OracleCase {
    const char* name;
    bool gray;
    const char* encodeOptions;
    int reduction;
};

const OracleCase kOracleCases[] = {
    {"baseline", false, "-quality 75", 1},
    {"baseline444", false, "-quality 90 -sample 1x1", 1},
    {"progressive", false, "-quality 80 -progressive", 1},
    {"grayscale", true, "-quality 70", 1},
    {"progressiveGray", true, "-progressive", 1},
    {"restartMarkers", false, "-restart 2", 1},
    {"half", false, "-quality 75", 2},
    {"quarter", false, "-progressive", 4},
    {"eighth", false, "-quality 60", 8},
    {"grayEighth", true, "-quality 60", 8},
};

TEST(JpegDecoding, WithoutDeblockingEqualsLibjpegsOwnRgb) {
    for (const OracleCase& c : kOracleCases) {
        SCOPED_TRACE(c.name);
        // Odd sizes, so the last blocks and the chroma rows are partial.
        const Bytes jpeg = makeJpeg(77, 45, c.gray, c.encodeOptions);
        ASSERT_FALSE(jpeg.empty());
        const std::string scale = c.reduction > 1 ? "-scale 1/" + std::to_string(c.reduction) : "";
        const Picture expected = djpegWords(jpeg, scale);
        const Picture decoded = decodeWords(jpeg, c.reduction);
        ASSERT_EQ(decoded.width, expected.width);
        ASSERT_EQ(decoded.height, expected.height);
        EXPECT_TRUE(decoded.words == expected.words);
    }
}

TEST(JpegDecoding, CutDataReportsIncomplete) {
    const Bytes jpeg = makeJpeg(64, 48, false, "-quality 75");
    // The frame header ends after the quantisation and Huffman tables; a cut before the
    // scan's header leaves the header unread.
    size_t scanHeader = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scanHeader = i;
    ASSERT_GT(scanHeader, 0u);
    struct Cut {
        size_t length;
        bool headerReads;
    };
    const Cut cuts[] = {{0, false},
                        {1, false},
                        {20, false},
                        {scanHeader, false},
                        {scanHeader + 40, true},
                        {jpeg.size() - 2, true}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.length);
        codecs::ImageStream stream;
        stream.data = jpeg.data();
        stream.length = cut.length;
        codecs::JpegDecoder decoder;
        bool incomplete = false;
        const bool begun = decoder.begin(stream, incomplete);
        if (!cut.headerReads) {
            EXPECT_FALSE(begun && decoder.readHeader(1, incomplete));
            EXPECT_TRUE(incomplete);
            EXPECT_EQ(decoder.error(), codecs::JpegDecoder::kIncomplete);
            continue;
        }
        ASSERT_TRUE(begun);
        ASSERT_TRUE(decoder.readHeader(1, incomplete));
        std::vector<uint32_t> words(64 * 48);
        // The rows that came are drawn; the decode says the data ended early.
        EXPECT_TRUE(decoder.decode(reinterpret_cast<uint8_t*>(words.data()), 64 * 4, incomplete, 0, 1))
            << decoder.error();
        EXPECT_TRUE(incomplete);
        EXPECT_EQ(words[0] >> 24, 0xFFu);
    }
    codecs::ImageSource source;
    source.data = jpeg.data();
    source.length = 20;
    codecs::ImageHeader header;
    EXPECT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header),
              codecs::DecodeStatus::kIncomplete);
}

// A movie's shared tables are all there is: tables without their end marker still
// serve the image, while an image header cut short is incomplete.
TEST(JpegDecoding, SharedTablesWithoutTheirEndMarkerServeTheImage) {
    std::vector<swfwriter::Rgba> pixels;
    for (int i = 0; i < 40 * 24; ++i) pixels.push_back({uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255});
    Bytes tables, image;
    swfwriter::encodeAbbreviatedJpeg(40, 24, pixels, tables, image);
    ASSERT_EQ(tables[tables.size() - 1], 0xD9);
    auto decode = [&](const Bytes& t, size_t imageLength, std::vector<uint32_t>& words) {
        codecs::ImageSource source;
        source.data = image.data();
        source.length = imageLength;
        source.tables = t.data();
        source.tablesLength = t.size();
        codecs::ImageHeader header;
        const codecs::DecodeStatus status = codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header);
        if (status != codecs::DecodeStatus::kDone) return status;
        words.assign(size_t(header.width) * size_t(header.height), 0);
        return codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                                   reinterpret_cast<uint8_t*>(words.data()), header.width * 4);
    };
    std::vector<uint32_t> whole, unterminated, cut;
    ASSERT_EQ(decode(tables, image.size(), whole), codecs::DecodeStatus::kDone);
    const Bytes noEnd(tables.begin(), tables.end() - 2);
    EXPECT_EQ(decode(noEnd, image.size(), unterminated), codecs::DecodeStatus::kDone);
    EXPECT_EQ(unterminated, whole);
    EXPECT_EQ(decode(tables, 10, cut), codecs::DecodeStatus::kIncomplete);
}

TEST(JpegDecoding, SizeLimitRefusesTheDeblockingPlanes) {
    struct Refuse final : codecs::ImageSizeLimit {
        bool isSizeAllowed(int32_t, int32_t) override { return false; }
    } refuse;
    const Bytes jpeg = makeJpeg(40, 24, false, "-quality 75");
    codecs::ImageStream stream;
    stream.data = jpeg.data();
    stream.length = jpeg.size();
    codecs::JpegDecoder decoder;
    decoder.setSizeLimit(&refuse);
    bool incomplete = false;
    ASSERT_TRUE(decoder.begin(stream, incomplete));
    ASSERT_TRUE(decoder.readHeader(1, incomplete));
    std::vector<uint32_t> words(40 * 24);
    EXPECT_FALSE(decoder.decode(reinterpret_cast<uint8_t*>(words.data()), 40 * 4, incomplete, 256, 1));
    EXPECT_EQ(decoder.error(), codecs::JpegDecoder::kNoMemory);
}

TEST(JpegDeblocking, YCbCrFormulasAreExact) {
    struct Case {
        int y, cb, cr;
        uint32_t argb;
    };
    const Case cases[] = {
        {128, 128, 128, 0xFF808080u},                                // neutral grey
        {0, 255, 255, 0xFFB200E1u},                                  // green clamps at 0
        {255, 0, 0, 0xFF4BFF1Cu},                                    // the shifts round toward minus infinity
        {100, 100, 200, 0xFFC83B32u}, {255, 255, 255, 0xFFFF79FFu},  // red and blue clamp at 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codecs::jpegYCbCrToArgb(c.y, c.cb, c.cr), c.argb) << c.y << " " << c.cb << " " << c.cr;
    }
    struct Cmyk {
        uint32_t c, k;
        uint8_t out;
    };
    for (const Cmyk& c : {Cmyk{255, 255, 255}, Cmyk{0, 255, 0}, Cmyk{128, 128, 64}, Cmyk{255, 1, 1}})
        EXPECT_EQ(codecs::jpegCmykChannel(c.c, c.k), c.out) << c.c << " " << c.k;
}

TEST(JpegDeblocking, DeltaTableRampsUpAndBackDown) {
    struct Case {
        int strength, step, delta;
    };
    const Case cases[] = {
        {40, 5, 5},       {40, -9, -9},    {40, 10, 10},    {40, 15, 5},     {40, -15, -5},
        {40, 19, 1},      {40, 20, 0},     {40, 300, 0},    {3, 1, 0},       {3, -2, 0},
        {1000, 126, 126}, {1000, 200, 54}, {1000, -255, 0}, {1000, -256, 0}, {1000, 256, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codecs::jpegDeblockDelta(c.strength, c.step), c.delta) << c.strength << " " << c.step;
}

TEST(JpegDeblocking, FlatAreasAverageAndEdgesMoveTowardEachOther) {
    // Two blocks side by side, 16 x 8 with the plane's borders, one line filtered.
    constexpr int kStride = 16;
    std::vector<uint8_t> plane(kStride * 16), scratch(plane.size());
    // Left block 100, right block 104: one unequal pair across the edge, so the
    // smoothing branch runs.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kStride; ++x) plane[size_t(y * kStride + x)] = x < 8 ? 100 : 104;
    std::vector<uint8_t> smooth = plane;
    codecs::jpegDeblock(kStride, 2, 2, smooth.data(), scratch.data(), 64);
    // Each sample is the rounded mean of the 7 around it, its own counted twice.
    const uint8_t expectedRow[8] = {100, 101, 101, 102, 103, 103, 104, 104};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(smooth[size_t(4 + x)], expectedRow[x]) << x;
    // A textured edge: only p0 and q0 move, by the table's delta.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kStride; ++x)
            plane[size_t(y * kStride + x)] = uint8_t(x < 8 ? 90 + (x & 1) * 6 : 120 + (x & 1) * 6);
    std::vector<uint8_t> textured = plane;
    codecs::jpegDeblock(kStride, 2, 2, textured.data(), scratch.data(), 64);
    // p1 = 90, p0 = 96, q0 = 120, q1 = 126: step (3 * 24 + (90 - 126) + 4) >> 3 = 5.
    EXPECT_EQ(textured[7], 96 + 5);
    EXPECT_EQ(textured[8], 120 - 5);
    EXPECT_EQ(textured[6], 90);
    EXPECT_EQ(textured[9], 126);
}

// The mean absolute step between neighbouring pixels across block edges (columns and
// rows at multiples of 8), over the luma of the words.
double edgeSteps(const Picture& picture) {
    auto luma = [&](int x, int y) {
        const uint32_t w = picture.words[size_t(y) * picture.width + x];
        return int((w >> 16 & 255) * 3 + (w >> 8 & 255) * 6 + (w & 255)) / 10;
    };
    double sum = 0;
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 8; x < picture.width; x += 8, ++count) sum += std::abs(luma(x, y) - luma(x - 1, y));
    for (int y = 8; y < picture.height; y += 8)
        for (int x = 0; x < picture.width; ++x, ++count) sum += std::abs(luma(x, y) - luma(x, y - 1));
    return sum / count;
}

// The private segment with `value`, placed after the start-of-image marker.
Bytes withDeblockingSegment(const Bytes& jpeg, uint16_t value) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const uint8_t segment[] = {0xFF,          0xEE, 0, 11, 'G', 'H', 'D', 'B', 'F', 0, 0, uint8_t(value >> 8),
                               uint8_t(value)};
    out.insert(out.end(), std::begin(segment), std::end(segment));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(JpegDeblocking, FilteringLowersTheBlockEdgeSteps) {
    for (bool gray : {false, true}) {
        SCOPED_TRACE(gray);
        const Bytes jpeg = makeJpeg(96, 64, gray, "-quality 15");
        const Picture plain = decodeWords(jpeg, 1);
        const Picture filtered = decodeWords(jpeg, 1, 256);
        EXPECT_LT(edgeSteps(filtered), edgeSteps(plain) * 0.9);
        // The file's own segment turns the filter on at its strength; a zero segment
        // with no caller strength leaves the library's colours.
        EXPECT_TRUE(decodeWords(withDeblockingSegment(jpeg, 256), 1).words == filtered.words);
        EXPECT_TRUE(decodeWords(withDeblockingSegment(jpeg, 0), 1).words == plain.words);
        // The caller's strength scales the segment's: 512 x 128 / 256 = 256.
        EXPECT_TRUE(decodeWords(withDeblockingSegment(jpeg, 512), 1, 128).words == filtered.words);
    }
}

TEST(JpegDeblocking, OnePixelImageFiltersInsideItsBorders) {
    const Bytes jpeg = makeJpeg(1, 1, false, "-quality 50");
    const Picture plain = decodeWords(jpeg, 1);
    const Picture filtered = decodeWords(jpeg, 1, 4096);
    ASSERT_EQ(filtered.words.size(), 1u);
    // Replicated borders make every neighbour of the pixel equal: the smoothing keeps it,
    // and the filter's own conversion is within a step of the library's.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(filtered.words[0] >> shift & 255), int(plain.words[0] >> shift & 255), 2);
}

}  // namespace
