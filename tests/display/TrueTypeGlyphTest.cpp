// TrueType glyph loading and the outlines of the font instance: every glyph of the
// Debian fonts against FreeType's unscaled points, scaled outlines against FreeType's
// unhinted outlines, and hostile glyph data.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/display/FreeTypeOutlines.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/TrueTypeInstance.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// The loader keeps a pointer to the font, so the font must outlive it. For 2048 units per em the
// scale is 32 pixels per em in 16.16, and 32 times 64 gives 2048 again: coordinates pass through
// at their own values.
TtGlyphLoader unscaledLoader(const SfntFont* font) {
    TtGlyphLoader loader;
    loader.font = font;
    uint32_t length = 0, version = 0;
    ttReadMaxProfile(font, loader.maxp, length, version);
    // One font unit to one 26.6 unit: pixels per em = unitsPerEm / 64.
    loader.x = loader.y = {int32_t((font->unitsPerEm << 16) / 64), font->unitsPerEm};
    return loader;
}

// The glyph's points, contours and advance at the font's units against FreeType's.
void expectFreeTypesUnscaledPoints(const TtGlyphLoader& loader, TtGlyphZone& zone, FreeTypeFace& ft,
                                   uint32_t glyph, const std::string& what) {
    // Components placed by a 2.14 transform may round one unit apart.
    ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0) << what;
    // The format has to be read before the next load. Without recursion a composite stays marked
    // as one; the full load that follows replaces it with a plain outline.
    int tolerance = ft.face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE ? 1 : 0;
    ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_SCALE), 0) << what;
    // This refers to the glyph slot of the face, which the next FT_Load_Glyph overwrites.
    const FT_Outline& expected = ft.face->glyph->outline;
    ASSERT_EQ(ttLoadGlyphZone(loader, glyph, zone), 0) << what;
    ASSERT_EQ(zone.points.count, uint32_t(expected.n_points)) << what;
    ASSERT_EQ(zone.contourEnds.count, uint32_t(expected.n_contours)) << what;
    for (int i = 0; i < expected.n_contours; ++i)
        ASSERT_EQ(zone.contourEnds[i], expected.contours[i]) << what;
    for (int i = 0; i < expected.n_points; ++i) {
        // FreeType moves the horizontal origin (xMin less the side bearing) to 0.
        ASSERT_NEAR(zone.points[i].x - zone.phantom[0].x, expected.points[i].x, tolerance)
            << what << " point " << i;
        ASSERT_NEAR(zone.points[i].y, expected.points[i].y, tolerance) << what << " point " << i;
        // Bit 0 of a FreeType tag marks a point on the curve; the other bits are not compared.
        ASSERT_EQ(zone.onCurve[i], expected.tags[i] & 1) << what << " point " << i;
    }
    // The first two phantom points are the horizontal origin and the advance point, so their
    // distance is the advance width.
    ASSERT_EQ(zone.phantom[1].x - zone.phantom[0].x, ft.face->glyph->metrics.horiAdvance) << what;
}

TEST(TrueTypeGlyph, EveryGlyphHasFreeTypesUnscaledPoints) {
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr) << path;
        FreeTypeFace ft(path);
        ASSERT_NE(ft.face, nullptr);
        TtGlyphLoader loader = unscaledLoader(opened.font);
        FontStatus status = 0;
        // One zone serves all glyphs of a font, so points or contours left over from an earlier
        // glyph would show up as a mismatch.
        TtGlyphZone zone;
        zone.init(processFontAllocator(), &status);
        // A fatal assertion leaves only the helper, not this loop, so the loop asks for the
        // failure itself. It then ends normally and the zone is still released.
        for (FT_Long glyph = 0; glyph < ft.face->num_glyphs && !HasFatalFailure(); ++glyph)
            expectFreeTypesUnscaledPoints(loader, zone, ft, uint32_t(glyph),
                                          path + " glyph " + std::to_string(glyph));
        zone.release();
    }
}

