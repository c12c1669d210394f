// The glyph coverage rasterizer: exact-area cases that can be worked out by hand, the
// LCD filters, and anti-aliased glyph bitmaps against FreeType's own unhinted bitmaps of
// the same Debian fonts.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <tuple>

#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontInstance.h"

namespace coreplayer {
namespace {

using namespace fonttest;

constexpr int32_t kOne = kFixedOne;

// Draws closed polygons (16.16 corners) through a scan converter and returns its bytes.
struct Coverage {
    // Left, top, right and bottom in whole pixels, right and bottom exclusive: a square from 1 to
    // 3 gives {1, 1, 3, 3} and four samples.
    int32_t bounds[4];
    std::vector<uint8_t> bytes;
};

// Feeds the converter one move and then lines per polygon, through its slots table. finish settles
// the bounds, and only then can sampleCount size the buffer that fill writes to. The bounds are
// copied out before release. A polygon needs at least one corner.
Coverage rasterize(const std::vector<std::vector<FontPoint>>& polygons) {
    FontStatus status = 0;
    ScanConverter converter;
    converter.init(processFontAllocator(), &status);
    for (const auto& polygon : polygons) {
        PathElement move{kPathMove, {}, {polygon[0]}};
        converter.slots.moveTo(&converter.slots, move);
        // Runs one past the last corner so that the modulo closes the polygon: for a square, i = 4
        // draws from corner 3 back to corner 0.
        for (size_t i = 1; i <= polygon.size(); ++i) {
            PathElement line{kPathLine, polygon[i - 1], {polygon[i % polygon.size()]}};
            converter.slots.lineTo(&converter.slots, line);
        }
    }
    converter.finish();
    Coverage result{{converter.bounds[0], converter.bounds[1], converter.bounds[2], converter.bounds[3]}, {}};
    result.bytes.resize(converter.sampleCount());
    GlyphBitmap bitmap;
    bitmap.buffer = result.bytes.data();
    bitmap.capacity = uint32_t(result.bytes.size());
    converter.fill(bitmap);
    EXPECT_EQ(status, 0u);
    converter.release();
    return result;
}

std::vector<FontPoint> square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
// The same corners in the opposite order flip the winding, which makes a square drawn inside
// another one a hole under the nonzero rule.
std::vector<FontPoint> reversed(std::vector<FontPoint> points) {
    return {points.rbegin(), points.rend()};
}

TEST(GlyphCoverage, AreasOfSquaresFollowTheNonzeroRule) {
    struct Case {
        const char* name;
        std::vector<std::vector<FontPoint>> polygons;
        std::array<int32_t, 4> bounds;
        std::vector<uint8_t> bytes;
    };
    // Half coverage is 127.5 and comes out as 128. Where squares of the same winding overlap the
    // winding is 2, still fully covered; with opposite winding it is 0. The triangle fills pixel
    // (0,0), halves its right and lower neighbours and touches pixel (1,1) only at a corner, hence
    // 255, 128, 128, 0.
    std::vector<Case> cases = {
        {"empty", {}, {0, 0, 0, 0}, {}},
        {"whole pixels", {square(kOne, kOne, 3 * kOne, 3 * kOne)}, {1, 1, 3, 3}, {255, 255, 255, 255}},
        {"half pixels", {square(kOne / 2, 0, 3 * kOne / 2, kOne)}, {0, 0, 2, 1}, {128, 128}},
        {"overlap of the same winding",
         {square(0, 0, 2 * kOne, kOne), square(kOne, 0, 3 * kOne, kOne)},
         {0, 0, 3, 1},
         {255, 255, 255}},
        {"hole of the opposite winding",
         {square(0, 0, 3 * kOne, kOne), reversed(square(kOne, 0, 2 * kOne, kOne))},
         {0, 0, 3, 1},
         {255, 0, 255}},
        {"triangle", {{{0, 0}, {2 * kOne, 0}, {0, 2 * kOne}}}, {0, 0, 2, 2}, {255, 128, 128, 0}},
    };
    for (const Case& c : cases) {
        Coverage coverage = rasterize(c.polygons);
        EXPECT_EQ((std::array<int32_t, 4>{coverage.bounds[0], coverage.bounds[1], coverage.bounds[2],
                                          coverage.bounds[3]}),
                  c.bounds)
            << c.name;
        EXPECT_EQ(coverage.bytes, c.bytes) << c.name;
    }
}

TEST(GlyphCoverage, CoordinatesBeyondTheRasterAreRefused) {
    FontStatus status = 0;
    ScanConverter converter;
    converter.init(processFontAllocator(), &status);
    PathElement move{kPathMove, {}, {{0, 0}}};
    converter.slots.moveTo(&converter.slots, move);
    // INT32_MAX in 16.16 is just under 32768 pixels, too far for the raster. The error is expected
    // from lineTo itself, and finish must then leave nothing to fill, so that no buffer is sized
    // from the refused point.
    PathElement far{kPathLine, {0, 0}, {{0, INT32_MAX}}};
    converter.slots.lineTo(&converter.slots, far);
    EXPECT_EQ(status, 0x1822F11u);
    converter.finish();
    EXPECT_EQ(converter.sampleCount(), 0u);
    converter.release();
}

TEST(GlyphCoverage, LcdFiltersSpreadEachSample) {
    struct Case {
        void (*filter)(GlyphBitmap&);
        std::vector<uint8_t> in, out;
    };
    // Each pass takes a copy because the filter works in place on c.in. The weights keep the sum:
    // 3 * 85 = 255 over three samples for the light filter, and 7 + 78 + 85 + 78 + 7 = 255 over
    // five for the normal one.
    for (Case c : {Case{lcdFilterLight, {0, 0, 255, 0, 0}, {0, 85, 85, 85, 0}},
                   Case{lcdFilterNormal, {0, 0, 0, 255, 0, 0, 0}, {0, 7, 78, 85, 78, 7, 0}}}) {
        GlyphBitmap bitmap;
        bitmap.width = bitmap.rowBytes = int32_t(c.in.size());
        bitmap.height = 1;
        bitmap.buffer = c.in.data();
        c.filter(bitmap);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(GlyphCoverage, LcdBoundsWidenForTheFilterAndAlignToSampleGroups) {
    // The box is 5 samples wide. A margin of two gives -2 to 7, and rounding outward to multiples
    // of three gives -3 and 9; a margin of one gives -1 to 6, hence -3 and 6.
    for (auto [flags, left, right] : {std::tuple{0u, -3, 9}, {8u, -3, 6}}) {
        FontStatus status = 0;
        ScanConverter converter;
        converter.init(processFontAllocator(), &status);
        converter.box = FontBox{0, 0, 5 * kOne, kOne};
        converter.finish();
        converter.adjustBounds(2, flags);
        EXPECT_EQ(converter.bounds[0], left);
        EXPECT_EQ(converter.bounds[2], right);
        converter.release();
    }
}

// FreeType's rasterizer is exact on straight lines, so the flattened glyph outline drawn
// by both must agree pixel by pixel: each within 2/255 and the totals alike.
struct FreeTypeRaster {
    FT_Library library = nullptr;
    FreeTypeRaster() { FT_Init_FreeType(&library); }
    ~FreeTypeRaster() { FT_Done_FreeType(library); }

    // Rebuilds a FreeType outline from the converter's flattened segments and renders it into a
    // bitmap of the converter's own bounds, so both results have the same size and origin. It
    // needs finish to have run and the segments not yet reset or released.
    std::vector<uint8_t> draw(const ScanConverter& converter) {
        const int32_t* b = converter.bounds;
        int32_t width = b[2] - b[0], height = b[3] - b[1];
        std::vector<FT_Vector> points;
        std::vector<short> ends;
        for (uint32_t i = 0; i < converter.segments.count; ++i) {
            const ScanSegment& s = converter.segments[i];
            // A contour's end is the index of its last point, so the previous contour is closed
            // before the new start point is added. Two squares of four segments give 5 points each
            // and the ends 4 and 9.
            if (s.startsContour) {
                if (!points.empty()) ends.push_back(short(points.size() - 1));
                points.push_back(toFreeType(s.from, b));
            }
            points.push_back(toFreeType(s.to, b));
        }
        if (!points.empty()) ends.push_back(short(points.size() - 1));
        // Tag 1 marks a point on the curve, so FreeType joins all the points with straight lines.
        std::vector<char> tags(points.size(), 1);
        FT_Outline outline{};
        outline.n_points = short(points.size());
        outline.n_contours = short(ends.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
        // Without the even-odd flag FreeType fills by the nonzero rule, like the converter.
        outline.flags = FT_OUTLINE_NONE;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        FT_Bitmap bitmap{};
        bitmap.width = unsigned(width);
        bitmap.rows = unsigned(height);
        // A positive pitch means the top row comes first, which matches the converter's rows
        // because toFreeType has flipped y.
        bitmap.pitch = width;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        bitmap.num_grays = 256;
        bitmap.buffer = pixels.data();
        if (!pixels.empty()) FT_Outline_Get_Bitmap(library, &outline, &bitmap);
        return pixels;
    }
    // 16.16 y-down device points to 26.6 y-up bitmap points.
    static FT_Vector toFreeType(FontPoint p, const int32_t* b) {
        // 16.16 has ten more fraction bits than 26.6, hence 1024. With a bottom bound of 3, y =
        // 1.5 pixels becomes (196608 - 98304) / 1024 = 96, that is 1.5 * 64 above the bottom edge.
        // The shift is done in 64 bits so that large bounds do not overflow.
        return {FT_Pos((int64_t{p.x} - (int64_t{b[0]} << 16)) / 1024),
                FT_Pos(((int64_t{b[3]} << 16) - p.y) / 1024)};
    }
};

TEST(GlyphCoverage, GlyphCoverageMatchesFreeTypesRasterOfTheSameLines) {
    FreeTypeRaster freetype;
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr);
        FontStatus status = 0;
        FontInstance* instance =
            FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 1, 0);
        ASSERT_NE(instance, nullptr);
        instance->setOutlineFormat(&status, 1);
        ScanConverter converter;
        converter.init(processFontAllocator(), &status);
        for (int pixels : {9, 16, 40}) {
            // Quarter pixels keep every point on FreeType's 26.6 grid.
            GlyphRequest request{pixels << 16, 0, 0, -(pixels << 16), 0x4000, 0x8000};
            for (const char* text = "AgW&@%e0Rj"; *text; ++text) {
                FontStatus local = 0;
                uint32_t glyph = glyphForChar(&local, opened.font, uint32_t(*text));
                Outline outline;
                instance->getOutline(&status, glyph, request, outline);
                ASSERT_EQ(status, 0u);
                converter.reset();
                FontPoint current;
                // The buffer holds a type word and then its points as x, y pairs, so a move or
                // line takes 3 words and a quad 5. An element does not store its start point;
                // current carries it over from the one before.
                for (uint32_t at = 0; at < outline.wordCount;) {
                    PathElement element{outline.buffer[at], current, {}};
                    uint32_t count = element.type == kPathQuad ? 2 : 1;
                    // Clearing the low ten bits rounds down to a multiple of 1/64 pixel, for
                    // example 0x4567 to 0x4400.
                    for (uint32_t i = 0; i < count; ++i)
                        element.points[i] = {int32_t(outline.buffer[at + 1 + 2 * i]) & ~0x3FF,
                                             int32_t(outline.buffer[at + 2 + 2 * i]) & ~0x3FF};
                    PathSlots& slots = converter.slots;
                    (element.type == kPathMove   ? slots.moveTo
                     : element.type == kPathLine ? slots.lineTo
                                                 : slots.quadTo)(&slots, element);
                    current = element.points[count - 1];
                    at += 1 + 2 * count;
                }
                std::free(outline.buffer);
                // Flattened points on the 26.6 grid too, for FreeType to read them exactly.
                for (uint32_t i = 0; i < converter.segments.count; ++i) {
                    // Flattening a quad creates points off the grid. Equal end points are masked
                    // to equal values, so neighbouring segments still meet, and this has to happen
                    // before finish and fill use the segments.
                    ScanSegment& s = converter.segments[i];
                    s.from = {s.from.x & ~0x3FF, s.from.y & ~0x3FF};
                    s.to = {s.to.x & ~0x3FF, s.to.y & ~0x3FF};
                }
                converter.finish();
                std::vector<uint8_t> ours(converter.sampleCount());
                GlyphBitmap bitmap;
                bitmap.buffer = ours.data();
                bitmap.capacity = uint32_t(ours.size());
                converter.fill(bitmap);
                std::vector<uint8_t> theirs = freetype.draw(converter);
                ASSERT_EQ(ours.size(), theirs.size());
                long ourTotal = 0, theirTotal = 0;
                for (size_t i = 0; i < ours.size(); ++i) {
                    ASSERT_NEAR(ours[i], theirs[i], 2)
                        << path << " '" << *text << "' " << pixels << "px sample " << i;
                    ourTotal += ours[i], theirTotal += theirs[i];
                }
                // Edge samples may round one unit apart, and not always the same way.
                EXPECT_NEAR(ourTotal, theirTotal, 1 + theirTotal / 100) << path << " '" << *text << "'";
            }
        }
        converter.release();
        FontInstance::destroy(instance);
    }
}

// The glyph bitmaps of the instance cover what FreeType's unhinted bitmaps cover: the
// same pixel bounds (within the pixel that control points may add to FreeType's box) and
// the same total within what two curve flattenings differ by. TrueType and CFF fonts.
TEST(GlyphCoverage, GlyphBitmapsCoverWhatFreeTypesUnhintedBitmapsCover) {
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    std::vector<std::string> paths = debianFonts();
    paths.insert(paths.end(), debianCffFonts().begin(), debianCffFonts().begin() + 3);
    for (const std::string& path : paths) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        FontStatus status = 0;
        FontInstance* instance =
            FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 1, 0);
        ASSERT_NE(instance, nullptr);
        // Carried from glyph to glyph, so its buffer outlives each renderGlyph call and is freed
        // once, after both sizes are done.
        GlyphBitmap bitmap;
        for (int pixels : {12, 32}) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
            GlyphRequest request{pixels << 16, 0, 0, -(pixels << 16), 0, 0};
            for (const char* text = "AgW&@%e0Rj"; *text; ++text) {
                FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(*text));
                ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
                // Refers to the face's glyph slot, which the next FT_Load_Glyph overwrites, so it
                // is used up within this pass.
                const FT_Bitmap& theirs = face->glyph->bitmap;
                instance->renderGlyph(&status, glyph, request, bitmap);
                ASSERT_EQ(status, 0u);
                EXPECT_NEAR(bitmap.left, face->glyph->bitmap_left, 1) << path << " '" << *text << "'";
                // FreeType measures bitmap_top upwards from the baseline while bitmap.top counts
                // downwards, hence the sign.
                EXPECT_NEAR(bitmap.top, -face->glyph->bitmap_top, 1) << path << " '" << *text << "'";
                EXPECT_NEAR(bitmap.width, int(theirs.width), 1) << path << " '" << *text << "'";
                EXPECT_NEAR(bitmap.height, int(theirs.rows), 1) << path << " '" << *text << "'";
                long ourTotal = 0, theirTotal = 0;
                for (int i = 0; i < bitmap.height * bitmap.rowBytes; ++i) ourTotal += bitmap.buffer[i];
                for (unsigned y = 0; y < theirs.rows; ++y)
                    for (unsigned x = 0; x < theirs.width; ++x)
                        theirTotal += theirs.buffer[int(y) * theirs.pitch + int(x)];
                EXPECT_NEAR(ourTotal, theirTotal, theirTotal / 10) << path << " '" << *text << "' " << pixels;
                // Both advances are 16.16; dropping ten bits compares them in units of 1/64 pixel.
                EXPECT_NEAR(bitmap.advance.x >> 10, face->glyph->linearHoriAdvance >> 10, 1);
            }
        }
        std::free(bitmap.buffer);
        FontInstance::destroy(instance);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

