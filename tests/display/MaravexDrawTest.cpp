// What the anti-aliased glyph drawing code settles before the engine renders: a font's
// identity in the cache keys, the outline size of font-engine fonts, pen quantisation
// and the skip counts of colour images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "display/swf/SCharacter.h"
#include "tests/display/MaravexGlyphFixtures.h"
#include "tests/display/WriterMovies.h"
#include "tests/display/WrittenMovie.h"
#include "text/classic/maravex/GlyphOutlineSource.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

using namespace textclassic;
namespace sw = swfwriter;

sw::MovieDescription drawFontMovie(const std::u16string& characters, const std::string& name,
                                   bool wideOffsets) {
    sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, characters);
    font.name = name;
    font.wideOffsets = wideOffsets;
    sw::MovieDescription movie = rendertest::baseMovie();
    movie.frames.push_back(sw::Frame{std::nullopt, {font}});
    return movie;
}

}  // namespace

TEST(MaravexDraw, FontIdentityHashesTheGlyphShapesOnly) {
    rendertest::WrittenMovie first(drawFontMovie(u"HTgo", "First", false));
    rendertest::WrittenMovie renamed(drawFontMovie(u"HTgo", "Another name", false));
    rendertest::WrittenMovie other(drawFontMovie(u"HTgi", "First", false));
    coreplayer::SCharacter* a = first.movie.findCharacter(1);
    coreplayer::SCharacter* b = renamed.movie.findCharacter(1);
    coreplayer::SCharacter* c = other.movie.findCharacter(1);
    ASSERT_TRUE(a && b && c);
    const uint32_t identity = Maravex::fontIdentity(*a);
    EXPECT_NE(identity, 0u);
    EXPECT_EQ(a->maravexIdentity, identity);
    // The name lies outside the hashed range; another glyph changes it.
    EXPECT_EQ(Maravex::fontIdentity(*b), identity);
    EXPECT_NE(Maravex::fontIdentity(*c), identity);
    // Computed once: a kept identity is returned as it is.
    a->maravexIdentity = 0x1234;
    EXPECT_EQ(Maravex::fontIdentity(*a), 0x1234u);
    EXPECT_FALSE(first.player.resourceLimitHit);

    // The hash covers the shapes after the code-table entry up to the code table.
    const uint8_t* data = b->movie->parser.buffer->data + b->dataPos;
    const uint32_t entry = uint32_t(b->glyphCount) * 2;
    const uint32_t codeTable = uint32_t(data[entry]) | uint32_t(data[entry + 1]) << 8;
    EXPECT_EQ(identity, Maravex::superFastHash(data + entry + 2, codeTable - entry - 2));
}

TEST(MaravexDraw, FontIdentityOfGlyphDataTooShortSignalsTheResourceLimit) {
    for (bool wide : {false, true}) {
        rendertest::WrittenMovie movie(drawFontMovie(u"HT", "Short", wide));
        coreplayer::SCharacter* font = movie.movie.findCharacter(1);
        ASSERT_TRUE(font);
        const uint32_t whole = font->dataLength;
        // The code table's offset past the data, then the code-table entry itself.
        const uint32_t entryEnd = uint32_t(font->glyphCount + 1) * (wide ? 4 : 2);
        for (uint32_t length : {entryEnd + 1, entryEnd - 1}) {
            font->dataLength = length;
            movie.player.resourceLimitHit = false;
            EXPECT_EQ(Maravex::fontIdentity(*font), 0u) << wide << " " << length;
            EXPECT_EQ(font->maravexIdentity, 0u);
            EXPECT_TRUE(movie.player.resourceLimitHit) << wide << " " << length;
        }
        font->dataLength = whole;
        movie.player.resourceLimitHit = false;
        EXPECT_NE(Maravex::fontIdentity(*font), 0u) << wide;
        EXPECT_FALSE(movie.player.resourceLimitHit);
    }
}

TEST(MaravexDraw, SuperFastHashSeedsWithTheLengthAndReadsEveryTailByte) {
    const uint8_t bytes[] = {0x41, 0x80, 0xFF, 0x07, 0x10, 0x81, 0xC3};
    std::vector<uint32_t> seen;
    for (uint32_t length = 1; length <= 7; length++) seen.push_back(Maravex::superFastHash(bytes, length));
    for (size_t i = 0; i < seen.size(); i++)
        for (size_t j = i + 1; j < seen.size(); j++) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    EXPECT_EQ(Maravex::superFastHash(nullptr, 0), 0u);
    // A change to any byte of a tail of one, two or three bytes changes the hash.
    for (uint32_t length : {5u, 6u, 7u}) {
        uint8_t changed[7];
        std::memcpy(changed, bytes, 7);
        changed[length - 1] ^= 0x80;
        EXPECT_NE(Maravex::superFastHash(changed, length), Maravex::superFastHash(bytes, length)) << length;
    }
}

