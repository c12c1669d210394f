// The Spark encoder's quantiser choice: quality mode's table and cap, the first key
// quantiser, a P picture's target behind a negative balance, the per-macroblock steps
// toward the row target and their cancellation, the drop decision and the key quantiser
// corrected by the bits a key picture spent.

#include <gtest/gtest.h>

#include <vector>

#include "media/video/codec/CodecBitstream.h"
#include "media/video/codec/SparkRateControl.h"

namespace coreplayer {
namespace {

// A writer over a buffer whose position the test moves by writing zero bits.
struct BitSink {
    // Members are built before this body runs, so the buffer already has its full size when the
    // writer is attached. The writer is given a raw pointer into it, so the vector must not be
    // resized or reallocated afterwards.
    BitSink() { writer.attach(bytes.data(), uint32_t(bytes.size()), 0, 0); }
    // Whole 32-bit words go first, then the remainder: 8000 bits are 250 words and nothing more.
    // Zero bits write nothing.
    void spend(uint32_t bits) {
        for (; bits >= 32; bits -= 32) writer.writeBits(0, 32);
        if (bits) writer.writeBits(0, bits);
    }
    // 65536 bytes hold 524288 bits, far above the 20000 that the largest test here spends.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    CodecBitstream writer;
};

TEST(SparkRateControl, QualityModeMapsQualityToOneQuantiser) {
    struct Case {
        int32_t quality;
        int32_t maximum;
        int32_t quant;
    };
    // Expected values lie on a line from 31 at quality 0 to 1 at quality 100: 80 gives 31 - 24 =
    // 7. The cap applies after that, so quality 0 with maximum 10 gives 10, and qualities outside
    // 0..100 act as the nearest end.
    for (const Case& c : {Case{100, 31, 1}, Case{0, 31, 31}, Case{50, 31, 16}, Case{0, 10, 10},
                          Case{80, 31, 7}, Case{150, 31, 1}, Case{-20, 31, 31}}) {
        SparkRateControl rate;
        BitSink sink;
        rate.setMaxQuant(c.maximum);
        // A budget of 0 selects quality mode, where the third argument decides the quantiser.
        rate.setBudget(0, 99, c.quality, 1);
        rate.startPicture(sink.writer, false);
        EXPECT_EQ(rate.quant(), c.quant) << c.quality << " max " << c.maximum;
        int32_t mode = 0;
        rate.startMacroblock(mode);
        EXPECT_EQ(mode, 0) << "no changes without a budget";
        EXPECT_FALSE(rate.shouldSkip());
    }
}

TEST(SparkRateControl, TheFirstKeyPictureUsesQuantiserFive) {
    SparkRateControl rate;
    BitSink sink;
    // Quality 0 would mean quantiser 31 without a budget, so getting 5 shows that the budget takes
    // precedence.
    rate.setBudget(8000, 99, 0, 1);
    rate.startPicture(sink.writer, false);
    EXPECT_EQ(rate.quant(), 5);
    EXPECT_EQ(rate.target(), 8000u);
}

TEST(SparkRateControl, APictureFarBehindTargetsHalfABudget) {
    SparkRateControl rate;
    BitSink sink;
    rate.setBudget(8000, 99, 0, 1);
    rate.startPicture(sink.writer, false);
    // Balance plus budget would be -24000 + 8000 = -16000, so the target stops at its floor of
    // half a budget, 4000.
    rate.setBalance(-3 * 8000);
    rate.startPicture(sink.writer, true);
    EXPECT_EQ(rate.target(), 4000u);
    rate.setBalance(-1000);
    rate.startPicture(sink.writer, true);
    EXPECT_EQ(rate.target(), 7000u) << "balance plus budget";
}

TEST(SparkRateControl, TheQuantiserMovesByAtMostTwoPerMacroblock) {
    SparkRateControl rate;
    BitSink sink;
    // With four macroblocks to a picture, the two coded before the row ends have a share of 4000
    // bits.
    rate.setBudget(8000, 4, 0, 1);
    rate.startPicture(sink.writer, false);
    rate.startPicture(sink.writer, true);  // P quantiser 5
    ASSERT_EQ(rate.quant(), 5);
    // A row that spent far more than its share raises the row target.
    for (int i = 0; i < 2; ++i) {
        int32_t mode = 0;
        rate.startMacroblock(mode);
        rate.endMacroblock();
    }
    sink.spend(16000);
    rate.endRow();
    ASSERT_EQ(rate.rowTarget(), 14) << "5 x (1 + 1.2 x (16000 - 4000) / 8000)";
    std::vector<int32_t> changes;
    // The quantiser climbs 5, 7, 9, 11, 13 toward the row target of 14. Modes 0 and 3 can carry a
    // step, and mode 3 becomes 4 to signal it; the fifth macroblock, in mode 2, leaves the
    // quantiser at 13.
    for (int i = 0; i < 5; ++i) {
        int32_t mode = i == 4 ? 2 : 3;
        rate.startMacroblock(mode);
        changes.push_back(rate.quantChange());
        EXPECT_EQ(mode, i == 4 ? 2 : 4) << i;
        rate.endMacroblock();
    }
    EXPECT_EQ(changes, (std::vector<int32_t>{2, 2, 2, 2, 0})) << "mode 2 carries no change";
    EXPECT_EQ(rate.quant(), 13);
    int32_t mode = 0;
    rate.startMacroblock(mode);
    EXPECT_EQ(rate.quantChange(), 1) << "the last step takes what is left";
    EXPECT_EQ(rate.quant(), 14);
}

TEST(SparkRateControl, ASkippedMacroblockKeepsTheQuantiserItHadBefore) {
    SparkRateControl rate;
    BitSink sink;
    rate.setBudget(8000, 4, 0, 1);
    rate.startPicture(sink.writer, false);
    rate.startPicture(sink.writer, true);
    int32_t mode = 0;
    rate.startMacroblock(mode);
    rate.endMacroblock();
    // One macroblock of four has a share of 2000 bits, so this overspend lifts the row target well
    // above 5 and the next macroblock must step.
    sink.spend(20000);
    rate.endRow();
    const int32_t before = rate.quant();
    mode = 0;
    rate.startMacroblock(mode);
    // Without a real step here, the check after the cancellation would pass trivially.
    ASSERT_NE(rate.quant(), before);
    rate.cancelQuantChange();
    EXPECT_EQ(rate.quant(), before);
}

TEST(SparkRateControl, AFarNegativeBalanceDropsThePictureAndRepaysABudget) {
    SparkRateControl rate;
    rate.setBudget(8000, 99, 0, 1);
    // The limit is minus half the budget and is strict: -4001 drops the picture and the balance
    // becomes -4001 + 8000 = 3999, while -4000 exactly is still coded.
    rate.setBalance(-4001);
    EXPECT_TRUE(rate.shouldSkip());
    EXPECT_EQ(rate.balance(), 3999);
    rate.setBalance(-4000);
    EXPECT_FALSE(rate.shouldSkip());
}

TEST(SparkRateControl, KeyPicturesInARowCorrectTheKeyQuantiserByTheirBitError) {
    SparkRateControl rate;
    BitSink sink;
    const int32_t macroblocks = 4;
    // The sink is shared and its position keeps growing, so the bits of a picture count from where
    // startPicture found the writer: the second picture spent 4000, not 12000.
    auto codeKeyPicture = [&](uint32_t bits) {
        rate.setBudget(8000, macroblocks, 0, 1);
        rate.startPicture(sink.writer, false);
        for (int i = 0; i < macroblocks; ++i) {
            int32_t mode = 3;
            rate.startMacroblock(mode);
            rate.endMacroblock();
        }
        // The bits come after the last macroblock and no row is ended, so the quantiser stays at 5
        // throughout and only endPicture sees the error.
        sink.spend(bits);
        rate.endPicture();
    };
    codeKeyPicture(8000);
    EXPECT_EQ(rate.keyQuant(), 5) << "the first key picture only clears the first-picture flag";
    // The error is (8000 - 4000) / 8000 = 0.5, weighted by 1.2 to 0.6. The balance gains 0 from
    // the first picture and 4000 from this one.
    codeKeyPicture(4000);
    EXPECT_EQ(rate.keyQuant(), 2) << "5 x (1 - 0.6), below the average";
    EXPECT_EQ(rate.pQuant(), 5);
    EXPECT_EQ(rate.balance(), 4000);
}

TEST(SparkRateControl, AfterAPPictureTheKeyQuantiserIsHalfItsAverage) {
    SparkRateControl rate;
    BitSink sink;
    rate.setBudget(8000, 2, 0, 1);
    // No bits are spent and no row ends, so every macroblock keeps quantiser 5 and the P picture's
    // average is exactly 5.
    for (bool isP : {false, true}) {
        rate.startPicture(sink.writer, isP);
        for (int i = 0; i < 2; ++i) {
            int32_t mode = 0;
            rate.startMacroblock(mode);
            rate.endMacroblock();
        }
        rate.endPicture();
    }
    EXPECT_EQ(rate.pQuant(), 5);
    EXPECT_EQ(rate.keyQuant(), 3) << "trunc(5 x 0.5 + 0.5)";
}

TEST(SparkRateControl, ALowerMaximumLowersTheQuantiser) {
    SparkRateControl rate;
    BitSink sink;
    rate.setBudget(0, 99, 0, 1);
    rate.startPicture(sink.writer, true);
    ASSERT_EQ(rate.quant(), 31);
    // The new cap takes effect at once, in the middle of a picture, without another startPicture.
    rate.setMaxQuant(12);
    EXPECT_EQ(rate.quant(), 12);
}

}  // namespace
}  // namespace coreplayer
