/*
 * Feeds the Spark decoder pictures assembled field by field and compares the delivered samples
 * with values worked out by hand. A picture is written by `PictureWriter`, turned into bytes and
 * passed to a `Decoder`, which keeps the shared dequantisation table held while its decoder lives.
 * Inter pictures build on what was decoded before them, so the order of the decode calls is part
 * of each test. The last test damages a stream made by ffmpeg and checks that a failed decode
 * leaves both the delivered picture and the reference untouched.
 */
#include "media/video/codec/SparkDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/video/codec/CodeTree.h"
#include "media/video/codec/H263Tables.h"
#include "media/video/codec/QuantTables.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/media/HeldDequantTable.h"

using namespace coreplayer;

namespace {

// A small writer of Spark pictures: header fields, codes of the H.263 tables and plain bits.
class PictureWriter {
public:
    // The stream writes straight into `m_buffer`, which therefore must not be resized after this.
    PictureWriter() : m_buffer(4096) {
        m_stream.attach(m_buffer.data(), uint32_t(m_buffer.size()), 0, 0);
        // The first element names the pair type so that the list can be deduced; the others
        // convert to it.
        for (auto [table, words] : {std::pair{&H263::kIntraMcbpc, &m_intra},
                                    {&H263::kInterMcbpc, &m_inter},
                                    {&H263::kCbpy, &m_cbpy},
                                    {&H263::kMvd, &m_mvd},
                                    {&H263::kTcoef, &m_tcoef}})
            words->build(*table);
    }
    // Returning the writer lets a picture be chained in one expression, even on a temporary;
    // `bytes()` copies the result out before the temporary ends.
    PictureWriter& bits(uint32_t value, uint32_t n) {
        m_stream.writeBits(value, n);
        return *this;
    }
    // Start code, version, temporal reference, a custom 8-bit size, type, deblocking
    // flag, quantiser and no extra information.
    PictureWriter& header(uint32_t version, uint32_t width, uint32_t height, uint32_t type,
                          uint32_t quantiser = 8, bool deblocking = false) {
        // Size code 0 announces the two 8-bit sizes. The fields add up to 58 bits, so macroblock
        // data starts in the middle of a byte.
        return bits(1, 17)
            .bits(version, 5)
            .bits(0, 8)
            .bits(0, 3)
            .bits(width, 8)
            .bits(height, 8)
            .bits(type, 2)
            .bits(deblocking, 1)
            .bits(quantiser, 5)
            .bits(0, 1);
    }
    // These take the symbols of the tables and not bit patterns; a symbol must lie in its table's
    // range to have a code.
    PictureWriter& intraMcbpc(int32_t v) { return code(m_intra, v); }
    PictureWriter& interMcbpc(int32_t v) { return code(m_inter, v); }
    PictureWriter& cbpy(int32_t v) { return code(m_cbpy, v); }
    PictureWriter& mvd(int32_t v) { return code(m_mvd, v); }
    PictureWriter& tcoef(int32_t v) { return code(m_tcoef, v); }
    // An intra macroblock of six uncoded blocks with these DC values.
    PictureWriter& flatIntraBlocks(uint32_t dc) {
        // Four luma blocks, then one for each chroma plane, each just its 8-bit DC. This suits
        // macroblocks whose coded block patterns are zero, since no coefficients follow.
        for (int block = 0; block < 6; ++block) bits(dc, 8);
        return *this;
    }
    std::vector<uint8_t> bytes() {
        // Alignment adds bits to the stream, so this belongs at the end of a picture.
        m_stream.alignToByte();
        return std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + m_stream.totalBits() / 8);
    }

private:
    PictureWriter& code(const CodeWordTable& words, int32_t value) {
        words.write(m_stream, value);
        return *this;
    }
    std::vector<uint8_t> m_buffer;
    CodecBitstream m_stream;
    CodeWordTable m_intra, m_inter, m_cbpy, m_mvd, m_tcoef;
};

// An I picture of 16 x 16 (one macroblock) whose six blocks are flat at `dc`.
std::vector<uint8_t> flatIntraPicture(uint32_t dc, uint32_t type = 0) {
    PictureWriter w;
    w.header(1, 16, 16, type);
    // An intra picture has no COD bit and uses the intra table. Other types put COD 0 in front and
    // need the inter table's intra entry, although the blocks that follow are the same.
    if (type == 0)
        w.intraMcbpc(0).cbpy(0);
    else
        w.bits(0, 1).interMcbpc(12).cbpy(0);  // COD 0, intra, no coded blocks
    return w.flatIntraBlocks(dc).bytes();
}

