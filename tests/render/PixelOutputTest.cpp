/*
 * Checks the last step of soft painting, in which runs of premultiplied pixels are stored into
 * 15-bit or 32-bit rows, read back, composed, dithered or averaged from sub-samples, and then the
 * tables that apply a colour transform to such runs. The pixel tests build a target over plain
 * memory, call the run functions on it and compare the stored words. Those functions take the row,
 * the x offset, the read-back flag and the group flag from the target, so a test steers them by
 * changing these fields between calls. Pixel ranges are half-open and count from the target's x
 * offset, while the fixture's own readers count from the start of the row in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterGlobals.h"

namespace render {
namespace {

// A target of `width` x `height` pixels, followed in memory by guard bytes that no
// function may touch.
struct TargetFixture {
    // Wide enough to catch the longest overrun tried on 32-bit pixels: a run up to pixel 18 in a
    // row of 4 would pass the end by 14 pixels, or 56 bytes.
    static constexpr size_t kGuardBytes = 64;
    // Differs from the zero of cleared pixels and from 0xFF, so a stray erase shows up as well as
    // a stray white fill.
    static constexpr uint8_t kGuard = 0xA5;

    TargetFixture(int32_t format, int32_t width, int32_t height) {
        globals.buildTables(4);
        const int32_t bytesPerPixel = format == kPixelFormat15 ? 2 : 4;
        memory.assign(size_t(width * height * bytesPerPixel) + kGuardBytes, 0);
        std::memset(memory.data() + width * height * bytesPerPixel, kGuard, kGuardBytes);
        // The target points into this fixture's own memory and globals. A copied fixture would
        // still point at the first one, so fixtures are used where they were built.
        target.pixelBase = memory.data();
        target.rowBytes = width * bytesPerPixel;
        target.height = height;
        target.pixelFormat = format;
        target.globals = &globals;
        target.writeRun = globals.writerFor(format);
        target.readRun = globals.readerFor(format);
        atRow(0);
    }

    // The row number and the row address are separate fields: the dither takes its matrix row from
    // the number, while pixels are stored through the address. They have to move together unless a
    // test wants them apart.
    void atRow(int32_t row) {
        target.pixelRow = row;
        target.rowPointer = memory.data() + row * target.rowBytes;
    }
    // Ignores the target's x offset, so with an offset of 1 the first pixel of a run is found at x
    // = 1. The bytes are copied out because the buffer is a byte array.
    uint32_t word(int32_t x, int32_t y) const {
        uint32_t w;
        std::memcpy(&w, memory.data() + y * target.rowBytes + x * 4, 4);
        return w;
    }
    uint16_t pixel15(int32_t x, int32_t y) const {
        uint16_t p;
        std::memcpy(&p, memory.data() + y * target.rowBytes + x * 2, 2);
        return p;
    }
    bool guardIntact() const {
        for (size_t i = memory.size() - kGuardBytes; i < memory.size(); ++i)
            if (memory[i] != kGuard) return false;
        return true;
    }

    RasterGlobals globals;
    std::vector<uint8_t> memory;
    PixelTarget target;
};

// The lanes of a pixel lie in the order blue, green, red, alpha, so this packs to the word
// 0xFF0000FF.
constexpr RGBI kOpaqueBlue{255, 0, 0, 255};

TEST(PixelOutput, ThirtyTwoBitWritesPackAlphaRedGreenBlue) {
    TargetFixture f(kPixelFormat32Opaque, 2, 1);
    const RGBI run[2] = {kOpaqueBlue, RGBI{255, 0, 0, 0}};
    writeRun32(f.target, 0, 1, run);
    // The run pointer belongs to the first pixel written and not to x = 0 of the row, hence run +
    // 1 for a write that begins at 1. The flag turns the run's alpha of 0 into 255.
    writeRun32(f.target, 1, 2, run + 1, kWriteOpaque);
    EXPECT_EQ(f.word(0, 0), 0xFF0000FFu);
    EXPECT_EQ(f.word(1, 0), 0xFF0000FFu);
}

// Runs of every length up to 13 pixels, cut by the target's end or not, with finished
// lanes and with a lane holding a high byte at each position: every word is the
// pixel's toWord (a high byte running into the next lane), with alpha forced on request,
// and nothing past the run or the target is written; a solid run over them likewise.
TEST(PixelOutput, ThirtyTwoBitRunsStoreEachPixelsWord) {
    // A fixed seed and unsigned wrap-around give the same pixels on each run of the test, so a
    // failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return uint16_t((seed >> 16) & 255);
    };
    for (int32_t length = 1; length <= 13; ++length) {
        // At -1 no lane is wide; from 0 on, the green lane of that one pixel is.
        for (int32_t wide = -1; wide < length; ++wide) {
            for (uint32_t flags : {0u, uint32_t(kWriteOpaque)}) {
                const int32_t width = length > 6 ? length - 2 : length;  // long runs pass the end
                TargetFixture f(kPixelFormat32Alpha, width + 1, 1);
                // One pixel more than the width makes room for the x offset of 1. Pixel 0 is
                // filled with 0x5A and must keep it, which shows that no write begins too early.
                // With length 9 the width is 7, so the last two pixels of the run fall past the
                // target's end.
                f.target.xOffset = 1;
                std::memset(f.memory.data(), 0x5A, 4);
                std::vector<RGBI> run(static_cast<size_t>(length));
                for (RGBI& p : run) p = {next(), next(), next(), next()};
                // Sets bit 8, which gives green a value from 256 to 511.
                if (wide >= 0) run[size_t(wide)].green = uint16_t(0x100 | next());
                writeRun32(f.target, 0, length, run.data(), flags);
                const uint32_t forced = flags ? 0xFF000000u : 0;
                EXPECT_EQ(f.word(0, 0), 0x5A5A5A5Au);
                for (int32_t i = 0; i < std::min(length, width); ++i)
                    EXPECT_EQ(f.word(i + 1, 0), run[size_t(i)].toWord() | forced)
                        << length << " " << wide << " " << flags << " pixel " << i;
                EXPECT_TRUE(f.guardIntact()) << length;
                // Paints over the words just checked, so the memory needs no clearing in between:
                // a pixel the painter skipped would still show its old random word.
                paintSolid32(f.target, 0x11223344u, 0, length, flags);
                EXPECT_EQ(f.word(0, 0), 0x5A5A5A5Au);
                for (int32_t i = 0; i < std::min(length, width); ++i)
                    EXPECT_EQ(f.word(i + 1, 0), 0x11223344u | forced) << length << " solid pixel " << i;
                EXPECT_TRUE(f.guardIntact()) << length;
            }
        }
    }
}

// A fill sets exactly the run's pixels, for every length up to 19.
TEST(PixelOutput, FilledRunsSetTheirPixelsOnly) {
    // Alpha 0x1FF does not fit a byte, so a fill that narrowed the lanes to 8 bits would be
    // noticed.
    const RGBI colour{1, 2, 3, 0x1FF};
    for (int32_t count = 0; count <= 19; ++count) {
        // One untouched pixel lies before the filled range and two after it. With a count of 0 the
        // whole run must keep its nines.
        std::vector<RGBI> run(static_cast<size_t>(count + 3), RGBI{9, 9, 9, 9});
        fillRun(run.data() + 1, count, colour);
        for (int32_t i = 0; i < count + 3; ++i)
            EXPECT_EQ(run[size_t(i)], (i >= 1 && i <= count ? colour : RGBI{9, 9, 9, 9}))
                << count << " " << i;
    }
}

TEST(PixelOutput, FifteenBitReadsWidenFieldsThroughTheExpansionTable) {
    TargetFixture f(kPixelFormat15, 3, 1);
    // The red fields of the last two pixels are 13 and 12. Repeating their top bits would give 107
    // and 99, but the table gives 111 and 95. Alpha reads as 255 although the top bit of these
    // words is clear.
    const uint16_t pixels[3] = {0x7FFF, 0x3400, 0x3000};
    std::memcpy(f.memory.data(), pixels, sizeof pixels);
    RGBI run[3];
    readRun15(f.target, 0, 3, run);
    EXPECT_EQ(run[0], (RGBI{255, 255, 255, 255}));
    EXPECT_EQ(run[1].red, 111);
    EXPECT_EQ(run[2].red, 95);
    EXPECT_EQ(run[2].alpha, 255);
}

// Fields of (red 4, green 252, blue 3) written with the dither, for each row and
// column of the matrix. Green 252 plus any matrix value above 3 reaches entry 32 and
// must stay at 31.
TEST(PixelOutput, DitheredFifteenBitWritesFollowTheMatrix) {
    // A channel gains the matrix value before it is cut to five bits. Red 4 needs a gain of 4 to
    // reach 8 and so field 1, while blue 3 needs 5. The two tables therefore differ just where the
    // matrix holds 4: at row 1, column 2 and at row 2, column 0.
    const int expectedRed[4][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    const int expectedBlue[4][4] = {{1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}};
    TargetFixture f(kPixelFormat15, 4, 4);
    f.target.ditherEnabled = 1;
    const RGBI run[4] = {{3, 252, 4, 255}, {3, 252, 4, 255}, {3, 252, 4, 255}, {3, 252, 4, 255}};
    for (int row = 0; row < 4; ++row) {
        f.atRow(row);
        writeRun15(f.target, 0, 4, run);
    }
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 4; ++x) {
            const uint16_t p = f.pixel15(x, row);
            EXPECT_EQ(p >> 10, expectedRed[row][x]) << row << "," << x;
            EXPECT_EQ((p >> 5) & 31, 31) << row << "," << x;
            EXPECT_EQ(p & 31, expectedBlue[row][x]) << row << "," << x;
        }
    }
    // The dither row follows the pixel row number, and without the dither each channel
    // is cut to its top five bits.
    f.atRow(1);
    // The address stays on row 1 while the number says 4, which wraps to matrix row 0. There red 4
    // becomes 1 at column 0; matrix row 1 would have left it at 0.
    f.target.pixelRow = 4;
    writeRun15(f.target, 0, 1, run);
    EXPECT_EQ(f.pixel15(0, 1) >> 10, 1);
    f.target.ditherEnabled = 0;
    const RGBI bright{0xFF, 0x0F, 0x17, 255};
    writeRun15(f.target, 0, 1, &bright);
    // The cut drops the low bits without rounding: 0x17 is 23 and gives 2, and 0x0F is 15 and
    // gives 1.
    EXPECT_EQ(f.pixel15(0, 1), (0x17 >> 3) << 10 | (0x0F >> 3) << 5 | 31);
}

TEST(PixelOutput, RunsAreCutAtTheEndOfTheTargetPixels) {
    for (int32_t format : {kPixelFormat15, kPixelFormat32Alpha}) {
        TargetFixture f(format, 4, 2);
        // The last row is the one that borders on the guard bytes. An overrun from row 0 would
        // land in row 1 and go unseen.
        f.atRow(1);
        std::vector<RGBI> run(16, kOpaqueBlue);
        f.target.writeRun(f.target, 2, 18, run.data(), 0);
        paintSolid32(f.target, 0xFFFFFFFF, 2, 18, 0);
        eraseRun(f.target, 3, 18);
        // Pixel 9 lies wholly past the row of 4, so a single pixel must be dropped just as the
        // tail of a run is.
        writePixel(f.target, 9, kOpaqueBlue);
        f.target.readBackTarget = 1;
        writeRunBlended(f.target, 0, 16, run.data());
        EXPECT_TRUE(f.guardIntact()) << format;
    }
    // The x offset counts towards the end too.
    TargetFixture f(kPixelFormat32Alpha, 4, 1);
    // With an offset of 3 in a row of 4, only the first of the run's four pixels still fits, at x
    // = 3.
    f.target.xOffset = 3;
    const RGBI run[4] = {kOpaqueBlue, kOpaqueBlue, kOpaqueBlue, kOpaqueBlue};
    writeRun32(f.target, 0, 4, run);
    EXPECT_EQ(f.word(3, 0), 0xFF0000FFu);
    EXPECT_EQ(f.word(2, 0), 0u);
    EXPECT_TRUE(f.guardIntact());
}

TEST(PixelOutput, NothingIsWrittenWithoutARow) {
    TargetFixture f(kPixelFormat32Alpha, 2, 1);
    f.target.rowPointer = nullptr;
    // The range covers two pixels but the source holds only one, so the function has to give up on
    // the missing row before it reads the run.
    writeRun32(f.target, 0, 2, &kOpaqueBlue);
    paintSolid32(f.target, 0xFFFFFFFF, 0, 2, 0);
    EXPECT_EQ(f.word(0, 0), 0u);
}

TEST(PixelOutput, OpaqueTargetsReadAlphaAsOpaqueOnlyUnderLayerGroups) {
    for (int32_t format : {kPixelFormat32Opaque, kPixelFormat32Alpha}) {
        TargetFixture f(format, 1, 1);
        const uint32_t stored = 0x40102030;
        std::memcpy(f.memory.data(), &stored, 4);
        RGBI p;
        readRun32(f.target, 0, 1, &p);
        EXPECT_EQ(p, (RGBI{0x30, 0x20, 0x10, 0x40}));
        // The stored alpha 0x40 comes back as it is until the target has layer groups. From then
        // on the opaque format reports 255, while the alpha format still reports 0x40.
        f.target.hasGroups = 1;
        readRun32(f.target, 0, 1, &p);
        EXPECT_EQ(p.alpha, format == kPixelFormat32Opaque ? 255 : 0x40);
    }
}

TEST(PixelOutput, SourceOverOfPremultipliedRuns) {
    struct Case {
        RGBI source, destination, expected;
    };
    // A clear source leaves the destination alone and an opaque one replaces it. With source alpha
    // 128 about half of what lies below remains: blue 200 becomes 100, and alpha 255 leaves 127,
    // which with the source's 128 makes 255 again.
    const Case cases[] = {
        {{0, 0, 0, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{1, 2, 3, 255}, {10, 20, 30, 40}, {1, 2, 3, 255}},
        {{0, 0, 128, 128}, {200, 0, 0, 255}, {100, 0, 128, 255}},
    };
    for (const Case& c : cases) {
        RGBI d = c.destination;
        blendRunOver(&c.source, &d, 1);
        EXPECT_EQ(d, c.expected) << c.source.alpha;
    }
}

TEST(PixelOutput, ReadBackComposesNonOpaquePixelsOntoTheTarget) {
    TargetFixture f(kPixelFormat32Alpha, 2, 1);
    const uint32_t below[2] = {0xFF0000C8, 0xFF0000C8};
    std::memcpy(f.memory.data(), below, sizeof below);
    const RGBI halfRed{0, 0, 128, 128};
    // With read-back on, the single pixel and the run must compose alike: blue 0xC8 below drops to
    // 0x64 under the half-covering red.
    f.target.readBackTarget = 1;
    writePixel(f.target, 0, halfRed);
    const RGBI run[1] = {halfRed};
    writeRunBlended(f.target, 1, 2, run);
    EXPECT_EQ(f.word(0, 0), 0xFF800064u);
    EXPECT_EQ(f.word(1, 0), 0xFF800064u);
    // Without read-back the source is stored as it is, with its alpha of 0x80, and what lay below
    // is lost.
    f.target.readBackTarget = 0;
    writePixel(f.target, 0, halfRed);
    EXPECT_EQ(f.word(0, 0), 0x80800000u);
}

// Composing a run or a pixel onto a 32-bit target gives the bytes of reading the pixels,
// blending the run over them and writing them back, for clear, opaque and partial pixels, lanes
// above 255, and an opaque target read as opaque under layer groups.
TEST(PixelOutput, ABlendedRunOnThirtyTwoBitsIsReadBlendAndWrite) {
    const RGBI run[] = {{0, 0, 0, 0},       {9, 8, 7, 255},   {0, 0, 128, 128}, {300, 2, 1, 255},
                        {1, 2, 3, 0},       {40, 50, 60, 64}, {0, 0, 0, 256},   {255, 255, 255, 254},
                        {511, 0, 256, 200}, {0, 0, 0, 1}};
    constexpr int32_t kCount = int32_t(sizeof run / sizeof run[0]);
    for (int32_t format : {kPixelFormat32Opaque, kPixelFormat32Alpha})
        for (uint8_t groups : {0, 1}) {
            // Both targets start from the same bytes. One goes through the combined functions, the
            // other through separate read, blend and write steps, and the words must match
            // exactly.
            TargetFixture fast(format, kCount, 1), parts(format, kCount, 1);
            for (int32_t x = 0; x < kCount; ++x) {
                // Over the ten pixels alpha climbs from 0x00 to 0x99 in steps of 0x11 while red
                // stays at 0xC0 or more. Colours above their alpha are thus compared too, where a
                // shortcut that relies on well-formed premultiplied pixels would differ.
                const uint32_t below =
                    (0x11000000u * uint32_t(x % 16)) | (0x00C08040u ^ uint32_t(x * 0x010307));
                std::memcpy(fast.memory.data() + 4 * x, &below, 4);
                std::memcpy(parts.memory.data() + 4 * x, &below, 4);
            }
            fast.target.readBackTarget = parts.target.readBackTarget = 1;
            fast.target.hasGroups = parts.target.hasGroups = groups;
            // The first five pixels are composed as a run and the other five one at a time, so a
            // single pass compares both functions with the separate steps.
            writeRunBlended(fast.target, 0, kCount / 2, run);
            for (int32_t x = kCount / 2; x < kCount; ++x) writePixel(fast.target, x, run[x]);
            RGBI read[kCount];
            readRun32(parts.target, 0, kCount, read);
            blendRunOver(run, read, kCount);
            writeRun32(parts.target, 0, kCount, read);
            for (int32_t x = 0; x < kCount; ++x)
                EXPECT_EQ(fast.word(x, 0), parts.word(x, 0))
                    << format << " groups " << int(groups) << " x " << x;
        }
}

TEST(PixelOutput, DirectFifteenBitPixelsAreNeverDithered) {
    TargetFixture f(kPixelFormat15, 1, 1);
    f.target.ditherEnabled = 1;
    // Red 4 at row 0, column 0 would become field 1 if it were dithered, as the matrix test shows;
    // here it has to be cut to 0.
    writePixel(f.target, 0, RGBI{0, 0, 4, 255});
    EXPECT_EQ(f.pixel15(0, 0), 0);
}

// The sums of one pixel's sub-samples at each scale: full coverage gives the colour,
// and a pixel with no coverage clears only inside its clip interval.
TEST(PixelOutput, CoveragePixelsDivideBySampleCount) {
    struct Case {
        int32_t scale;
        uint16_t samples;
    };
    // The sums are kept in 16-bit lanes. At scale 16 a fully covered pixel adds up to 255 * 256 =
    // 65280, which just fits. Scale 3 is no power of two, and its sum is divided by 16 like that
    // of scale 4.
    for (const Case c : {Case{2, 4}, Case{4, 16}, Case{8, 64}, Case{16, 256}, Case{3, 16}}) {
        TargetFixture f(kPixelFormat32Alpha, 2, 1);
        f.target.aaScale = c.scale;
        CoverageAccumulator accumulator{
            &f.target, RGBI{0, 0, uint16_t(255 * c.samples), uint16_t(255 * c.samples)}, 0, 0, 2};
        flushCoveragePixel(accumulator);
        EXPECT_EQ(f.word(0, 0), 0xFFFF0000u) << c.scale;
        // The flush empties the sum, so the samples of the next pixel start from zero.
        EXPECT_EQ(accumulator.sum, RGBI{}) << c.scale;
        // Half the samples covered.
        accumulator.sum = RGBI{0, 0, uint16_t(255 * c.samples / 2), uint16_t(255 * c.samples / 2)};
        // The test moves x on by itself before the second flush. Half coverage comes to 127.5 and
        // is cut to 127, or 0x7F.
        accumulator.x = 1;
        flushCoveragePixel(accumulator);
        EXPECT_EQ(f.word(1, 0), 0x7F7F0000u) << c.scale;
    }
    TargetFixture f(kPixelFormat32Alpha, 2, 1);
    const uint32_t old[2] = {0x11111111, 0x22222222};
    std::memcpy(f.memory.data(), old, sizeof old);
    // The last three values are the pixel's x and the half-open clip interval: pixel 0 lies
    // outside [1, 2) and pixel 1 inside it.
    CoverageAccumulator empty{&f.target, RGBI{}, 0, 1, 2};
    flushCoveragePixel(empty);
    EXPECT_EQ(f.word(0, 0), 0x11111111u) << "outside the clip";
    empty.x = 1;
    // With read-back on, an empty pixel lets what lies below show through, so it must not be
    // cleared. With it off, the same flush stores zero.
    f.target.readBackTarget = 1;
    flushCoveragePixel(empty);
    EXPECT_EQ(f.word(1, 0), 0x22222222u) << "read back";
    f.target.readBackTarget = 0;
    flushCoveragePixel(empty);
    EXPECT_EQ(f.word(1, 0), 0u);
}

TEST(PixelOutput, LinearLightCoverageAveragesThroughTheSrgbCurve) {
    // Half the samples opaque red, half opaque black: 50 % linear light is sRGB 0.7354.
    for (int32_t scale : {4, 8, 16}) {
        TargetFixture f(kPixelFormat32Alpha, 1, 1);
        f.target.aaScale = scale;
        f.target.linearLightAA = 1;
        const uint16_t samples = uint16_t(scale * scale);
        CoverageAccumulator accumulator{
            &f.target, RGBI{0, 0, uint16_t(255 * samples / 2), uint16_t(255 * samples)}, 0, 0, 1};
        flushCoveragePixel(accumulator);
        // At scale 4 the flag changes nothing and the plain average 127 comes out. At 8 and 16 the
        // average is taken in linear light, and 0.7354 * 255 rounds to 188.
        EXPECT_EQ((f.word(0, 0) >> 16) & 255, scale == 4 ? 127u : 188u) << scale;
    }
}

TEST(PixelOutput, SolidPaintersRepeatThePatternOrTheWord) {
    TargetFixture f(kPixelFormat15, 8, 2);
    uint16_t pattern[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) pattern[r][c] = uint16_t(r * 4 + c);
    f.atRow(1);
    f.target.xOffset = 1;
    // The pattern's row follows the pixel row and its column follows the pixel's place in memory
    // with the offset counted in. The first painted pixel, at x = 1, therefore takes column 1 of
    // row 1, which holds 5. Pixels 0 and 7 lie outside the run and stay 0.
    paintSolid15(f.target, pattern, 0, 6);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(f.pixel15(x, 1), x == 0 || x == 7 ? 0 : 4 + (x & 3)) << x;
    TargetFixture g(kPixelFormat32Opaque, 3, 1);
    paintSolid32(g.target, 0x00123456, 1, 3, kWriteOpaque);
    EXPECT_EQ(g.word(0, 0), 0u);
    EXPECT_EQ(g.word(2, 0), 0xFF123456u);
    // Erasing stores zero even in the opaque format, alpha included, and leaves the painted pixel
    // before it alone.
    eraseRun(g.target, 2, 3);
    EXPECT_EQ(g.word(1, 0), 0xFF123456u);
    EXPECT_EQ(g.word(2, 0), 0u);
}

TEST(PixelOutput, GlobalTablesHoldTheReciprocals) {
    RasterGlobals globals;
    globals.buildTables(64);
    // Alpha 0 has no reciprocal and holds 0. The other entries are 255 * 256 / alpha, so alpha 128
    // gives 510, and a lane times its entry shifted right by 8 is the unpremultiplied value.
    EXPECT_EQ(globals.ReciprocalAlpha[0], 0u);
    EXPECT_EQ(globals.ReciprocalAlpha[128], 510u);
    // The entry is 2^24 / 512.
    EXPECT_EQ(globals.Reciprocal24[512], 32768u);
    EXPECT_EQ(globals.ReciprocalFloat[4], 0.25f);
    // A request for 64 is cut down to 15.
    EXPECT_EQ(globals.renderThreadCount, 15u);
    // A number that names no pixel format gives null for writers and readers alike, also when it
    // is negative.
    EXPECT_EQ(globals.writerFor(3), nullptr);
    EXPECT_EQ(globals.readerFor(-1), nullptr);
}

// A multiplier of 256 stands for 1.0 and offsets are in channel steps. The flags are updated last
// because the pairs were written directly.
Zunder::ColorTransform transformOf(int16_t alphaMultiplier, int16_t alphaOffset = 0,
                                   int16_t redMultiplier = 256, int16_t redOffset = 0) {
    Zunder::ColorTransform t;
    t.pairs[Zunder::ColorTransform::kAlpha] = {alphaMultiplier, alphaOffset};
    t.pairs[Zunder::ColorTransform::kRed] = {redMultiplier, redOffset};
    t.updateFlags();
    return t;
}

// Tables go back through their own free function and not through delete. The smart pointer skips
// the call when the builder returned null.
struct TableDeleter {
    void operator()(ColorTransformTable* table) const { freeColorTransformTable(table); }
};
using TablePointer = std::unique_ptr<ColorTransformTable, TableDeleter>;

TEST(ColorTransformTable, AlphaOnlyFadesUseTheMultiplyModeFromSwf7) {
    PixelTarget target;
    target.swfVersion = 7;
    TablePointer fade(buildColorTransformTable(target, transformOf(128), false));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->mode, ColorTransformTable::kAlphaMultiply);
    EXPECT_EQ(fade->multipliers[ColorTransformTable::kAlpha], 128);
    target.swfVersion = 6;
    // The same fade in version 6 content gets full lookup tables instead of one multiplier: alpha
    // 255 becomes 255 * 128 / 256, cut to 127, and red is left as it was.
    TablePointer full(buildColorTransformTable(target, transformOf(128), false));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->mode, ColorTransformTable::kPremultiplied);
    EXPECT_EQ(full->alpha[255], 127);
    EXPECT_EQ(full->red[200], 200);
    // A transform that changes nothing gets no table at all, so a null result here means there is
    // nothing to apply.
    EXPECT_EQ(buildColorTransformTable(target, Zunder::ColorTransform{}, false), nullptr);
}

TEST(ColorTransformTable, ModeFollowsWhetherAlphaMayChange) {
    PixelTarget target;
    target.swfVersion = 9;
    struct Case {
        Zunder::ColorTransform transform;
        bool transparent;
        uint8_t mode;
    };
    // Colours can be looked up directly only while the pixels are opaque before and after. An
    // alpha offset of -1 turns 255 into 254 and rules that out, whereas +100 is clamped back to
    // 255 and does not. Transparent sources need the premultiplied mode even when the transform
    // leaves alpha alone.
    const Case cases[] = {
        {transformOf(256, 0, 512, -10), false, ColorTransformTable::kDirect},
        {transformOf(256, 0, 512, -10), true, ColorTransformTable::kPremultiplied},
        {transformOf(256, -1), false, ColorTransformTable::kPremultiplied},
        {transformOf(256, 100), false, ColorTransformTable::kDirect},
    };
    for (const Case& c : cases) {
        TablePointer table(buildColorTransformTable(target, c.transform, c.transparent));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->mode, c.mode);
    }
    TablePointer table(buildColorTransformTable(target, transformOf(256, 0, 512, -10), false));
    // Red is doubled, lowered by 10 and clamped: 0 gives -10 and so 0, 10 gives 10, and 200 gives
    // 390 and so 255.
    EXPECT_EQ(table->red[0], 0);
    EXPECT_EQ(table->red[10], 10);
    EXPECT_EQ(table->red[200], 255);
    EXPECT_EQ(table->multipliers[ColorTransformTable::kRed], 512);
    EXPECT_EQ(int16_t(table->offsets[ColorTransformTable::kRed]), -10);
}

TEST(ColorTransformTable, TransparentPixelsStayTransparent) {
    RasterGlobals globals;
    globals.buildTables(1);
    PixelTarget target;
    target.swfVersion = 9;
    TablePointer table(buildColorTransformTable(target, transformOf(256, 100), true));
    ASSERT_TRUE(table);
    // The offset of 100 would lend the clear pixel an alpha of its own, yet it has to stay clear.
    RGBI run[2] = {RGBI{}, RGBI{0, 0, 64, 128}};
    applyColorTransformTable(*table, globals.ReciprocalAlpha, run, 2);
    EXPECT_EQ(run[0], RGBI{});
    // Alpha 128 + 100: red is unpremultiplied to 127, then premultiplied by 229/256.
    EXPECT_EQ(run[1].alpha, 228);
    // The unpremultiplied red is 64 * 510 / 256, cut to 127. The factor is the new alpha plus one,
    // 229, and the result is 113.
    EXPECT_EQ(run[1].red, 127 * 229 >> 8);
    TablePointer group(buildGroupColorTransformTable(transformOf(64)));
    EXPECT_EQ(group->mode, ColorTransformTable::kAlphaMultiply);
    RGBI p{100, 100, 100, 200};
    applyColorTransformTable(*group, globals.ReciprocalAlpha, &p, 1);
    // A group's fade scales the four lanes alike by 64/256 and so needs no unpremultiplying: 100
    // becomes 25 and alpha 200 becomes 50.
    EXPECT_EQ(p, (RGBI{25, 25, 25, 50}));
}

}  // namespace
}  // namespace render
