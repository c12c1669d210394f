// The ZQT container: header rules and refusals, the texture memory image's header and
// level layout, and the raw and uncompressed formats, on blocks made by the ZQT writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "tools/zqt/ZqtWriter.h"

namespace stage3d {
namespace {

using zqtwriter::ZqtFaults;
using zqtwriter::ZqtHeader;
using zqtwriter::ZqtWriter;

// Builds small ZQT blocks in memory with the writer and checks what the decoder accepts, how it
// lays out its output and which pixels or blocks it produces. Header and size tests use absent
// levels, so a valid block needs no image data; the raw-block tests fill sections with byte
// patterns that differ per family. CPU results are compared with direct calls to the block
// decoders, so those tests check the choice of section, the offsets and the order of conversion
// rather than the block decoders themselves. A decoder is given a pointer to the bytes, so each
// test keeps its data vector alive beside it.
constexpr int32_t kCurrentSwfVersion = 50;

// Every level of every face with all of its sections absent: `subStreams` length
// fields of 0 per level record.
ZqtWriter absentLevels(const ZqtHeader& header, int subStreams) {
    ZqtWriter writer(header);
    const int faces = header.cube ? 6 : 1;
    // A cube of 4 levels with 3 sections needs 6 x 4 x 3 = 72 zero lengths. The caller must pass
    // the section count that fits both format and version, for example 3 for format 3 without a
    // version and 4 for it at version 3; with too few the decoder runs out of records, and a case
    // would be refused for the wrong reason.
    writer.absent(faces * header.levels * subStreams);
    return writer;
}

// Uses a fresh decoder per call, so no case inherits state from an earlier one. Only the verdict
// comes back; tests that look at the output build their own decoder.
bool decodes(const std::vector<uint8_t>& data, ZqtTarget target = ZqtTarget::Rgba,
             int32_t swfVersion = kCurrentSwfVersion, bool allowAlpha = true) {
    ZqtDecoder decoder(swfVersion, data.data(), data.size(), allowAlpha, 0);
    return decoder.decode(target);
}

std::vector<uint8_t> sequence(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    // The step of 13 is odd, so values repeat only after 256 bytes: the 32 or 64 bytes of a
    // section all differ, and a shifted or swapped block shows up. The sum wraps to a byte, so
    // with `first` 1 the byte at 20 is 261 - 256 = 5. Two sequences with different `first` values
    // differ at every position.
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i * 13);
    return bytes;
}

// The raw 5:6:5 format with every level absent: a valid block of any size.
std::vector<uint8_t> rawPixels(int version, uint8_t log2Width, uint8_t log2Height, uint8_t levels,
                               const ZqtFaults& faults = {}) {
    // Format 9 has a single section per level, hence the 1. Because that section is absent, no
    // pixel length is checked and a refusal comes from the header or the level records. Version -1
    // selects the legacy header, 0 and up the extended one.
    return absentLevels({9, false, log2Width, log2Height, levels, version}, 1).bytes(faults);
}

// Each limit is tested by varying one thing at a time, mostly as neighbouring cases on both sides
// of it, such as SWF 29 and 30 for the extended header or 45 and 46 for version 3.
TEST(ZqtHeader, RefusalsAndTheirLimits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool accepted;
        // These defaults let a case name only the condition it tests. The order matters, since the
        // table fills the members by position: a case that changes `allowAlpha` has to spell out
        // the target and SWF version too.
        ZqtTarget target = ZqtTarget::Rgba;
        int32_t swfVersion = kCurrentSwfVersion;
        bool allowAlpha = true;
    };
    // Level counts stop at the 1-pixel level of the longer side: 256 x 1 allows log2 256 + 1 = 9
    // levels, and 4096 x 4096 allows 13, so 14 fails. The 2048 x 16 trio shows that the demand for
    // a second level belongs to block formats, as raw pixels of that size pass with one. Cutting 3
    // bytes removes exactly the last legacy length field. A 4 x 4 level of 16-bit pixels takes 32
    // bytes, so 31 is refused.
    const Case cases[] = {
        {"six bytes", {'Z', 'Q', 'T', 0, 0, 1}, false},
        {"wrong magic", rawPixels(-1, 2, 2, 1, {.wrongMagic = true}), false},
        {"legacy length exactly the data", rawPixels(-1, 2, 2, 1), true},
        {"legacy length one beyond the data", rawPixels(-1, 2, 2, 1, {.payloadLengthDelta = 1}), false},
        {"extended header below SWF 30", rawPixels(2, 2, 2, 1), false, ZqtTarget::Rgba, 29},
        {"extended header at SWF 30", rawPixels(2, 2, 2, 1), true, ZqtTarget::Rgba, 30},
        {"extended length beyond the data", rawPixels(2, 2, 2, 1, {.payloadLengthDelta = 1}), false},
        {"extended version 0 with 24-bit lengths", rawPixels(0, 2, 2, 1), true},
        {"version 3 below SWF 46", rawPixels(3, 2, 2, 1), false, ZqtTarget::Rgba, 45},
        {"version 3 at SWF 46", rawPixels(3, 2, 2, 1), true, ZqtTarget::Rgba, 46},
        {"format 12 with version 2", absentLevels({12, false, 2, 2, 1, 2}, 9).bytes(), false},
        {"format 12 with version 3", absentLevels({12, false, 2, 2, 1, 3}, 12).bytes(), true},
        {"format 11 with version 0", absentLevels({11, false, 2, 2, 1, 0}, 3).bytes(), true},
        {"format 14 with version 3", absentLevels({14, false, 2, 2, 1, 3}, 1).bytes(), false},
        {"a side of 8192", rawPixels(-1, 13, 2, 1), false},
        {"a side of 4096", rawPixels(-1, 12, 0, 1), true},
        {"no level", rawPixels(-1, 2, 2, 0), false},
        {"14 levels", rawPixels(-1, 12, 12, 14), false},
        {"256 x 1 with 9 levels", rawPixels(-1, 8, 0, 9), true},
        {"256 x 1 with 10 levels", rawPixels(-1, 8, 0, 10), false},
        {"2048 x 16 block texture with one level", absentLevels({3, false, 11, 4, 1, -1}, 3).bytes(), false},
        {"2048 x 16 block texture with two levels", absentLevels({3, false, 11, 4, 2, -1}, 3).bytes(), true},
        {"2048 x 16 pixels with one level", rawPixels(-1, 11, 4, 1), true},
        {"target Etc2 on version 2", absentLevels({3, false, 2, 2, 1, 2}, 3).bytes(), false, ZqtTarget::Etc2},
        {"target Etc2 on version 3", absentLevels({3, false, 2, 2, 1, 3}, 4).bytes(), true, ZqtTarget::Etc2},
        {"format 4 without compressed alpha", absentLevels({4, false, 2, 2, 1, -1}, 10).bytes(), false,
         ZqtTarget::Rgba, kCurrentSwfVersion, false},
        {"format 4 with compressed alpha", absentLevels({4, false, 2, 2, 1, -1}, 10).bytes(), true},
        {"format 10 without compressed alpha", absentLevels({10, false, 2, 2, 1, -1}, 10).bytes(), true,
         ZqtTarget::Rgba, kCurrentSwfVersion, false},
        {"a sub-stream longer than the data", ZqtWriter({9, false, 2, 2, 1, -1}).lengthOnly(32).bytes(),
         false},
        {"a level record missing", absentLevels({9, false, 2, 2, 2, -1}, 1).bytes({.truncateBy = 3}), false},
        {"raw pixels of the wrong length", ZqtWriter({9, false, 2, 2, 1, -1}).subStream(sequence(31)).bytes(),
         false},
        {"raw pixels of the level's length",
         ZqtWriter({9, false, 2, 2, 1, -1}).subStream(sequence(32)).bytes(), true},
    };
    // The checks do not stop the test, so one run reports every failing case by its label.
    for (const Case& c : cases)
        EXPECT_EQ(decodes(c.data, c.target, c.swfVersion, c.allowAlpha), c.accepted) << c.what;
}