std::vector<uint8_t> skippedPicture(uint32_t macroblocks, uint32_t width = 16) {
    PictureWriter w;
    w.header(1, width, 16, 1);
    // A single COD bit of 1 is the whole macroblock. The count must match the size: a picture 32
    // wide and 16 high needs two.
    for (uint32_t i = 0; i < macroblocks; ++i) w.bits(1, 1);
    return w.bytes();
}

struct Decoder {
    // Declared first so that the table is held before the decoder is created and let go after the
    // destructor has destroyed it.
    mediatest::HeldDequantTable table;
    SparkDecoder* decoder;
    Decoder(int32_t width, int32_t height) : decoder(SparkDecoder::create(width, height)) {}
    ~Decoder() { SparkDecoder::destroy(decoder); }
    int32_t decode(const std::vector<uint8_t>& bytes) {
        return decoder->decode(bytes.data(), uint32_t(bytes.size()));
    }
    uint8_t luma(int column, int row) const {
        // The plane pointer is read afresh on each call, because a decode can deliver from the
        // other frame.
        return decoder->planes.y[size_t(row) * decoder->lumaStride + column];
    }
    uint8_t cb(int column, int row) const {
        return decoder->planes.u[size_t(row) * decoder->chromaStride + column];
    }
    // The default size covers one macroblock; chroma is not looked at.
    bool lumaIsFlat(uint8_t value, int width = 16, int height = 16) const {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                if (luma(column, row) != value) return false;
        return true;
    }
};

}  // namespace

TEST(SparkDecoder, HeadersAndTheirErrors) {
    mediatest::HeldDequantTable table;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
        int32_t width, height;
    };
    // Versions 0 and 1 are accepted and 2 is not. Size code 0 is followed by 8-bit fields, code 1
    // by 16-bit ones, and code 2 stands for 352 x 288 with no fields at all.
    const Case cases[] = {
        {"version 2", PictureWriter().bits(1, 17).bits(2, 5).bytes(), SparkResult::kInvalidData, 0, 0},
        {"no start code", PictureWriter().bits(3, 17).bits(0, 24).bytes(), SparkResult::kInvalidData, 0, 0},
        {"size code 2",
         PictureWriter().bits(1, 17).bits(0, 5).bits(0, 8).bits(2, 3).bits(0, 9).bits(0, 8).bytes(),
         SparkResult::kSuccess, 352, 288},
        {"custom width 0", PictureWriter().header(0, 0, 16, 0).bytes(), SparkResult::kInvalidData, 0, 0},
        {"size code 7", PictureWriter().bits(1, 17).bits(0, 5).bits(0, 8).bits(7, 3).bits(0, 16).bytes(),
         SparkResult::kInvalidData, 0, 0},
        {"16-bit size",
         PictureWriter()
             .bits(1, 17)
             .bits(1, 5)
             .bits(0, 8)
             .bits(1, 3)
             .bits(1000, 16)
             .bits(600, 16)
             .bits(0, 9)
             .bytes(),
         SparkResult::kSuccess, 1000, 600},
        {"two bytes", {0, 0}, SparkResult::kInvalidData, 0, 0},
    };
    // The decoder is 16 x 16 on purpose: parsing a header reports the picture's own size, whatever
    // size the decoder was made for.
    SparkDecoder* decoder = SparkDecoder::create(16, 16);
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        uint32_t type = 9;
        EXPECT_EQ(decoder->parseHeader(c.bytes.data(), uint32_t(c.bytes.size()), &type, &width, &height),
                  c.result)
            << c.what;
        if (c.result == SparkResult::kSuccess) {
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(height, c.height) << c.what;
        }
        // A bad header must fail a full decode with the same code. The good ones are left out, as
        // they carry no macroblocks and are of other sizes.
        if (c.result != SparkResult::kSuccess) {
            EXPECT_EQ(decoder->decode(c.bytes.data(), uint32_t(c.bytes.size())), c.result) << c.what;
        }
    }
    const auto other = flatIntraPicture(90);
    // The picture itself is valid, so only the difference between 16 x 16 and 32 x 16 can cause
    // the result.
    SparkDecoder* small = SparkDecoder::create(32, 16);
    EXPECT_EQ(small->decode(other.data(), uint32_t(other.size())), SparkResult::kSizeChanged);
    SparkDecoder::destroy(small);
    SparkDecoder::destroy(decoder);
}