TEST(MaravexDraw, PensQuantiseByFontKindGridFitAndAngle) {
    struct Case {
        bool fontEngine;
        uint32_t gridFit;
        float angle;
        float x, y;
        float expectX, expectY;
    };
    const float quarter = 3.141f / 2;
    for (const Case& c : {
             Case{false, kGridFitPixel, 0, 10.37f, 4.3f, 10.875f, 4.0f},
             Case{true, kGridFitPixel, 0, 10.37f, 4.3f, 10.375f, 4.0f},
             Case{false, kGridFitNone, 0, 10.37f, 4.3f, 10.5f, 4.5f},
             Case{true, kGridFitNone, 0, 10.37f, 4.3f, 10.5f, 4.5f},
             Case{false, kGridFitSubpixel, 0, 10.37f, 4.3f, 10.5f, 4.0f},
             Case{true, kGridFitSubpixel, 3.141f, 10.37f, 4.3f, 10.5f, 4.0f},
             // At 90° and 270° font-engine pens go to whole pixels across, halves along.
             Case{true, kGridFitPixel, quarter, 10.37f, 4.3f, 10.0f, 4.5f},
             Case{true, kGridFitNone, -quarter, 10.37f, 4.3f, 10.5f, 4.5f},
             Case{false, kGridFitPixel, quarter, 10.37f, 4.3f, 10.875f, 4.0f},
             // Any other angle leaves the pen alone.
             Case{false, kGridFitPixel, 0.4f, 10.37f, 4.3f, 10.37f, 4.3f},
             Case{true, kGridFitNone, std::nanf(""), 10.37f, 4.3f, 10.37f, 4.3f},
         }) {
        float x = c.x, y = c.y;
        Maravex::quantisePen(c.fontEngine, c.gridFit, Maravex::quantisedDegrees(c.angle), &x, &y);
        EXPECT_FLOAT_EQ(x, c.expectX) << c.fontEngine << " " << c.gridFit << " " << c.angle;
        EXPECT_FLOAT_EQ(y, c.expectY) << c.fontEngine << " " << c.gridFit << " " << c.angle;
    }
    // 3.141 stands for π: a quarter turn of exactly π/2 is still 90°.
    EXPECT_EQ(Maravex::quantisedDegrees(float(M_PI / 2)), 90);
    EXPECT_EQ(Maravex::quantisedDegrees(0.0005f), 0);
    float far = 3e9f, farY = -3e9f;
    Maravex::quantisePen(false, kGridFitPixel, 0, &far, &farY);
    EXPECT_EQ(far, 3e9f);
    EXPECT_EQ(farY, -3e9f);
}

TEST(MaravexDraw, FontEngineOutlinesAreHintedAtTheirPixelSizeOnlyWhenSnapped) {
    struct Case {
        uint32_t gridFit;
        int32_t degrees;
        float expect;
    };
    // 48 quarter pixels is 12 px; the x scale is 2, the y scale 3.
    for (const Case& c :
         {Case{kGridFitPixel, 0, 36}, Case{kGridFitSubpixel, 180, 36}, Case{kGridFitPixel, 90, 24},
          Case{kGridFitSubpixel, -90, 24}, Case{kGridFitNone, 0, 1024}, Case{kGridFitAutomatic, 0, 1024},
          Case{kGridFitPixel, 45, 1024}}) {
        EXPECT_FLOAT_EQ(Maravex::hintedOutlineSize(c.gridFit, c.degrees, 48, 2, 3), c.expect)
            << c.gridFit << " " << c.degrees;
    }
}

TEST(MaravexDraw, LcdSkipCountsCountEmptyPixelsRightToLeft) {
    GlyphImage* image = Maravex::newGlyphImage(nullptr, true, 6, 2, 0);
    const uint32_t rows[2][6] = {{0, 0xFF102030, 0x00405060, 0, 0x80000001, 0}, {0x00AABBCC, 0, 0, 0, 0, 0}};
    std::memcpy(image->pixels, rows, sizeof(rows));
    Maravex::encodeLcdSkipCounts(image);
    uint32_t got[2][6];
    std::memcpy(got, image->pixels, sizeof(got));
    // Inked pixels lose their alpha and keep their colour; empty ones count from 255 at
    // the right edge, or from 0 after an inked pixel.
    const uint32_t expect[2][6] = {{0x00000000, 0x00102030, 0x01405060, 0x00000000, 0x00000001, 0xFF000000},
                                   {0xFFAABBCC, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}};
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 6; i++) EXPECT_EQ(got[j][i], expect[j][i]) << i << ", " << j;
    Zunder::systemFree(image);
    // Grey images have no alpha to carry the counts.
    GlyphImage* grey = Maravex::newGlyphImage(nullptr, false, 2, 1, 0);
    grey->pixels[0] = 0;
    grey->pixels[1] = 9;
    Maravex::encodeLcdSkipCounts(grey);
    EXPECT_EQ(grey->pixels[0], 0);
    EXPECT_EQ(grey->pixels[1], 9);
    Zunder::systemFree(grey);
}