// Composites whose components carry different transforms: each component is placed by
// its own transform, the identity when it gives none, never by the one before it.
TEST(TrueTypeGlyph, EachComponentHasItsOwnTransform) {
    struct Case {
        const char* path;
        char32_t character;
        const char* components;
    };
    // Each case pairs a transformed component with a plain one. A transform carried over from the
    // first to the second would move the plain component's points.
    const Case cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", U'\u010F', "a scaled caron, a plain d"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", U'\u010F',
         "a scaled caron, a plain d"},
        {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", U'\uAB62',
         "a c turned half round, a plain e"},
        {"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", U'\u2E46',
         "U+2E45 turned half round, then plain"},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.path) + " (" + c.components + ")";
        OpenedFont opened(readFontFile(c.path));
        ASSERT_NE(opened.font, nullptr) << what;
        FreeTypeFace ft(c.path);
        ASSERT_NE(ft.face, nullptr) << what;
        FontStatus status = 0;
        uint32_t glyph = glyphForChar(&status, opened.font, uint32_t(c.character));
        ASSERT_EQ(glyph, FT_Get_Char_Index(ft.face, FT_ULong(c.character))) << what;
        ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0) << what;
        // Makes sure the font file still builds this character from two components; otherwise the
        // case would pass without testing anything. The count can be read here because the glyph
        // was loaded without recursion.
        ASSERT_EQ(ft.face->glyph->num_subglyphs, 2u) << what;
        TtGlyphLoader loader = unscaledLoader(opened.font);
        TtGlyphZone zone;
        zone.init(processFontAllocator(), &status);
        expectFreeTypesUnscaledPoints(loader, zone, ft, glyph, what);
        zone.release();
    }
}

TEST(TrueTypeGlyph, ScaledOutlinesMatchFreeTypesUnhintedOutlines) {
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr);
        FreeTypeFace ft(path);
        FontStatus status = 0;
        FontInstance* instance =
            FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 1, 0);
        ASSERT_NE(instance, nullptr) << std::hex << status;
        // Format 1 gives quadratic curves, the kind TrueType outlines consist of, so the elements
        // can be compared one to one with FreeType's.
        instance->setOutlineFormat(&status, 1);
        EXPECT_EQ(instance->glyphCount(), uint32_t(ft.face->num_glyphs));
        for (int pixels : {11, 24, 97}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels));
            GlyphRequest request;
            // The matrix is in 16.16 with pixels per em as its scale: 24 pixels are 24 << 16. The
            // off-diagonal entries keep their defaults.
            request.a = request.d = pixels << 16;
            // Every seventh glyph is taken, at each of the three sizes.
            for (FT_Long glyph = 0; glyph < ft.face->num_glyphs; glyph += 7) {
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(glyph), FT_LOAD_NO_HINTING), 0);
                Outline outline;
                instance->getOutline(&status, uint32_t(glyph), request, outline);
                ASSERT_EQ(status, 0u) << path << " glyph " << glyph;
                std::vector<Element> ours = elementsOf(outline),
                                     theirs = freeTypeElements(ft.face->glyph->outline);
                // The elements were read out before this point; only the buffer goes, and the
                // advance used below is a member of the outline itself.
                std::free(outline.buffer);
                ASSERT_EQ(ours.size(), theirs.size()) << path << " glyph " << glyph;
                for (size_t i = 0; i < ours.size(); ++i) {
                    ASSERT_EQ(ours[i].type, theirs[i].type) << path << " glyph " << glyph << " element " << i;
                    for (size_t p = 0; p < ours[i].points.size(); ++p) {
                        ASSERT_NEAR(ours[i].points[p].x, theirs[i].points[p].x, 1)
                            << path << " glyph " << glyph;
                        ASSERT_NEAR(ours[i].points[p].y, theirs[i].points[p].y, 1)
                            << path << " glyph " << glyph;
                    }
                }
                // The linear advance is in 16.16 pixels and is not rounded to whole pixels.
                // Divided by 1024, both values are in 64ths of a pixel, so the tolerance is one
                // 64th.
                ASSERT_NEAR(outline.advance.x / 1024.0, ft.face->glyph->linearHoriAdvance / 1024.0, 1.0);
            }
        }
        FontInstance::destroy(instance);
    }
}