TEST(ZqtImage, HeaderWordsByFormatAndTarget) {
    struct Case {
        ZqtHeader header;
        int subStreams;
        ZqtTarget target;
        uint32_t typeAndFlags, bitsPerPixel, red, green, blue, alpha;
    };
    // In this table 0x100 is set just in the two rows with two levels, 0x1000 just in the two
    // cubes and 0x20000 just in the two rows of format 11. Block formats report all-ones colour
    // masks, and their alpha mask is all ones or 0. The last row keeps an alpha mask of 0 although
    // its pixels have 32 bits.
    const Case cases[] = {
        {{7, false, 3, 2, 1, -1}, 1, ZqtTarget::Rgba, 0x10010, 16, 0xF, 0xF, 0xF, 0xF},
        {{9, true, 3, 3, 2, -1}, 1, ZqtTarget::Rgba, 0x11113, 16, 0x1F, 0x3F, 0x1F, 0},
        {{3, false, 3, 3, 1, -1}, 3, ZqtTarget::Dxt, 0x20, 4, ~0u, ~0u, ~0u, 0},
        {{5, false, 3, 3, 1, -1}, 3, ZqtTarget::Dxt, 0x24, 8, ~0u, ~0u, ~0u, ~0u},
        {{3, false, 3, 3, 2, -1}, 3, ZqtTarget::Pvrtc, 0x10319, 4, ~0u, ~0u, ~0u, 0},
        {{5, false, 3, 3, 1, -1}, 3, ZqtTarget::Etc1, 0x10036, 8, ~0u, ~0u, ~0u, ~0u},
        {{3, false, 3, 3, 1, 3}, 4, ZqtTarget::Etc2, 0x10037, 4, ~0u, ~0u, ~0u, 0},
        {{11, false, 3, 3, 1, 3}, 4, ZqtTarget::Etc2, 0x30038, 8, ~0u, ~0u, ~0u, ~0u},
        {{11, true, 3, 3, 1, -1}, 3, ZqtTarget::Rgba, 0x21015, 32, 0xFF, 0xFF, 0xFF, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = absentLevels(c.header, c.subStreams).bytes();
        ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
        // A failed decode ends the test here, because the header words below mean something only
        // after a successful one.
        ASSERT_TRUE(decoder.decode(c.target)) << int(c.header.formatCode);
        const ZqtImageHeader& header = decoder.imageHeader();
        SCOPED_TRACE(int(c.header.formatCode));
        EXPECT_EQ(header.headerSize, 52u);
        EXPECT_EQ(header.width, 1u << c.header.log2Width);
        EXPECT_EQ(header.height, 1u << c.header.log2Height);
        // The base level is not counted: a texture with 2 levels stores 1.
        EXPECT_EQ(header.extraLevels, c.header.levels - 1u);
        EXPECT_EQ(header.typeAndFlags, c.typeAndFlags);
        // The data size leaves out the 52-byte header that starts the output, while `outputSize`
        // includes it.
        EXPECT_EQ(header.dataSize, decoder.outputSize() - 52);
        EXPECT_EQ(header.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(header.redMask, c.red);
        EXPECT_EQ(header.greenMask, c.green);
        EXPECT_EQ(header.blueMask, c.blue);
        EXPECT_EQ(header.alphaMask, c.alpha);
        // Compares the bytes as they lie in memory, so the check does not depend on how a 32-bit
        // word orders them.
        EXPECT_EQ(std::memcmp(&header.magic, "PVR!", 4), 0);
        EXPECT_EQ(header.surfaces, 1u);
    }
}

TEST(ZqtImage, LevelSizesAndPositions) {
    struct Case {
        const char* what;
        ZqtHeader header;
        int subStreams;
        ZqtTarget target;
        uint64_t size;
    };
    // Sizes are the header plus all faces and levels. The DXT1 cube has levels of 8, 4, 2 and 1
    // pixels; the last three still take a whole 8-byte block, so a face is 32 + 8 + 8 + 8 = 56
    // bytes and the output 52 + 336 = 388. The ETC2 case is 4 blocks x 8 bytes plus 4 quarter
    // bytes, 33 in all. The 16-bit case asks for Dxt and still gets 8 x 4 x 2 = 64 and 4 x 2 x 2 =
    // 16 bytes, since the target does not change uncompressed pixels.
    const Case cases[] = {
        {"8 x 8 cube, 4 levels, DXT1", {3, true, 3, 3, 4, -1}, 3, ZqtTarget::Dxt, 52 + 6 * (32 + 8 + 8 + 8)},
        {"4 x 4 level as PVRTC takes 2 x 2 blocks", {2, false, 2, 2, 1, -1}, 8, ZqtTarget::Pvrtc, 52 + 32},
        {"YCoCg PVRTC counts the rows twice", {11, false, 2, 2, 1, -1}, 3, ZqtTarget::Pvrtc, 52 + 64},
        {"ETC1 pair", {5, false, 3, 3, 1, -1}, 3, ZqtTarget::Etc1, 52 + 64},
        {"version-3 ETC2 keeps a quarter byte per block",
         {12, false, 3, 3, 1, 3},
         12,
         ZqtTarget::Etc2,
         52 + 33},
        {"CPU pixels", {3, false, 3, 2, 2, -1}, 3, ZqtTarget::Rgba, 52 + 128 + 32},
        {"16-bit pixels", {9, false, 3, 2, 2, -1}, 1, ZqtTarget::Dxt, 52 + 64 + 16},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = absentLevels(c.header, c.subStreams).bytes();
        ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
        ASSERT_TRUE(decoder.decode(c.target)) << c.what;
        EXPECT_EQ(decoder.outputSize(), c.size) << c.what;
        // The last level of the last face lies deepest in the buffer, so its start is the one to
        // hold against the total size. Levels and faces count from 0, and an index equal to the
        // count gives null.
        const uint8_t* last = decoder.levelData(c.header.levels - 1, c.header.cube ? 5 : 0);
        ASSERT_NE(last, nullptr) << c.what;
        EXPECT_LT(uint64_t(last - decoder.output()), c.size) << c.what;
        EXPECT_EQ(decoder.levelData(c.header.levels, 0), nullptr) << c.what;
    }
    // The 8 x 8 cube: face 1's level 0 follows face 0's four levels.
    const std::vector<uint8_t> cube = absentLevels({3, true, 3, 3, 4, -1}, 3).bytes();
    ZqtDecoder decoder(kCurrentSwfVersion, cube.data(), cube.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::Dxt));
    EXPECT_EQ(decoder.levelData(0, 1) - decoder.output(), 52 + 56);
    // Within face 1, level 2 comes after level 0 (32 bytes) and level 1 (8 bytes), hence the 40.
    EXPECT_EQ(decoder.levelData(2, 1) - decoder.output(), 52 + 56 + 40);
    EXPECT_EQ(decoder.levelData(0, 6), nullptr);
}

// A raw block-format level: DXT, PVRTC and ETC1 sections (and ETC2 from version 3),
// each one sub-stream of raw blocks, or absent.
struct RawSections {
    std::vector<uint8_t> dxt, pvrtc, etc1, etc2;
};

// The size is fixed at 8 x 8 with one level, so a section is 2 x 2 blocks: 32 bytes at 8 bytes a
// block, 64 where the format needs 16 bytes a block or a pair of images. An empty vector stands
// for an absent section.
std::vector<uint8_t> rawBlockTexture(uint8_t formatCode, int version, const RawSections& level) {
    ZqtWriter writer({formatCode, false, 3, 3, 1, version});
    writer.subStream(level.dxt).subStream(level.pvrtc).subStream(level.etc1);
    // Older versions have no ETC2 record. Writing one anyway would leave a length field the
    // decoder does not expect, so `level.etc2` is ignored below version 3.
    if (version >= 3) writer.subStream(level.etc2);
    return writer.bytes();
}

// One decoder serves all eight decodes, so this also shows that a decode does not depend on the
// target used before it.
TEST(ZqtRawBlocks, GpuTargetsCopyTheirFamilyAndCpuTargetsDecodeIt) {
    // 8 x 8: 2 x 2 blocks of each family.
    const RawSections level{sequence(32, 1), sequence(32, 2), sequence(32, 3), sequence(32, 4)};
    const std::vector<uint8_t> data = rawBlockTexture(3, 3, level);
    ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
    struct Family {
        ZqtTarget target;
        const std::vector<uint8_t>& blocks;
    };
    // The four sections start from different seeds, so copying from the wrong family cannot pass
    // by chance.
    for (const Family& family : {Family{ZqtTarget::Dxt, level.dxt}, Family{ZqtTarget::Pvrtc, level.pvrtc},
                                 Family{ZqtTarget::Etc1, level.etc1}, Family{ZqtTarget::Etc2, level.etc2}}) {
        ASSERT_TRUE(decoder.decode(family.target)) << int(family.target);
        EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 32), family.blocks);
        EXPECT_FALSE(decoder.levelEmpty(0));
    }
    struct Conversion {
        ZqtTarget target;
        void (*decode)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
        const std::vector<uint8_t>& blocks;
    };
    // The two lambdas fix the last argument to false, the colour image, so that these decoders fit
    // the four-argument pointer in `Conversion`. They must capture nothing, or they would no
    // longer convert to a plain function pointer.
    auto pvrtc = [](const uint8_t* b, uint8_t* p, uint32_t w, uint32_t h) {
        decodePvrtc4ToArgb(b, p, w, h, false);
    };
    auto etc1 = [](const uint8_t* b, uint8_t* p, uint32_t w, uint32_t h) {
        decodeEtc1ToArgb(b, p, w, h, false);
    };
    // Rgba and DxtToRgba expect the same pixels here: all families have data, and Rgba takes DXT
    // first.
    for (const Conversion& c : {Conversion{ZqtTarget::Rgba, decodeDxt1ToArgb, level.dxt},
                                Conversion{ZqtTarget::DxtToRgba, decodeDxt1ToArgb, level.dxt},
                                Conversion{ZqtTarget::PvrtcToRgba, pvrtc, level.pvrtc},
                                Conversion{ZqtTarget::Etc1ToRgba, etc1, level.etc1}}) {
        ASSERT_TRUE(decoder.decode(c.target)) << int(c.target);
        std::vector<uint8_t> expected(8 * 8 * 4);
        c.decode(c.blocks.data(), expected.data(), 8, 8);
        EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 256), expected)
            << int(c.target);
    }
}

