/*
 * Checks the bit reader and writer, the code trees and the quantisation tables that the Spark
 * codec is built on. Codes travel both ways: a word table writes a value into a bitstream, and a
 * second bitstream reads it back through the matching tree. Errors stay latched in a stream until
 * they are taken, so the tests take them between steps. Trees and quantisation tables are shared
 * and counted across the process, so each test must give back what it acquired or it disturbs the
 * tests that run after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/video/codec/CodeTree.h"
#include "media/video/codec/CodecBitstream.h"
#include "media/video/codec/H263Tables.h"
#include "media/video/codec/QuantTables.h"

using namespace coreplayer;

namespace {

// Bits given as a string of '0' and '1', packed most significant first.
std::vector<uint8_t> packBits(const char* bits, uint32_t* count = nullptr) {
    std::vector<uint8_t> bytes;
    uint32_t n = 0;
    for (const char* c = bits; *c; ++c) {
        // Characters other than the two digits are skipped, so codes can be grouped with spaces.
        if (*c != '0' && *c != '1') continue;
        if (n % 8 == 0) bytes.push_back(0);
        // Bit 10, for example, lands in the second byte under the mask 0x80 >> 2 = 0x20.
        if (*c == '1') bytes.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    // The count leaves out the zeros that fill the last byte, so a reader can be told where the
    // code really ends.
    if (count) *count = n;
    return bytes;
}

// Pairs one acquisition with one release. The destructor gives up the shared count first; the
// member pointer still keeps the trees alive until it is destroyed itself.
struct Trees {
    std::shared_ptr<const SparkCodeTrees> trees = acquireDecoderCodeTrees();
    ~Trees() { releaseDecoderCodeTrees(); }
};

}  // namespace

TEST(CodecBitstream, ShortReadsFailWithoutMoving) {
    const uint8_t data[2] = {0xA5, 0x5A};
    CodecBitstream reader;
    reader.attach(data, 2);
    // Seventeen bits are asked of sixteen: the read gives 0, moves nothing and latches the error,
    // so the next read still starts at the first bit.
    EXPECT_EQ(reader.readBits(17), 0u);
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_EQ(reader.takeError(), CodecBitstream::kDataExhausted);
    EXPECT_EQ(reader.readBits(4), 0xAu);
    // After the first four bits, 0xA, the remaining twelve of A5 5A are 0x55A, which ends the data
    // exactly.
    EXPECT_EQ(reader.readBits(12), 0x55Au);
    EXPECT_EQ(reader.readBits(1), 0u);
    EXPECT_EQ(reader.takeError(), CodecBitstream::kDataExhausted);
}

TEST(CodecBitstream, CodesDecodeThroughTheirTrees) {
    Trees shared;
    const SparkCodeTrees& t = *shared.trees;
    struct Case {
        const CodeTree* tree;
        const char* bits;
        int32_t value;
        uint32_t error;
        uint32_t consumed;
    };
    const Case cases[] = {
        {&t.mvd, "0000 0000 0010 1", -32, 0, 13},  // two tree levels
        {&t.mvd, "1", 0, 0, 1},
        {&t.mvd, "0000 0000 0011 0", 31, 0, 13},
        {&t.tcoef, "0000 011", H263::kTcoefEscape, 0, 7},
        {&t.tcoef, "10", 0, 0, 2},
        {&t.cbpy, "0000 0000", 0, CodecBitstream::kInvalidCode, 0},
        {&t.cbpy, "11", 15, 0, 2},
        {&t.interMcbpc, "0000 0000 1", 20, 0, 9},  // stuffing
        {&t.interMcbpc, "0001 1", 12, 0, 5},       // intra, CBPC 0
        {&t.intraMcbpc, "0000 0000 1", 8, 0, 9},
        {&t.tcoef, "0000 0101", 0, CodecBitstream::kDataExhausted, 0},  // a 12-bit code cut short
        {&t.tcoef, "0000 0", 0, CodecBitstream::kInvalidCode, 0},       // zeros past the end make no code
    };
    for (const Case& c : cases) {
        uint32_t count = 0;
        std::vector<uint8_t> bytes = packBits(c.bits, &count);
        CodecBitstream reader;
        // The bit count bounds the reader: the code `11` is stored as the byte 0xC0 but only two
        // bits may be read, which is what tells exhausted data from an invalid code.
        reader.attach(bytes.data(), uint32_t(bytes.size()), count, 0);
        const int32_t value = reader.readCode(*c.tree);
        const uint32_t error = reader.takeError();
        EXPECT_EQ(error, c.error) << c.bits;
        // A failed read promises no value, only its error and an unmoved position.
        if (!error) {
            EXPECT_EQ(value, c.value) << c.bits;
        }
        EXPECT_EQ(reader.position(), c.consumed) << c.bits;
    }
}

TEST(CodecBitstream, EveryCodeOfEveryTableDecodesToItsValue) {
    Trees shared;
    const SparkCodeTrees& t = *shared.trees;
    const std::pair<const CodeTable*, const CodeTree*> tables[] = {{&H263::kIntraMcbpc, &t.intraMcbpc},
                                                                   {&H263::kInterMcbpc, &t.interMcbpc},
                                                                   {&H263::kCbpy, &t.cbpy},
                                                                   {&H263::kMvd, &t.mvd},
                                                                   {&H263::kTcoef, &t.tcoef}};
    for (auto [table, tree] : tables) {
        CodeWordTable words;
        ASSERT_EQ(words.build(*table), 0);
        // Values run from `base`, which can be negative, as the vector table's -32 shows, up to
        // `base + count - 1`.
        for (int32_t value = table->base; value < table->base + table->count; ++value) {
            std::vector<uint8_t> buffer(8);
            CodecBitstream stream;
            stream.attach(buffer.data(), 8, 0, 0);
            words.write(stream, value);
            ASSERT_EQ(stream.takeError(), 0u);
            const uint32_t length = stream.totalBits();
            CodecBitstream reader;
            reader.attach(buffer.data(), 8, length, 0);
            EXPECT_EQ(reader.readCode(*tree), value);
            // The length must match as well as the value: a tree that stopped early or read on
            // would throw off every code after it.
            EXPECT_EQ(reader.position(), length);
        }
        std::vector<uint8_t> buffer(8);
        CodecBitstream stream;
        stream.attach(buffer.data(), 8, 0, 0);
        // The first value past the end has no code, and the writer must report it.
        words.write(stream, table->base + table->count);
        EXPECT_EQ(stream.takeError(), CodecBitstream::kSymbolOutsideTable);
    }
}

TEST(CodecBitstream, WriterKeepsItsRoomAndAligns) {
    // The buffer starts as ones, so writing 0101 must also clear bits and not merely set them.
    std::vector<uint8_t> buffer(4, 0xFF);
    CodecBitstream writer;
    writer.attach(buffer.data(), 4, 0, 0);  // 32 bits less the 24 kept free
    EXPECT_EQ(writer.room(), 8);
    writer.writeBits(0x5, 4);
    // Four of the eight free bits are used, so five more do not fit. The write is refused as a
    // whole and the count stays at 4.
    writer.writeBits(0x1F, 5);
    EXPECT_EQ(writer.takeError(), CodecBitstream::kWriterFull);
    EXPECT_EQ(writer.takeError(), 0u);
    EXPECT_EQ(writer.totalBits(), 4u);
    EXPECT_EQ(buffer[0] >> 4, 0x5);

    std::vector<uint8_t> wide(8);
    CodecBitstream aligned;
    aligned.attach(wide.data(), 8, 0, 0);
    aligned.writeBits(0x3FFFFF, 22);
    EXPECT_EQ(aligned.alignToByte(), 2u);
    EXPECT_EQ(aligned.totalBits(), 24u);
    // Of the 22 ones, six fall in the third byte; the two zeros of the alignment complete it as
    // 11111100.
    EXPECT_EQ(wide[2], 0xFC);
}

TEST(QuantTables, LevelsAndReconstructions) {
    struct Quantised {
        int32_t f, q, level;
    };
    // The expected levels agree with (|f| - q / 2) / (2q) rounded down: at 8, 20 gives 16 / 16 = 1
    // and 19 gives 15 / 16 = 0.
    for (auto [f, q, level] :
         {Quantised{20, 8, 1}, {19, 8, 0}, {-20, 8, -1}, {2047, 1, 1023}, {-2048, 1, -1024}})
        EXPECT_EQ(quantiseLevel(f, q), level) << f << " at " << q;
    struct Reconstructed {
        int32_t l, q, value;
    };
    // The values agree with q(2|l| + 1), less 1 for an even q, with the sign put back: 1 at 8
    // gives 24 - 1 = 23. Large results are clamped to -2048 and 2047.
    for (auto [l, q, value] :
         {Reconstructed{1, 8, 23}, {-2, 5, -25}, {1023, 31, 2047}, {-1024, 31, -2048}, {0, 9, 0}})
        EXPECT_EQ(dequantiseLevel(l, q), value) << l << " at " << q;

    // Holds only while nothing else in the process has the table, so a test that forgets a release
    // makes this one fail.
    EXPECT_EQ(currentDequantTable(), nullptr);
    const int16_t* dequant = acquireDequantTable();
    // The second acquisition shares the table and raises the count, hence the two releases below;
    // only the last one takes the table away.
    EXPECT_EQ(acquireDequantTable(), dequant);
    // A row is centred on q x 2048 and the signed level is added to it, so levels from -1024 to
    // 1023 stay clear of the neighbouring rows.
    EXPECT_EQ(dequant[8 * 2048 + 1], 23);
    EXPECT_EQ(dequant[5 * 2048 - 2], -25);
    releaseDequantTable();
    EXPECT_EQ(currentDequantTable(), dequant);
    releaseDequantTable();
    EXPECT_EQ(currentDequantTable(), nullptr);
    const int16_t* quant = acquireQuantTable();
    // Same layout with rows of 4096, wide enough for coefficients from -2048 to 2047.
    EXPECT_EQ(quant[8 * 4096 + 20], 1);
    EXPECT_EQ(quant[8 * 4096 - 20], -1);
    releaseQuantTable();
}

TEST(SparkCodeTrees, SharedReferencesOutliveNoCore) {
    auto first = acquireDecoderCodeTrees();
    auto second = acquireDecoderCodeTrees();
    ASSERT_EQ(first, second);
    // Dropping every shared reference, as a memory-pressure answer does, leaves the
    // trees to their holders; the next acquisition builds new ones.
    while (releaseDecoderCodeTrees() > 0) {
    }
    // A release with nothing left to release stays at zero and does not wrap.
    EXPECT_EQ(releaseDecoderCodeTrees(), 0u);
    EXPECT_NE(first->tcoef.root(), nullptr);
    auto third = acquireDecoderCodeTrees();
    // `first` is still held, so its address cannot be reused and different pointers really mean a
    // new build.
    EXPECT_NE(third, first);
    // Only the third acquisition is still counted here; the loop above already used up the first
    // two.
    releaseDecoderCodeTrees();
}