TEST(GlyphCoverage, MonochromeAndLcdBitmapsHaveTheirRowsAndWidths) {
    OpenedFont opened(readFontFile(debianFonts()[0]));
    ASSERT_NE(opened.font, nullptr);
    FontStatus status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 0, 0);
    ASSERT_NE(instance, nullptr);
    FontStatus local = 0;
    uint32_t glyph = glyphForChar(&local, opened.font, 'W');
    GlyphRequest request{20 << 16, 0, 0, -(20 << 16), (3 << 16) + 0x4000, 7 << 16};
    GlyphBitmap gray, mono, lcd;
    // One instance renders the same request as gray (1), monochrome (0) and LCD (2). The kind has
    // to be set before each call, and each result gets a bitmap of its own so that they can be
    // compared afterwards.
    instance->setRenderKind(&status, 1);
    instance->renderGlyph(&status, glyph, request, gray);
    instance->setRenderKind(&status, 0);
    instance->renderGlyph(&status, glyph, request, mono);
    instance->setRenderKind(&status, 2);
    instance->renderGlyph(&status, glyph, request, lcd);
    ASSERT_EQ(status, 0u);
    // Eight pixels to a byte, rounded up: 17 pixels take 3 bytes.
    EXPECT_EQ(mono.rowBytes, (gray.width + 7) / 8);
    EXPECT_EQ(mono.width, gray.width);
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. A bit is set when the gray
    // sample is at least 128, about half covered.
    for (int y = 0; y < gray.height; ++y)
        for (int x = 0; x < gray.width; ++x)
            ASSERT_EQ((mono.buffer[y * mono.rowBytes + x / 8] >> (7 - x % 8)) & 1,
                      gray.buffer[y * gray.rowBytes + x] >= 128 ? 1 : 0);
    EXPECT_EQ(lcd.rowBytes, 3 * lcd.width);
    EXPECT_GE(lcd.width, gray.width);  // widened by the filter's margins
    // The LCD filter spreads samples along the row only, so neither the top nor the advance may
    // change.
    EXPECT_EQ(gray.top, lcd.top);
    EXPECT_EQ(gray.advance.x, lcd.advance.x);
    for (GlyphBitmap* bitmap : {&gray, &mono, &lcd}) std::free(bitmap->buffer);
    FontInstance::destroy(instance);
}

}  // namespace
}  // namespace coreplayer