TEST(ZqtRawBlocks, AnEmptyFamilyLeavesZerosAndRgbaTakesTheFirstFamilyWithData) {
    const RawSections level{{}, {}, sequence(32, 3), {}};
    const std::vector<uint8_t> data = rawBlockTexture(3, 2, level);
    ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
    // An absent section is no failure: the decode succeeds, the level is flagged empty and its 32
    // bytes read as zeros.
    ASSERT_TRUE(decoder.decode(ZqtTarget::Dxt));
    EXPECT_TRUE(decoder.levelEmpty(0));
    const uint8_t* blocks = decoder.levelData(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(blocks, blocks + 32), std::vector<uint8_t>(32, 0));

    ASSERT_TRUE(decoder.decode(ZqtTarget::Rgba));
    // The flag belongs to the latest decode; the same level was empty for Dxt just before.
    EXPECT_FALSE(decoder.levelEmpty(0));
    std::vector<uint8_t> expected(8 * 8 * 4);
    decodeEtc1ToArgb(level.etc1.data(), expected.data(), 8, 8, false);
    EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 256), expected);
}

TEST(ZqtRawBlocks, AlphaFormatsPairTheirEtc1ImagesAndConvertYCoCg) {
    // Format 11: DXT5 blocks, and an ETC1 pair (colour rows, then alpha rows).
    const RawSections level{sequence(64, 5), {}, sequence(64, 6), {}};
    const std::vector<uint8_t> data = rawBlockTexture(11, 2, level);
    ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::Etc1ToRgba));
    std::vector<uint8_t> expected(8 * 8 * 4);
    decodeEtc1ToArgb(level.etc1.data(), expected.data(), 8, 8, false);
    // The alpha image starts after the colour image's 2 x 2 blocks x 8 bytes = 32 bytes and is
    // decoded into the same pixels.
    decodeEtc1ToArgb(level.etc1.data() + 32, expected.data(), 8, 8, true);
    // Conversion runs in place and comes last, since it needs both the colour and the alpha image
    // in the buffer.
    convertYCoCgToArgb(expected.data(), expected.data(), 8, 8);
    EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 256), expected);

    ASSERT_TRUE(decoder.decode(ZqtTarget::Rgba));
    // DXT5 blocks carry their own alpha, so one pass over 4 x 16 = 64 bytes replaces the pair of
    // passes. Rgba picks this section because DXT has data.
    decodeDxt5ToArgb(level.dxt.data(), expected.data(), 8, 8);
    convertYCoCgToArgb(expected.data(), expected.data(), 8, 8);
    EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 256), expected);
}