namespace {

// A font of one glyph (code 'A'): a square with a curved top, a triangle drawn on from
// its start and a square hole.
sw::Font drawSquareFont(int version) {
    const int32_t k = version == 3 ? 20 : 1;
    sw::Font font;
    font.id = 1;
    font.version = version;
    font.name = "Square";
    sw::Font::Glyph glyph;
    glyph.code = 'A';
    glyph.advance = 900;
    glyph.outline.fill0(1);
    glyph.outline.moveTo(100 * k, 0).lineTo(800 * k, 0).lineTo(800 * k, -600 * k);
    glyph.outline.curveTo(450 * k, -900 * k, 100 * k, -600 * k).lineTo(100 * k, 0);
    // A move back to the first move's point is dropped once: the triangle's lines go on
    // from where the square ended.
    glyph.outline.moveTo(100 * k, 0).lineTo(0, 0).lineTo(0, -100 * k).lineTo(100 * k, 0);
    glyph.outline.moveTo(300 * k, -200 * k)
        .lineTo(300 * k, -400 * k)
        .lineTo(600 * k, -400 * k)
        .lineTo(600 * k, -200 * k)
        .lineTo(300 * k, -200 * k);
    font.glyphs.push_back(glyph);
    return font;
}

sw::MovieDescription drawSquareMovie(int version) {
    sw::MovieDescription movie = rendertest::baseMovie();
    movie.frames.push_back(sw::Frame{std::nullopt, {drawSquareFont(version)}});
    return movie;
}

}  // namespace

TEST(MaravexDraw, GlyphShapesBecomeOutlinesInFontUnits) {
    for (int version : {2, 3}) {
        rendertest::WrittenMovie written(drawSquareMovie(version));
        coreplayer::SCharacter* font = written.movie.findCharacter(1);
        ASSERT_TRUE(font);
        GlyphOutlineSource source;
        ASSERT_TRUE(source.fromShape(*font, 'A')) << version;
        const GlyphOutline& o = source.outline;
        const std::vector<OutlineCommand> expect = {
            {kOutlineMoveTo, 100, 0, 0, 0},   {kOutlineLineTo, 800, 0, 0, 0},
            {kOutlineLineTo, 800, 600, 0, 0}, {kOutlineCurveTo, 100, 600, 450, 900},
            {kOutlineLineTo, 100, 0, 0, 0},   {kOutlineLineTo, 0, 0, 0, 0},
            {kOutlineLineTo, 0, 100, 0, 0},   {kOutlineLineTo, 100, 0, 0, 0},
            {kOutlineMoveTo, 300, 200, 0, 0}, {kOutlineLineTo, 300, 400, 0, 0},
            {kOutlineLineTo, 600, 400, 0, 0}, {kOutlineLineTo, 600, 200, 0, 0},
            {kOutlineLineTo, 300, 200, 0, 0}};
        ASSERT_EQ(o.commandCount, expect.size()) << version;
        EXPECT_EQ(o.contourCount, 2u);
        for (size_t n = 0; n < expect.size(); n++) {
            EXPECT_EQ(o.commands[n].type, expect[n].type) << version << " " << n;
            EXPECT_FLOAT_EQ(o.commands[n].x, expect[n].x) << version << " " << n;
            EXPECT_FLOAT_EQ(o.commands[n].y, expect[n].y) << version << " " << n;
            EXPECT_FLOAT_EQ(o.commands[n].cx, expect[n].cx) << version << " " << n;
            EXPECT_FLOAT_EQ(o.commands[n].cy, expect[n].cy) << version << " " << n;
        }
        // The box of the edges, control point included.
        EXPECT_FLOAT_EQ(o.xMin, 0);
        EXPECT_FLOAT_EQ(o.xMax, 800);
        EXPECT_FLOAT_EQ(o.yMin, 0);
        EXPECT_FLOAT_EQ(o.yMax, 900);
        EXPECT_EQ(o.unitsPerEm, 1024.0f);
        EXPECT_EQ(o.code, uint32_t('A'));

        // The engine draws the font's glyph as it draws the same outline given directly.
        std::vector<OutlineCommand> direct = expect;
        GlyphOutline given = o;
        given.commands = direct.data();
        maravextest::OwnedImplicitGlyph fromFont(o), fromHand(given);
        GlyphRenderRequest request;
        request.size = 24;
        request.penX = 3.25f;
        request.penY = 30;
        request.outsideCutoff = -0.56f;
        request.insideCutoff = 0.5f;
        GlyphRenderAttributes attributes;
        GlyphPlacement placement;
        GlyphScales scales;
        Maravex::computeGlyphPlacement(nullptr, fromFont.glyph, request, &attributes, &placement, &scales,
                                       nullptr, true);
        ASSERT_GT(placement.width, 10);
        GlyphImage* a = Maravex::newGlyphImage(nullptr, false, placement.width, placement.height, 0);
        GlyphImage* b = Maravex::newGlyphImage(nullptr, false, placement.width, placement.height, 0);
        Maravex::renderImplicitGlyph(nullptr, fromFont.glyph, attributes, a);
        Maravex::renderImplicitGlyph(nullptr, fromHand.glyph, attributes, b);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, a->pixelBytes()), 0) << version;
        // The hole is clear and the body inked.
        uint64_t total = 0;
        for (size_t n = 0; n < a->pixelBytes(); n++) total += a->pixels[n];
        EXPECT_GT(total, 255u * 40) << version;
        Zunder::systemFree(a);
        Zunder::systemFree(b);
        EXPECT_FALSE(written.player.resourceLimitHit);
    }
}