// A font of the given glyf entries (loca short format) with a maxp of the given limits.
std::vector<uint8_t> glyphFont(const std::vector<std::vector<uint8_t>>& glyphs,
                               uint32_t maxComponentDepth = 1, uint32_t locaExtra = 0) {
    Bytes glyf, loca;
    for (const auto& glyph : glyphs) {
        // The short format stores half the offset, so each glyph must start at an even one. That
        // is why odd glyphs are padded below. A 34-byte square followed by another glyph gives the
        // entries 0 and 17.
        loca.u16(uint32_t(glyf.data.size() / 2));
        glyf.bytes(glyph);
        if (glyf.data.size() % 2) glyf.u8(0);
    }
    // One entry more than there are glyphs, marking the end of the last. The extra is in units of
    // two bytes too: 0x4000 puts the end 32768 bytes too far.
    loca.u16(uint32_t(glyf.data.size() / 2) + locaExtra);
    Bytes maxp;
    // These limits are what the composite cases run into: 64 points and 8 contours, then four
    // components for one composite and the given nesting depth. The table comes to 32 bytes, the
    // full length of version 1.0.
    maxp.u32(0x10000).u16(uint32_t(glyphs.size())).u16(64).u16(8).u16(64).u16(8).u16(2).zeros(12);
    maxp.u16(4).u16(maxComponentDepth);
    Bytes hmtx;
    // Every glyph has an advance of 500 and no side bearing. The count in hhea must match the
    // number of these full entries.
    for (size_t i = 0; i < glyphs.size(); ++i) hmtx.u16(500).u16(0);
    Tables tables = minimalTables();
    tables["glyf"] = glyf.data;
    tables["loca"] = loca.data;
    tables["maxp"] = maxp.data;
    tables["hmtx"] = hmtx.data;
    tables["hhea"] = hheaTable(800, -200, 0, uint32_t(glyphs.size()));
    return buildSfnt(tables);
}

// A simple glyph: header, the end points, no instructions, one flag byte per point
// (on-curve, both coordinates as 16-bit deltas) and the deltas.
std::vector<uint8_t> simpleGlyph(const std::vector<uint32_t>& ends, int contours = -100) {
    Bytes b;
    // A contour count of -100 stands for the number of end points given. Another value is written
    // as it is, cut to 16 bits, so -2 becomes 0xFFFE.
    b.u16(uint32_t(contours == -100 ? int(ends.size()) : contours) & 0xFFFF).u16(0).u16(0).u16(100).u16(100);
    for (uint32_t end : ends) b.u16(end);
    b.u16(0);
    // The point count follows from the last end point alone, so ends of 5 and 5 still give data
    // for six points.
    uint32_t points = ends.empty() ? 0 : ends.back() + 1;
    for (uint32_t i = 0; i < points; ++i) b.u8(1);
    // All x deltas come first, then all y deltas, which explains the factor of two. Each point
    // lies 10 units right of and 10 above the one before.
    for (uint32_t i = 0; i < 2 * points; ++i) b.u16(10);
    return b.data;
}

// Each component has flags, a glyph index and two byte offsets of 0. Flag 0x0002 makes the offsets
// distances rather than point numbers, and 0x0020, set on all but the last, says that another
// component follows. The contour count of 0xFFFF is -1, the mark of a composite.
std::vector<uint8_t> compositeOf(const std::vector<uint32_t>& components) {
    Bytes b;
    b.u16(0xFFFF).u16(0).u16(0).u16(100).u16(100);
    for (size_t i = 0; i < components.size(); ++i)
        b.u16(0x0002 | (i + 1 < components.size() ? 0x0020 : 0)).u16(components[i]).u8(0).u8(0);
    return b.data;
}