TEST(SparkDecoder, WithoutTheSharedDequantisationTableNothingDecodes) {
    SparkDecoder* decoder = SparkDecoder::create(16, 16);
    const auto picture = flatIntraPicture(90);
    // The same picture decodes elsewhere while the table is held, so its absence is the cause
    // here. The test relies on no other holder being left in the process.
    EXPECT_EQ(decoder->decode(picture.data(), uint32_t(picture.size())), SparkResult::kInvalidData);
    SparkDecoder::destroy(decoder);
    // A zero width still gives an object, but one without a core; calls on it must answer with a
    // code, and it is destroyed as usual.
    SparkDecoder* noCore = SparkDecoder::create(0, 16);
    EXPECT_EQ(noCore->decode(picture.data(), uint32_t(picture.size())), SparkResult::kNoCore);
    EXPECT_EQ(noCore->setOption({8, 2}), SparkResult::kNoCore);
    // The record is checked before the core: 12 in the first field is refused as a bad record,
    // where 8 gets as far as the missing core.
    EXPECT_EQ(noCore->setOption({12, 2}), SparkResult::kBadOptionRecord);
    SparkDecoder::destroy(noCore);
}

TEST(SparkDecoder, IntraDcValues) {
    struct Case {
        uint32_t dc;
        uint8_t pixel;
    };
    Decoder d(16, 16);
    // A flat block has the DC code as its sample value, except that 255 stands for 128, the same
    // result as the code 128 gives.
    for (auto [dc, pixel] : {Case{255, 128}, {128, 128}, {1, 1}, {200, 200}}) {
        ASSERT_EQ(d.decode(flatIntraPicture(dc)), 0) << dc;
        EXPECT_TRUE(d.lumaIsFlat(pixel)) << dc;
        EXPECT_EQ(d.cb(3, 3), pixel) << dc;
    }
}

// One coded luma block with a single escaped coefficient of level -1 at scan position 1.
TEST(SparkDecoder, EscapeFormatsGiveTheirLevels) {
    // Pattern 8 marks only the first of the four luma blocks as coded, so the escape follows that
    // block's DC and the other five blocks are DC alone.
    auto pictureWith = [](uint32_t version, auto escape) {
        PictureWriter w;
        w.header(version, 16, 16, 0).intraMcbpc(0).cbpy(8).bits(100, 8).tcoef(H263::kTcoefEscape);
        escape(w);
        for (int block = 1; block < 6; ++block) w.bits(100, 8);
        return w.bytes();
    };
    // Each escape carries LAST 1, RUN 0 and the level -1 in its own width: 0xFF in 8 bits for
    // version 0; for version 1 a leading 0 selects 7 bits, 0x7F, and a leading 1 selects 11 bits,
    // 0x7FF.
    const std::vector<uint8_t> encodings[] = {
        pictureWith(0, [](PictureWriter& w) { w.bits(1, 1).bits(0, 6).bits(0xFF, 8); }),
        pictureWith(1, [](PictureWriter& w) { w.bits(0, 1).bits(1, 1).bits(0, 6).bits(0x7F, 7); }),
        pictureWith(1, [](PictureWriter& w) { w.bits(1, 1).bits(1, 1).bits(0, 6).bits(0x7FF, 11); }),
        // The same event as a table code: TCOEF 58 is LAST 1, RUN 0, LEVEL 1, then the sign.
        [] {
            PictureWriter w;
            w.header(1, 16, 16, 0).intraMcbpc(0).cbpy(8).bits(100, 8).tcoef(58).bits(1, 1);
            for (int block = 1; block < 6; ++block) w.bits(100, 8);
            return w.bytes();
        }(),
    };
    std::vector<uint8_t> first;
    for (const auto& bytes : encodings) {
        Decoder d(16, 16);
        ASSERT_EQ(d.decode(bytes), 0);
        std::vector<uint8_t> block;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) block.push_back(d.luma(column, row));
        // A negative first horizontal frequency: dark on the left, bright on the right.
        EXPECT_LT(block[0], 100);
        EXPECT_GT(block[7], 100);
        // The first encoding sets the pattern, and the others must match it sample for sample.
        if (first.empty()) first = block;
        EXPECT_EQ(block, first);
        // The block to the right has no coefficients, so 100 there shows that the reader came out
        // of the escape at the right bit.
        EXPECT_EQ(d.luma(8, 0), 100);
    }
}