TEST(ZqtRawBlocks, YCoCgPvrtcPairsOfSmallLevelsStayInsideTheirBuffer) {
    // A 2 x 2 level of format 11: its PVRTC section is 2 x 2 blocks, and the pair's
    // second image is read from 8 bytes in.
    ZqtWriter writer({11, false, 1, 1, 1, -1});
    writer.absent().subStream(sequence(32, 9)).absent();
    const std::vector<uint8_t> data = writer.bytes();
    ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::PvrtcToRgba));
    // Each image is decoded from 2 x 2 blocks, 32 bytes, even for 2 x 2 pixels. The second starts
    // 8 bytes in and so reaches byte 40, 8 past the section; the zeros stand there, and the
    // decoder's result has to match them.
    std::vector<uint8_t> blocks(40, 0), expected(2 * 2 * 4);
    // The section is followed by the absent ETC1 record, a 3-byte length field, so it ends 3 bytes
    // before the end of the data.
    std::copy(data.end() - 32 - 3, data.end() - 3, blocks.begin());
    decodePvrtc4ToArgb(blocks.data(), expected.data(), 2, 2, false);
    decodePvrtc4ToArgb(blocks.data() + 8, expected.data(), 2, 2, true);
    convertYCoCgToArgb(expected.data(), expected.data(), 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 16), expected);
}