TEST(TrueTypeGlyph, HostileGlyphDataEndsWithItsEngineCode) {
    std::vector<uint8_t> square = simpleGlyph({3});
    // The square has 34 bytes: 10 of header, 2 for the end point, 2 for the instruction length, 4
    // flags and 16 of deltas. Cut to 31 and padded to 32 by glyphFont, it is still two bytes
    // short, so the padding does not hide the cut.
    std::vector<uint8_t> truncated(square.begin(), square.end() - 3);
    std::vector<uint8_t> repeatPast = simpleGlyph({1});
    // The flags start after the 10-byte header, one end point and the instruction length, at
    // offset 14. With the repeat bit set, the byte that was the second point's flag is read as a
    // count.
    repeatPast[10 + 2 + 2] = 1 | 8;  // the first flag repeats...
    repeatPast[10 + 2 + 3] = 5;      // ...five times more than there are points
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> glyphs;
        uint32_t glyph;
        int32_t code;
        // The nesting depth written to maxp. The cyclic cases raise it to 16 to show that the
        // limit still ends the recursion.
        uint32_t depth = 1;
    };
    // A composite may name glyphs that come before or after it. In the case with too many
    // components, five squares have only 20 points and 5 contours, within those limits, so it is
    // the limit of four components that stops it. The same nested font fails with depth 0 and
    // loads with depth 2.
    std::vector<Case> cases = {
        {"square", {square}, 0, kTtOk},
        {"end points not increasing", {simpleGlyph({5, 5})}, 0, kTtBadPoints},
        {"contour count -2", {simpleGlyph({3}, -2)}, 0, kTtBadContourCount},
        {"truncated coordinates", {truncated}, 0, kTtDataOverrun},
        {"repeat past the last point", {repeatPast}, 0, kTtBadPoints},
        {"header shorter than 10 bytes",
         {std::vector<uint8_t>(square.begin(), square.begin() + 8)},
         0,
         kTtDataOverrun},
        {"composite of a simple glyph", {square, compositeOf({0, 0})}, 1, kTtOk},
        {"composite naming itself", {compositeOf({0})}, 0, kTtComponentLimit, 16},
        {"composites naming each other", {compositeOf({1}), compositeOf({0})}, 0, kTtComponentLimit, 16},
        {"nested deeper than allowed", {square, compositeOf({0}), compositeOf({1})}, 2, kTtComponentLimit, 0},
        {"nesting within the limit", {square, compositeOf({0}), compositeOf({1})}, 2, kTtOk, 2},
        {"too many components", {square, compositeOf({0, 0, 0, 0, 0})}, 1, kTtComponentLimit},
        {"component beyond the glyph count", {compositeOf({9})}, 0, kTtBadPoints},
    };
    for (const Case& c : cases) {
        OpenedFont opened(glyphFont(c.glyphs, c.depth));
        // The font opens in every case: glyph data is first looked at when the glyph is loaded.
        ASSERT_NE(opened.font, nullptr) << c.name;
        TtGlyphLoader loader = unscaledLoader(opened.font);
        FontStatus status = 0;
        TtGlyphZone zone;
        zone.init(processFontAllocator(), &status);
        // A mismatch does not leave the loop here, so the zone is released either way.
        EXPECT_EQ(ttLoadGlyphZone(loader, c.glyph, zone), c.code) << c.name;
        zone.release();
    }
}

TEST(TrueTypeGlyph, LocaEntriesPastTheGlyfTableGiveEmptyOrShortenedGlyphs) {
    {
        OpenedFont opened(glyphFont({simpleGlyph({3})}, 1, 0x4000));  // range runs far past glyf
        TtGlyphLoader loader = unscaledLoader(opened.font);
        FontStatus status = 0;
        TtGlyphZone zone;
        zone.init(processFontAllocator(), &status);
        EXPECT_EQ(ttLoadGlyphZone(loader, 0, zone), kTtOk);  // shortened to the table: still whole
        EXPECT_EQ(zone.points.count, 4u);
        zone.release();
    }
    // One glyph without bytes: both loca entries are 0, which means an empty glyph and not an
    // error.
    OpenedFont empty(glyphFont({{}}));
    TtGlyphLoader loader = unscaledLoader(empty.font);
    FontStatus status = 0;
    TtGlyphZone zone;
    zone.init(processFontAllocator(), &status);
    EXPECT_EQ(ttLoadGlyphZone(loader, 0, zone), kTtOk);
    EXPECT_EQ(zone.points.count, 0u);
    EXPECT_EQ(zone.phantom[1].x - zone.phantom[0].x, 500);  // the advance is still reported
    zone.release();
}

