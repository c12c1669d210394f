// The JPEG XR codec object's parameters, limits and working memory, and the adaptive
// state shared by the decoder and the encoder.

#include <gtest/gtest.h>

#include "codecs/image/jpegxr/JxrCodec.h"

using namespace codecs::jpegxr;

namespace {

// Starts from default margins, which createForSize fills in itself. They are dropped on return, so
// a test that checks margins calls createForSize directly.
JxrCodec::Owned codecForSize(uint32_t width, uint32_t height) {
    JxrCodec::Margins margins;
    return JxrCodec::Owned(JxrCodec::createForSize(width, height, margins));
}

}  // namespace

TEST(JxrCodec, AutomaticMarginsPadToMacroblocks) {
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(1, 1, margins));
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->getPaddedWidth(), 16u);
    EXPECT_EQ(codec->getPaddedHeight(), 16u);
    // The computed margins come back through the argument: 1 pixel and 15 of padding make one
    // macroblock of 16.
    EXPECT_EQ(margins.right, 15);
    EXPECT_EQ(margins.bottom, 15);
    // Margins given by the caller must bring each side to a multiple of 16. Here 10 + 0 + 3 is 13
    // both ways, so no codec is made; below, 2 + 4 and 3 + 3 each bring 10 to 16.
    JxrCodec::Margins uneven{1, 0, 0, 3, 3};
    EXPECT_EQ(JxrCodec::createForSize(10, 10, uneven), nullptr);
    JxrCodec::Margins fitting{1, 2, 3, 4, 3};
    JxrCodec::Owned fitted(JxrCodec::createForSize(10, 10, fitting));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->getPaddedWidth(), 16u);
    EXPECT_EQ(JxrCodec::createForSize(0, 4, margins), nullptr);
}

// Each case makes one bad call on a codec of its own, because the error stays with the object and
// would hide the result of the next case.
TEST(JxrCodec, ParameterLimitsAreStickyErrors) {
    struct Case {
        const char* name;
        void (*apply)(JxrCodec&);
    };
    const Case cases[] = {
        {"frequency", [](JxrCodec& c) { c.setFrequencyMode(2); }},
        {"alpha", [](JxrCodec& c) { c.setAlphaPlane(3); }},
        {"profile", [](JxrCodec& c) { c.setProfile(256); }},
        {"trim", [](JxrCodec& c) { c.setTrimFlexbits(16); }},
        {"overlap", [](JxrCodec& c) { c.setOverlapMode(4); }},
        {"columns", [](JxrCodec& c) { c.setTileColumnCount(0); }},
        {"rows", [](JxrCodec& c) { c.setTileRowCount(4097); }},
        {"widths", [](JxrCodec& c) { c.setTileColumnWidths(nullptr); }},
        {"container format", [](JxrCodec& c) { c.setContainerInfo(79, 1, 1, 0, 255, 255, 0); }},
    };
    for (const Case& c : cases) {
        auto codec = codecForSize(32, 32);
        c.apply(*codec);
        EXPECT_EQ(codec->getError(), -5) << c.name;
        // A valid call afterwards must not clear the error. The width reads 0 instead of 32 for as
        // long as the codec is in error.
        codec->setOverlapMode(1);
        EXPECT_EQ(codec->getWidth(), 0u) << c.name;
    }
}

TEST(JxrCodec, TilingFlagsFollowTheCounts) {
    // 1600 pixels are 100 macroblock columns, the unit of the tile widths below.
    auto codec = codecForSize(1600, 64);
    codec->setTileColumnCount(1);
    EXPECT_EQ(codec->getTilingFlag(), 0u);
    codec->setTileColumnCount(3);
    EXPECT_EQ(codec->getTilingFlag(), 1u);
    EXPECT_TRUE(codec->imageFlags1 & 0x04);
    // Two entries to a tile column: first the three widths, then the three start positions. 100 /
    // 3 gives 33, 33 and the remaining 34 for the last; the starts are the running sums 0, 33 and
    // 66.
    uint32_t widths[6] = {};
    codec->setTileColumnWidths(widths);
    EXPECT_EQ(widths[0], 33u);
    EXPECT_EQ(widths[1], 33u);
    EXPECT_EQ(widths[2], 34u);
    EXPECT_EQ(widths[3], 0u);
    EXPECT_EQ(widths[4], 33u);
    EXPECT_EQ(widths[5], 66u);
    // Columns count from 1 here, so 3 is the last one and 4 lies past the end, which gives 0.
    EXPECT_EQ(codec->getTileColumnWidth(3), 34u);
    EXPECT_EQ(codec->getTileColumnWidth(4), 0u);
}