TEST(ZqtRawBlocks, SectionsOfTheWrongLengthAreRefused) {
    // One ETC1 image where the alpha format needs the pair.
    EXPECT_FALSE(decodes(rawBlockTexture(5, 2, {{}, {}, sequence(32), {}}), ZqtTarget::Etc1));
    EXPECT_TRUE(decodes(rawBlockTexture(5, 2, {{}, {}, sequence(64), {}}), ZqtTarget::Etc1));
    // Four DXT1 blocks take 32 bytes; a single byte more is refused, so the length must match
    // exactly.
    EXPECT_FALSE(decodes(rawBlockTexture(3, 2, {sequence(33), {}, {}, {}}), ZqtTarget::Dxt));
    // A section that is stepped over is not checked.
    EXPECT_TRUE(decodes(rawBlockTexture(3, 2, {sequence(33), {}, {}, {}}), ZqtTarget::Etc1));
}

TEST(ZqtDecoder, DecodesAgainWithAnotherTargetAndKeepsTheData) {
    const RawSections level{sequence(32, 1), sequence(32, 2), sequence(32, 3), {}};
    const std::vector<uint8_t> data = rawBlockTexture(3, 2, level);
    const std::vector<uint8_t> copy = data;
    ZqtDecoder decoder(kCurrentSwfVersion, data.data(), data.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::Etc1));
    // Version 2 has no ETC2 section, so this target is refused. It stands between two good decodes
    // to show that a failed one leaves the decoder usable.
    ASSERT_FALSE(decoder.decode(ZqtTarget::Etc2));
    ASSERT_TRUE(decoder.decode(ZqtTarget::Pvrtc));
    EXPECT_EQ(std::vector<uint8_t>(decoder.levelData(0, 0), decoder.levelData(0, 0) + 32), level.pvrtc);
    decoder.releaseOutput();
    // Releasing the output makes level pointers null; pointers taken earlier must not be used
    // after it.
    EXPECT_EQ(decoder.levelData(0, 0), nullptr);
    // The decoder reads the caller's bytes through a pointer, so a decode that worked in place
    // would show up as a difference from the copy.
    EXPECT_EQ(data, copy);
}

}  // namespace
}  // namespace stage3d