TEST(FontInstance, SettersAndTransformsAreChecked) {
    OpenedFont opened(glyphFont({simpleGlyph({3})}));
    ASSERT_NE(opened.font, nullptr);
    FontStatus status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 2, 1);
    ASSERT_NE(instance, nullptr);
    // The instance was created with kind 2. A rejected value leaves it unchanged and reports
    // through the status.
    instance->setRenderKind(&status, 3);
    EXPECT_EQ(status, 0x34E3103u);
    EXPECT_EQ(instance->renderKind(), 2u);
    // The status is cleared before each call so that the next check cannot read an older code.
    status = 0;
    instance->setRenderFlags(&status, 16);
    EXPECT_EQ(status, 0x3703103u);
    status = 0;
    instance->setOutlineFormat(&status, 4);
    EXPECT_EQ(status, 0x3613103u);
    struct Case {
        GlyphRequest request;
        uint32_t glyph;
        uint32_t code;
    };
    // In 16.16 the value 0x7D00000 is 2000. It is the largest scale accepted, and one step more,
    // as in the next request, is refused. The far offset is likewise one step past 0x5DC00000.
    GlyphRequest largest{0x7D00000, 0, 0, 0x7D00000, 0, 0};
    GlyphRequest tooLarge{0x7D00001, 0, 0, 0x10000, 0, 0};
    GlyphRequest farAway{0x10000, 0, 0, 0x10000, 0x5DC00001, 0};
    // The font has a single glyph, so index 1 is the first one out of range.
    for (const Case& c : {Case{largest, 0, 0},
                          {tooLarge, 0, 0x1203111},
                          {farAway, 0, 0x1203111},
                          {GlyphRequest{}, 1, 0x913403}}) {
        status = 0;
        Outline outline;
        instance->getOutline(&status, c.glyph, c.request, outline);
        EXPECT_EQ(status, c.code);
        if (c.code) {
            // A failed request leaves no words in the outline, so a caller cannot take a partial
            // one for a result.
            EXPECT_EQ(outline.wordCount, 0u);
        }
        // Also correct when no buffer was allocated, as free accepts null.
        std::free(outline.buffer);
    }
    FontInstance::destroy(instance);
}

// A client allocator whose growth can be refused.
struct GlyphCountingAllocator : FontAllocator {
    bool refuse = false;
    int grown = 0;
    // The base holds plain function pointers, so the lambdas capture nothing and realloc finds its
    // counters through the allocator it is handed.
    GlyphCountingAllocator() {
        alloc = [](FontAllocator*, size_t size) { return std::malloc(size); };
        realloc = [](FontAllocator* self, void* block, size_t size, const void*) -> void* {
            auto* me = static_cast<GlyphCountingAllocator*>(self);
            // Refusing leaves the old block as it was, just as a failed realloc does, so the
            // caller still owns it. Only growth that was not refused is counted.
            if (me->refuse) return nullptr;
            ++me->grown;
            return std::realloc(block, size);
        };
        free = [](FontAllocator*, void* block) { std::free(block); };
    }
};