TEST(MaravexDraw, MissingAndTruncatedGlyphShapesGiveNoOutline) {
    rendertest::WrittenMovie written(drawSquareMovie(3));
    coreplayer::SCharacter* font = written.movie.findCharacter(1);
    ASSERT_TRUE(font);
    GlyphOutlineSource source;
    // A code the font lacks: no outline and no signal.
    EXPECT_FALSE(source.fromShape(*font, 'B'));
    EXPECT_FALSE(written.player.resourceLimitHit);
    EXPECT_EQ(source.outline.commands, nullptr);
    // Glyph data that ends inside the glyph's shape, inside the offset table, or before
    // its first byte.
    const uint32_t whole = font->dataLength;
    const uint8_t* data = font->movie->parser.buffer->data + font->dataPos;
    const uint32_t shapeStart = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    for (uint32_t length : {shapeStart + 6, 3u, shapeStart}) {
        font->dataLength = length;
        written.player.resourceLimitHit = false;
        EXPECT_FALSE(source.fromShape(*font, 'A')) << length;
        EXPECT_TRUE(written.player.resourceLimitHit) << length;
        EXPECT_EQ(source.outline.commands, nullptr);
    }
    font->dataLength = whole;
    written.player.resourceLimitHit = false;
    EXPECT_TRUE(source.fromShape(*font, 'A'));
    // Building again releases the previous outline first.
    EXPECT_TRUE(source.fromShape(*font, 'A'));
    EXPECT_EQ(source.outline.commandCount, 13u);
}

TEST(MaravexDraw, HanAndHiraganaOfNewerMoviesFitAutomatically) {
    struct Case {
        uint32_t gridFit;
        float angle;
        uint32_t version;
        uint32_t code;
        uint32_t expect;
    };
    for (const Case& c : {Case{kGridFitPixel, 0, 10, 0x4E2D, kGridFitAutomatic},  // Han
                          Case{kGridFitPixel, 0, 11, 0x3042, kGridFitAutomatic},  // Hiragana
                          Case{kGridFitPixel, 0, 9, 0x4E2D, kGridFitPixel},
                          Case{kGridFitPixel, 0, 10, 0x30A2, kGridFitPixel},  // Katakana
                          Case{kGridFitPixel, 0, 10, 'H', kGridFitPixel},
                          Case{kGridFitSubpixel, 0, 10, 0x4E2D, kGridFitSubpixel},
                          Case{kGridFitNone, 0, 10, 0x4E2D, kGridFitNone},
                          Case{kGridFitPixel, 0.3f, 10, 0x4E2D, kGridFitNone},
                          Case{kGridFitSubpixel, -0.3f, 10, 'H', kGridFitNone}}) {
        EXPECT_EQ(Maravex::renderGridFit(c.gridFit, c.angle, c.version, c.code), c.expect)
            << c.gridFit << " " << c.angle << " " << c.version << " " << c.code;
    }
    // Turned by 0.0005 radians with grid fit on, text counts as unrotated.
    EXPECT_EQ(Maravex::settledAngle(kGridFitPixel, 0.0005f), 0.0f);
    EXPECT_EQ(
        Maravex::renderGridFit(kGridFitPixel, Maravex::settledAngle(kGridFitPixel, 0.0005f), 10, 0x4E2D),
        kGridFitAutomatic);
    EXPECT_EQ(Maravex::settledAngle(kGridFitNone, 0.0005f), 0.0005f);
    EXPECT_EQ(Maravex::settledAngle(kGridFitPixel, -0.002f), -0.002f);
}