TEST(SparkDecoder, SkippedPicturesCopyTheReferenceAndDisposablePicturesAreNoReference) {
    Decoder d(16, 16);
    ASSERT_EQ(d.decode(flatIntraPicture(50)), 0);
    // The skipped picture shows whatever the reference holds, which makes it the probe for the
    // rest of the test.
    ASSERT_EQ(d.decode(skippedPicture(1)), 0);
    EXPECT_TRUE(d.lumaIsFlat(50));
    ASSERT_EQ(d.decode(flatIntraPicture(90, 2)), 0);  // disposable
    EXPECT_TRUE(d.lumaIsFlat(90));
    // Back to 50 and not 90: the disposable picture was shown but never became the reference.
    ASSERT_EQ(d.decode(skippedPicture(1)), 0);
    EXPECT_TRUE(d.lumaIsFlat(50));
    ASSERT_EQ(d.decode(flatIntraPicture(120, 1)), 0);  // a P picture is a reference
    ASSERT_EQ(d.decode(skippedPicture(1)), 0);
    EXPECT_TRUE(d.lumaIsFlat(120));
    // Type 3 carries no macroblocks and delivers what the current frame holds.
    ASSERT_EQ(d.decode(PictureWriter().header(1, 16, 16, 3).bytes()), 0);
}

// Two macroblocks over a reference dark on the left (40) and bright on the right (200):
// the first moves 20 half-pels (10 pixels), the second adds 20 to its prediction of
// 20, which wraps to -24 (12 pixels to the left).
TEST(SparkDecoder, VectorsWrapIntoTheirRange) {
    Decoder d(32, 16);
    // Each macroblock is flat, so a copied sample reveals which side of column 16 it came from.
    PictureWriter intra;
    intra.header(1, 32, 16, 0)
        .intraMcbpc(0)
        .cbpy(0)
        .flatIntraBlocks(40)
        .intraMcbpc(0)
        .cbpy(0)
        .flatIntraBlocks(200);
    ASSERT_EQ(d.decode(intra.bytes()), 0);
    PictureWriter inter;
    inter.header(1, 32, 16, 1);
    // In an inter macroblock the luma pattern is inverted, so 15 means no coded blocks and the
    // vector is the last thing read. The horizontal difference comes first, then the vertical one.
    for (int macroblock = 0; macroblock < 2; ++macroblock)
        inter.bits(0, 1).interMcbpc(0).cbpy(15).mvd(20).mvd(0);
    ASSERT_EQ(d.decode(inter.bytes()), 0);
    for (int column = 0; column < 32; ++column) {
        // The second vector is 20 + 20 = 40, beyond 31, so it becomes 40 - 64 = -24. Column 6 then
        // reads column 16 and is bright, while column 27 reads column 15 and is dark.
        const int source = column < 16 ? column + 10 : column - 12;
        EXPECT_EQ(d.luma(column, 5), source < 16 ? 40 : 200) << column;
    }
}

TEST(SparkDecoder, DeblockingFollowsTheModeAndTheHeaderFlag) {
    // Two macroblocks of different DC: the filter softens the edge between them.
    auto picture = [](bool flag) {
        PictureWriter w;
        w.header(1, 32, 16, 0, 20, flag)
            .intraMcbpc(0)
            .cbpy(0)
            .flatIntraBlocks(60)
            .intraMcbpc(0)
            .cbpy(0)
            .flatIntraBlocks(72);
        return w.bytes();
    };
    struct Case {
        uint32_t mode;
        bool flag, filtered;
    };
    // Mode 0 follows the header flag, mode 2 filters even without it, and modes 1 and 3 do not
    // filter even with it.
    for (auto [mode, flag, filtered] :
         {Case{0, false, false}, {0, true, true}, {1, true, false}, {2, false, true}, {3, true, false}}) {
        Decoder d(32, 16);
        ASSERT_EQ(d.decoder->setOption({8, mode}), 0);
        ASSERT_EQ(d.decode(picture(flag)), 0);
        // Columns 15 and 16 are the two sides of the macroblock edge; a change in either one
        // counts as filtering.
        EXPECT_EQ(d.luma(15, 4) != 60 || d.luma(16, 4) != 72, filtered) << mode << " " << flag;
        // A filtered picture is delivered from the other frame: the reference stays as
        // decoded, so a skipped picture after it shows the unfiltered edge.
        ASSERT_EQ(d.decoder->setOption({8, 1}), 0);
        ASSERT_EQ(d.decode(skippedPicture(2, 32)), 0);
        EXPECT_EQ(d.luma(15, 4), 60);
        EXPECT_EQ(d.luma(16, 4), 72);
    }
}