TEST(FontInstance, OutlinesOverflowingTheirBufferGrowThroughTheClient) {
    OpenedFont opened(readFontFile(debianFonts()[0]));
    ASSERT_NE(opened.font, nullptr);
    FontStatus local = 0;
    uint32_t glyph = glyphForChar(&local, opened.font, '@');
    // The negative d turns the outline upside down, at 32 pixels per em.
    GlyphRequest request{32 << 16, 0, 0, -(32 << 16), 0, 0};
    std::vector<uint32_t> whole;
    for (int format : {1, 2}) {
        GlyphCountingAllocator client;
        FontStatus status = 0;
        FontInstance* instance =
            FontInstance::create(processFontAllocator(), &status, opened.font, &client, 1, 0);
        ASSERT_NE(instance, nullptr);
        instance->setOutlineFormat(&status, uint32_t(format));
        // A buffer of 40 bytes takes a record or two; the rest spills and is copied once.
        Outline outline;
        // The capacity is in bytes, so 40 is room for ten words. The block comes from malloc
        // because the client's realloc and the final free both work on it.
        outline.capacity = 40;
        outline.buffer = static_cast<uint32_t*>(std::malloc(40));
        instance->getOutline(&status, glyph, request, outline);
        EXPECT_EQ(status, 0u);
        // The buffer grows once, straight to the final size: the capacity afterwards is exactly
        // four bytes for each word written.
        EXPECT_EQ(client.grown, 1);
        EXPECT_EQ(outline.capacity, outline.wordCount * 4);
        EXPECT_GT(outline.quads + outline.cubics, 10u);
        // Format 1 gives only quadratic curves and format 2 only cubic ones, so the other count
        // must be 0.
        EXPECT_EQ(format == 1 ? outline.cubics : outline.quads, 0u);
        if (format == 1) whole.assign(outline.buffer, outline.buffer + outline.wordCount);
        std::free(outline.buffer);

        // The same glyph and instance again, now with growth refused. The status is still 0 from
        // the first call, so the code checked below comes from this one.
        client.refuse = true;
        Outline small;
        small.capacity = 40;
        small.buffer = static_cast<uint32_t*>(std::malloc(40));
        instance->getOutline(&status, glyph, request, small);
        EXPECT_EQ(status, 0x722E0Eu);
        // The ten words that would have fitted are not reported either. The small buffer remains
        // the caller's to free.
        EXPECT_EQ(small.wordCount, 0u);
        std::free(small.buffer);
        FontInstance::destroy(instance);
    }
    // The spilled outline is the one a large enough buffer receives directly.
    FontStatus status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 1, 0);
    instance->setOutlineFormat(&status, 1);
    Outline roomy;
    // 65536 bytes, or 16384 words, so that the outline fits without growing.
    roomy.capacity = 1 << 16;
    roomy.buffer = static_cast<uint32_t*>(std::malloc(roomy.capacity));
    instance->getOutline(&status, glyph, request, roomy);
    // The comparison is word for word, so a record lost or doubled where the first buffer ran out
    // would show.
    EXPECT_EQ(std::vector<uint32_t>(roomy.buffer, roomy.buffer + roomy.wordCount), whole);
    std::free(roomy.buffer);
    FontInstance::destroy(instance);
}

TEST(TrueTypeInstance, RenderKindsChooseTheirModeAndOversampling) {
    struct Case {
        uint32_t kind, mode, x, y;
    };
    // Oversampling is horizontal only: 8 by 1 for kind 1 and 6 by 1 for kind 2. Both share mode 7,
    // while kind 0 has mode 0 and one sample each way.
    for (Case c : {Case{0, 0, 1, 1}, {1, 7, 8, 1}, {2, 7, 6, 1}}) {
        TtEngineMode mode;
        ASSERT_TRUE(ttChooseEngineMode(c.kind, mode));
        EXPECT_EQ(mode.mode, c.mode) << c.kind;
        EXPECT_EQ(mode.oversamplingX, c.x) << c.kind;
        EXPECT_EQ(mode.oversamplingY, c.y) << c.kind;
    }
    TtEngineMode mode;
    EXPECT_FALSE(ttChooseEngineMode(3, mode));
}