// An unknown format is only reported on stderr. The high four bits of outputFormat keep the last
// accepted value, 7, while externalColorFormat takes the 9 as given, and the codec does not go
// into error.
TEST(JxrCodec, OutputColorFormatOutOfRangeKeepsTheNibble) {
    auto codec = codecForSize(16, 16);
    codec->setOutputColorFormat(7);
    // Capturing starts after the accepted format, so the text compared is the message for 9 alone,
    // with its space before the newline.
    testing::internal::CaptureStderr();
    codec->setOutputColorFormat(9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported external color format (9)! \n");
    EXPECT_EQ(codec->outputFormat >> 4, 7);
    EXPECT_EQ(codec->externalColorFormat, 9u);
    EXPECT_EQ(codec->getError(), 0);
}

// An exact check accepts only the known profile codes. A check by range also takes codes between
// them and applies the limits of a range, so 60 fails exactly but is judged as main by range; 112
// lies beyond the last range and fails even there.
TEST(JxrCodec, ProfilesAreJudgedExactlyOrByRange) {
    struct Case {
        uint32_t profile;
        bool byRange;
        uint32_t channels, format, depth;
        int32_t result;
    };
    const Case cases[] = {
        {60, false, 3, 7, 1, -5},  // not one of the four codes
        {60, true, 4, 4, 1, 0},    // main: CMYK passes
        {60, true, 3, 1, 1, -5},   // main: YUV 4:2:0 output refused
        {55, false, 3, 7, 1, 0},   // baseline RGB 8-bit
        {55, false, 4, 7, 1, -5},  // baseline needs 1 or 3 channels
        {55, false, 3, 7, 7, -5},  // baseline without float
        {44, false, 1, 0, 2, -5},  // sub-baseline without 16-bit
        {111, false, 9, 6, 7, 0},  // advanced takes anything
        {112, true, 3, 7, 1, -5},
    };
    for (const Case& c : cases) {
        auto codec = codecForSize(16, 16);
        codec->setProfile(c.profile);
        // The internal format is the same in all cases, so the results differ only by profile,
        // channel count, output format and bit depth.
        codec->setInternalColorFormat(6, c.channels);
        codec->setOutputColorFormat(c.format);
        codec->setOutputBitDepth(c.depth);
        EXPECT_EQ(codec->checkProfile(c.byRange), c.result)
            << c.profile << " " << c.channels << " " << c.format;
    }
}

// The size rule compares the padded size less one, so a width of 1024 just passes level 4 as 1023.
// By range, 200 falls back to the row for 128, while an exact check finds no row for 200. Level 2
// has no row to fall back to.
TEST(JxrCodec, LevelsLimitSizeTilesAndBuffer) {
    struct Case {
        uint32_t level;
        bool byRange;
        uint32_t width, height, depth;
        int32_t result;
    };
    const Case cases[] = {
        {4, false, 1024, 16, 1, 0},    {4, false, 1040, 16, 1, -5},  // padded size 1040 - 1 above 1023
        {200, true, 4096, 4096, 1, 0},                               // the 128 row
        {200, false, 16, 16, 1, -5},   {2, true, 16, 16, 1, -5},
        {255, false, 16, 16, 5, -5},    // no buffer rule for bit depth 5
        {4, false, 1024, 1024, 2, -5},  // 1024 x 1024 x 3 x 2 bytes above 0x3FFFFF
    };
    for (const Case& c : cases) {
        auto codec = codecForSize(c.width, c.height);
        codec->setLevel(c.level);
        // The buffer rule multiplies by channel count and sample size, so both are set before the
        // check. The last case comes to 6291456 bytes against a limit of 4194303.
        codec->setInternalColorFormat(3, 3);
        codec->setOutputBitDepth(c.depth);
        EXPECT_EQ(codec->checkLevel(c.byRange), c.result) << c.level << " " << c.width << "x" << c.height;
    }
}

TEST(JxrCodec, BuffersAreRefusedBeyondTheSizeLimit) {
    // The codec is given a pointer to this object and asks it during allocateBuffers, so the limit
    // is declared before the codecs and outlives them.
    struct Limit : codecs::ImageSizeLimit {
        bool isSizeAllowed(int32_t width, int32_t) override { return width <= 64; }
    } limit;
    auto narrow = codecForSize(64, 64);
    narrow->setInternalColorFormat(3, 3);
    narrow->setSizeLimit(&limit);
    EXPECT_EQ(narrow->allocateBuffers(true), 0);
    // Before the first macroblock row the current row is -1.
    EXPECT_EQ(narrow->currentRow, -1);
    EXPECT_NE(narrow->channels[2].rows[3], nullptr);
    EXPECT_EQ(narrow->allocateBuffers(true), -5);  // a second time

    // 80 is already a multiple of 16, so the width itself breaks the limit of 64. A refusal by the
    // limit is -6, distinct from the -5 of a repeated allocation.
    auto wide = codecForSize(80, 16);
    wide->setInternalColorFormat(0, 1);
    wide->setSizeLimit(&limit);
    EXPECT_EQ(wide->allocateBuffers(true), -6);
}

// From 16 up, a scaled step is 16 plus the low four bits of qp, shifted by the rest: 33 with one
// extra bit gives 17 << 2 = 68. Below 16 it is qp itself shifted, 15 << 1 = 30, and a qp of 0
// still gives 1. Unscaled, 47 and 48 both give 16, on either side of a change of rule.
TEST(JxrCodingState, QuantizerSteps) {
    struct Case {
        uint32_t qp;
        bool scaled;
        uint32_t extra;
        int32_t step;
    };
    const Case cases[] = {{0, true, 0, 1},    {15, true, 1, 30},  {16, true, 0, 16}, {47, false, 0, 16},
                          {48, false, 0, 16}, {64, false, 0, 32}, {31, false, 0, 8}, {33, true, 1, 68}};
    for (const Case& c : cases) {
        auto codec = codecForSize(16, 16);
        codec->planeFlags = c.scaled ? 1 : 0;
        EXPECT_EQ(codec->quantizerStep(c.qp, c.extra), c.step) << c.qp;
    }
}

TEST(JxrCodingState, CodeTablesAdaptAtTheirThresholds) {
    auto codec = codecForSize(16, 16);
    JxrVlcState& two = codec->vlcTables[3];
    // The values are discriminant, discriminant2, table, delta1 and delta2. Table 1 is the last of
    // two, so 70 cannot raise it and is only clamped to 64.
    two = {70, 0, 1, 5, 0};
    codec->adaptTwoTableVlc(3);
    EXPECT_EQ(two.table, 1);
    EXPECT_EQ(two.discriminant, 64);
    EXPECT_EQ(two.delta1, 0);
    // From table 0 a discriminant of 9 is enough to move up, and the count starts again at 0.
    two = {9, 0, 0, 0, 0};
    codec->adaptTwoTableVlc(3);
    EXPECT_EQ(two.table, 1);
    EXPECT_EQ(two.discriminant, 0);

    JxrVlcState& multi = codec->vlcTables[2];
    // With more tables, discriminant decides on lowering and discriminant2 on raising. The second
    // argument is the highest table, so at 4 there is nowhere to go and 70 is clamped to 64.
    multi = {0, 70, 4, 3, 3};
    codec->adaptMultiTableVlc(2, 4);
    EXPECT_EQ(multi.table, 4);
    EXPECT_EQ(multi.discriminant2, 64);
    // Moving from table 2 to 3 also moves the delta rows: delta1 is the row towards the table
    // below, 2, and delta2 the one towards the table above, 3.
    multi = {0, 9, 2, 1, 2};
    codec->adaptMultiTableVlc(2, 4);
    EXPECT_EQ(multi.table, 3);
    EXPECT_EQ(multi.delta1, 2);
    EXPECT_EQ(multi.delta2, 3);
    multi = {-9, 30, 1, 0, 1};
    codec->adaptMultiTableVlc(2, 4);  // lowering wins over raising
    EXPECT_EQ(multi.table, 0);
    EXPECT_EQ(multi.delta1, 0);
    EXPECT_EQ(multi.discriminant2, 0);
}

TEST(JxrCodingState, ModelBitsFollowTheCounts) {
    auto codec = codecForSize(16, 16);
    codec->setInternalColorFormat(3, 3);
    JxrModel model;
    JxrModel::reset(model, 1);
    EXPECT_EQ(model.bits[0], 4);
    int32_t steady[2] = {70, 140};               // chroma weight 8, then shifted by 4: 70
    JxrModel::update(*codec, steady, model, 2);  // luma weight 1: no change
    EXPECT_EQ(model.bits[0], 4);
    EXPECT_EQ(model.state[0], 0);
    // A busy luma raises its bits once the state passes 8; an idle chroma lowers.
    int32_t busy[2] = {10, 0};
    JxrModel::update(*codec, busy, model, 1);  // 120 luma, 0 chroma
    EXPECT_EQ(model.state[0], 8);
    EXPECT_EQ(model.bits[0], 4);
    EXPECT_EQ(model.state[1], 0);
    EXPECT_EQ(model.bits[1], 3);
    // The state stands at 8, which is not yet past the threshold. The same counts again take it
    // over: luma goes from 4 to 5 bits and its state returns to 0.
    int32_t again[2] = {10, 0};
    JxrModel::update(*codec, again, model, 1);
    EXPECT_EQ(model.bits[0], 5);
    EXPECT_EQ(model.state[0], 0);
    // Band 3 has no model, and the codec records -1 instead of the -5 of a bad parameter.
    int32_t outside[2] = {0, 0};
    JxrModel::update(*codec, outside, model, 3);
    EXPECT_EQ(codec->getError(), -1);
}

TEST(JxrCodingState, CodedBlockPatternPrediction) {
    auto codec = codecForSize(16, 16);
    codec->setInternalColorFormat(3, 3);
    ASSERT_EQ(codec->allocateBuffers(false), 0);
    codec->resetCbpPredictors();
    // Mode 0 at the first macroblock of a tile: the neighbour bit is 1.
    EXPECT_EQ(codec->decodeStoredCbp(0, 0, 0, 0, 0, false, false), 0xFFFFu);
    // Mode 2 inverts the stored bits without looking at neighbours, so 0xFFFF becomes 0.
    codec->cbpMode[0] = 2;
    EXPECT_EQ(codec->decodeStoredCbp(0, 0xFFFF, 0, 0, 0, false, false), 0u);
    // Channel 2 goes by cbpMode[1], the entry for chroma. Mode 1 leaves the stored bits as they
    // are.
    codec->cbpMode[1] = 1;
    EXPECT_EQ(codec->decodeStoredCbp(2, 0x5, 1, 0, 0, false, false), 0x5u);
}

// Each scan covers the 15 highpass positions of a block, entries 0 to 14. The two directions
// differ in where they begin, at 1 or at 4, and the totals start out falling from 32 to 4.
TEST(JxrCodingState, ScansStartInTheirOrders) {
    auto codec = codecForSize(16, 16);
    codec->resetHighpassScans();
    EXPECT_EQ(codec->verticalScan.order[0], 1);
    EXPECT_EQ(codec->verticalScan.order[14], 14);
    EXPECT_EQ(codec->horizontalScan.order[0], 4);
    EXPECT_EQ(codec->horizontalScan.totals[0], 32u);
    EXPECT_EQ(codec->horizontalScan.totals[14], 4u);
    // Setting the count alone builds no widths; that takes a call of setTileColumnWidths. Without
    // them the tile edges are unknown, so the question is answered with false and an error.
    codec->setTileColumnCount(2);
    EXPECT_FALSE(codec->isAdaptPoint(0, 3));  // no width table yet
    EXPECT_EQ(codec->getError(), -5);
}