// A stream of ffmpeg's cut short or damaged in every place: each decode ends with an
// error code, the picture delivered before stays as it was, and the next intact
// picture still decodes from the untouched reference. (Unfiltered: a filtered picture
// is delivered from the frame the next picture is decoded into.)
TEST(SparkDecoder, TruncatedAndCorruptPicturesFailCleanly) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    // Three frames with a key interval of 3 give one key picture and two inter pictures. Each
    // payload starts with a byte that is not part of the picture, hence the `begin() + 1`
    // throughout.
    auto stream = mediatest::makeOracleStream("spark-damaged", 64, 48, 3, "flv", "-q:v 3 -g 3", "yuv420p");
    ASSERT_EQ(stream.payloads.size(), 3u);
    const auto& inter = stream.payloads[1];
    std::vector<std::vector<uint8_t>> damaged;
    // Lengths go up by one at first and by larger steps later: 0, 1, 2 up to 8, then 10, 12, 14,
    // 16, 19. The bound keeps at least one byte missing.
    for (size_t length = 0; length + 1 < inter.size(); length += 1 + length / 8)
        damaged.emplace_back(inter.begin() + 1, inter.begin() + long(length) + 1);
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> copy(inter.begin() + 1, inter.end());
        for (int flips = 0; flips < 3; ++flips) {
            seed = seed * 1103515245 + 12345;
            // The value combined is between 1 and 255, so each step changes the byte it hits. The
            // seed is fixed, so a failure comes back on the next run.
            copy[(seed >> 8) % copy.size()] ^= uint8_t(1 + (seed >> 20) % 255);
        }
        damaged.push_back(copy);
    }
    Decoder reference(64, 48);
    reference.decoder->setOption({8, 1});
    ASSERT_EQ(reference.decode({stream.payloads[0].begin() + 1, stream.payloads[0].end()}), 0);
    ASSERT_EQ(reference.decode({inter.begin() + 1, inter.end()}), 0);
    // The undamaged second picture after the key picture, the result every decoder below must
    // reach after its failure.
    std::vector<uint8_t> expected;
    for (int row = 0; row < 48; ++row)
        for (int column = 0; column < 64; ++column) expected.push_back(reference.luma(column, row));

    size_t failures = 0;
    for (const auto& bytes : damaged) {
        // A new decoder for each damaged picture keeps one failure from affecting the next.
        Decoder d(64, 48);
        d.decoder->setOption({8, 1});
        ASSERT_EQ(d.decode({stream.payloads[0].begin() + 1, stream.payloads[0].end()}), 0);
        // Both the pointer and the samples are remembered: an equal pointer alone would miss
        // samples overwritten in place.
        const uint8_t* before = d.decoder->planes.y;
        auto visibleLuma = [&] {
            std::vector<uint8_t> pixels;
            for (int row = 0; row < 48; ++row)
                for (int column = 0; column < 64; ++column) pixels.push_back(d.luma(column, row));
            return pixels;
        };
        const std::vector<uint8_t> delivered = visibleLuma();
        const int32_t result = d.decode(bytes);
        if (result == 0) continue;  // a flip may leave a valid picture
        ++failures;
        EXPECT_TRUE(result == 4 || result == 12 || result == 30 || result == 44) << result;
        EXPECT_EQ(d.decoder->planes.y, before);
        EXPECT_EQ(visibleLuma(), delivered);
        // An inter picture is predicted from the reference, so an exact match shows that the
        // failed decode wrote nothing into it.
        ASSERT_EQ(d.decode({inter.begin() + 1, inter.end()}), 0);
        EXPECT_EQ(visibleLuma(), expected);
    }
    // If most of the damage still decoded, the checks above would hardly have run.
    EXPECT_GT(failures, damaged.size() / 2);
}