TEST(TrueTypeInstance, OpeningChecksUnitsPerEmAndTheMaxpLimits) {
    std::vector<uint8_t> base = glyphFont({simpleGlyph({3})});
    // Builds a complete font that differs from the base in one table, so a failing case can be put
    // down to that table.
    auto withTable = [&](const char* tag, std::vector<uint8_t> body) {
        Tables tables = minimalTables();
        OpenedFont original(base);
        // Rebuild the face with one table replaced.
        for (const char* name : {"glyf", "loca", "maxp", "hmtx", "hhea", "head", "cmap"}) {
            uint32_t length = 0;
            FontStatus status = 0;
            const uint8_t* data =
                original.container->source.getTableData(&status, &original.container->source, 0,
                                                        fontTag(name[0], name[1], name[2], name[3]), &length);
            // The bytes are copied because they belong to the opened font, which is gone when the
            // lambda returns.
            tables[name] = std::vector<uint8_t>(data, data + length);
        }
        // Comes after the copying loop, which would otherwise put the base's table back.
        tables[tag] = std::move(body);
        return buildSfnt(tables);
    };
    // Follows the layout of glyphFont's maxp but opens up the stack size, at offset 24. The final
    // resize cuts the 32 bytes down, so a length of 31 loses only the last byte.
    auto maxpWith = [](uint32_t maxPoints, uint32_t maxStack, size_t length = 32) {
        Bytes maxp;
        maxp.u32(0x10000).u16(1).u16(maxPoints).u16(8).u16(64).u16(8).u16(2).zeros(8).u16(maxStack).zeros(2);
        maxp.u16(4).u16(1);
        maxp.data.resize(length);
        return maxp.data;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t code;
    };
    // The limits are tried from both sides where it matters: 16384 units per em pass and 16385
    // fail. The 30000 points are below 65527 and fail only through the workspace they need, while
    // a stack of 60000 entries is accepted.
    std::vector<Case> cases = {
        {"plain", base, kTtOk},
        {"16384 units per em", withTable("head", headTable(16384)), kTtOk},
        {"16385 units per em", withTable("head", headTable(16385)), kTtBadUnitsPerEm},
        {"15 units per em", withTable("head", headTable(15)), kTtBadUnitsPerEm},
        {"maxp of 31 bytes", withTable("maxp", maxpWith(64, 16, 31)), kTtTableTooShort},
        {"points beyond 65527", withTable("maxp", maxpWith(65528, 16)), kTtBadBox},
        {"workspace beyond 512000 bytes", withTable("maxp", maxpWith(30000, 16)), kTtBadBox},
        {"large stack within the workspace", withTable("maxp", maxpWith(64, 60000)), kTtOk},
    };
    for (const Case& c : cases) {
        OpenedFont opened(c.file);
        // Opening the font does not check these limits; only ttOpenEngineKey does.
        ASSERT_NE(opened.font, nullptr) << c.name;
        TtEngineKey key;
        EXPECT_EQ(ttOpenEngineKey(opened.font, key), c.code) << c.name;
        if (c.code == kTtOk) {
            // The workspace has to fit together with four more bytes, which is why the size alone
            // is not compared.
            EXPECT_LE(key.workspaceSize + 4, 512000u) << c.name;
            EXPECT_GE(key.fontMemorySize, 1024u) << c.name;
        }
    }
}

TEST(TrueTypeInstance, ScanControlWordsDescribeTheTransform) {
    struct Case {
        int32_t a, b, c, d;
        uint32_t word;
    };
    // The low byte is a size capped at 255, so 300 gives 255. With scales of 10 and 20 it is 20,
    // and in the rotated case it is 4, not the length 5 of the vector (3, 4). Bit 0x1000 is set
    // for the flipped, uneven and rotated transforms, 0x2000 for the flipped and rotated ones and
    // 0x400 for the rotated one alone.
    for (Case c : {Case{12 << 16, 0, 0, 12 << 16, 12},
                   {12 << 16, 0, 0, -(12 << 16), 12 | 0x2000 | 0x1000},
                   {10 << 16, 0, 0, 20 << 16, 20 | 0x1000},
                   {3 << 16, 4 << 16, -(4 << 16), 3 << 16, 4 | 0x3400},
                   {300 << 16, 0, 0, 300 << 16, 255}})
        EXPECT_EQ(ttScanControlWord(c.a, c.b, c.c, c.d), c.word)
            << c.a << " " << c.b << " " << c.c << " " << c.d;
}

}  // namespace
}  // namespace coreplayer
