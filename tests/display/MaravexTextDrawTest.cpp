// Advanced text fields drawn through the anti-aliased glyph renderer: the frame against
// the same field drawn as outlines, and the effect of thickness and sharpness.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/node/SObject.h"
#include "player/globals/CoreGlobals.h"
#include "render/soft/fills/RColor.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextRenderSettings.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/classic/maravex/SMaravexRenderer.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

// Renders short strings from a small embedded font and compares the ink of the pixels, drawn as
// plain outlines and through the glyph engine. The movie builders place a field or a static text
// as character 2 at depth 1 over white, and the tests look it up there after a first render.
// MaravexFieldFrame redraws a field with chosen settings, and maravexInkOf reduces each picture to
// sums and a bounding box that can be compared within tolerances. The process globals are attached
// to the player before the first render and outlive the movie. Later tests look at the engine's
// image cache, at single glyph items and at hit testing.
sw::MovieDescription maravexTextMovie(const std::string& text, bool withSettings = false) {
    sw::MovieDescription movie = baseMovie();
    sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u" Hailt");
    font.name = "Arial";
    sw::EditText field;
    field.id = 2;
    field.bounds = {0, 3000, 0, 900};
    field.flags = textclassic::kEmbeddedFonts;
    // Font 1 at 480 twips, which is 24 pixels at 20 twips to the pixel.
    field.font = {{1, 480}};
    field.color = sw::Rgba{0, 0, 0, 255};
    field.layout = sw::EditText::Layout{0, 0, 0, 0, 0};
    field.initialText = text;
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font, field}};
    // The record's leading 2 matches field.id. It goes in after the field's definition and before
    // the placement, so it is known when the field is put on the stage.
    if (withSettings) frame.tags.push_back(sw::CsmTextSettings{2, 1, 0, 0, 0});
    frame.tags.push_back(placement(2, 1, 300, 600));
    movie.frames.push_back(frame);
    return movie;
}

// Ink of a frame: 255 − the green channel of every pixel over white.
struct MaravexInk {
    int64_t total = 0;
    int32_t partial = 0;  // pixels neither clear nor full
    // The box starts inverted, so the first dark enough pixel sets all four sides. A picture
    // without one keeps xMax at -1, below xMin.
    int32_t xMin = 1 << 20, xMax = -1, yMin = 1 << 20, yMax = -1;
    std::vector<int64_t> columns;
};

// Reads one colour channel only, which is enough because the text is black on white: a white pixel
// gives 0, a black one 255, and an edge pixel something between.
MaravexInk maravexInkOf(const Picture& picture) {
    MaravexInk ink;
    ink.columns.assign(size_t(picture.width), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int value = 255 - int((picture.pixels[size_t(y * picture.width + x)] >> 8) & 0xFF);
            if (value <= 0) continue;
            ink.total += value;
            ink.columns[size_t(x)] += value;
            if (value < 250) ++ink.partial;
            // Faint edge pixels count in the totals but not in the box. An edge pixel of ink 40,
            // for example, adds 40 to its column and leaves xMin alone, so a soft fringe does not
            // widen the box.
            if (value > 60) {
                ink.xMin = std::min(ink.xMin, x);
                ink.xMax = std::max(ink.xMax, x);
                ink.yMin = std::min(ink.yMin, y);
                ink.yMax = std::max(ink.yMax, y);
            }
        }
    }
    return ink;
}

// Process globals of one frame, which own its glyph engine.
struct MaravexProcess {
    MaravexProcess() { globals.init(); }
    ~MaravexProcess() { globals.shutdown(); }
    CoreGlobals globals;
};

struct MaravexFieldFrame {
    explicit MaravexFieldFrame(const std::string& text, bool withSettings = false)
        : movie(maravexTextMovie(text, withSettings), 2) {
        movie.player.attachGlobals(process.globals);
        movie.displayList().render();
        // The field can be looked up only after the render above has built the display list. It
        // stays null if depth 1 is empty, which the tests check before they draw.
        field = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    // Redraws the field with the given settings (none: as outlines).
    Picture draw(bool advanced, float thickness = 0, float sharpness = 0) {
        // All four settings are written on every call, so a draw inherits no thickness or
        // sharpness from the one before it.
        textclassic::TextRenderSettings* settings = field->ensureTextRenderSettings();
        settings->antiAliasType = advanced ? 1 : 0;
        settings->gridFitType = 0;
        settings->thickness = thickness;
        settings->sharpness = sharpness;
        // The settings are plain members written directly, so the field has to be marked dirty for
        // the next render to redraw it.
        field->setDirty(SObject::kDirty);
        movie.displayList().render();
        return movie.frame();
    }
    // Declared before the movie, so it is destroyed after it: the globals shut down only once the
    // player attached to them is gone.
    MaravexProcess process;
    RenderedMovie movie;
    SObject* field = nullptr;
};

TEST(MaravexTextDraw, AdvancedFieldInksWhereTheOutlinesDo) {
    MaravexFieldFrame frame("Hail tail");
    ASSERT_NE(frame.field, nullptr);
    const MaravexInk outlines = maravexInkOf(frame.draw(false));
    const MaravexInk advanced = maravexInkOf(frame.draw(true));
    ASSERT_FALSE(frame.movie.player.resourceLimitHit);
    // Shows that the second draw really went through the engine; otherwise the comparison below
    // could be between two outline drawings.
    ASSERT_TRUE(frame.movie.player.hasMaravex());
    ASSERT_NE(frame.movie.player.getMaravex()->glyphImages, nullptr);
    // At least the ink of 50 full pixels, so that two blank frames cannot pass as equal.
    ASSERT_GT(outlines.total, 255 * 50);
    EXPECT_NEAR(double(advanced.total), double(outlines.total), double(outlines.total) * 0.2);
    // The glyphs stand where the outlines stand, to a pixel.
    EXPECT_NEAR(advanced.xMin, outlines.xMin, 1);
    EXPECT_NEAR(advanced.xMax, outlines.xMax, 1);
    EXPECT_NEAR(advanced.yMin, outlines.yMin, 1);
    EXPECT_NEAR(advanced.yMax, outlines.yMax, 1);
    // Column by column the ink agrees: the space between the words stays clear.
    int64_t difference = 0;
    for (size_t x = 0; x < outlines.columns.size(); ++x) {
        // Ink that moves sideways counts twice, in the column it left and in the one it entered,
        // so the limit on this sum is looser than the one on the total.
        difference += std::abs(advanced.columns[x] - outlines.columns[x]);
        // Both neighbours must be clear too, because a glyph may stand a pixel off. The tests on x
        // come first and keep x - 1 and x + 1 inside the columns.
        const bool clearAround = outlines.columns[x] == 0 && x > 0 && x + 1 < outlines.columns.size() &&
                                 outlines.columns[x - 1] == 0 && outlines.columns[x + 1] == 0;
        if (clearAround) {
            EXPECT_LT(advanced.columns[x], 255 * 2) << x;
        }
    }
    EXPECT_LT(double(difference), double(outlines.total) * 0.35);
}

TEST(MaravexTextDraw, ThicknessAndSharpnessMoveCoverageOneWay) {
    MaravexFieldFrame frame("Hail");
    ASSERT_NE(frame.field, nullptr);
    // Lower than any total, so the first draw always passes and the steps from -150 to 0 and from
    // 0 to 150 are what is tested.
    int64_t lastTotal = -1;
    for (float thickness : {-150.0f, 0.0f, 150.0f}) {
        const MaravexInk ink = maravexInkOf(frame.draw(true, thickness, 0));
        EXPECT_GT(ink.total, lastTotal) << thickness;
        lastTotal = ink.total;
    }
    int32_t lastPartial = 1 << 30;
    // Sharper edges pass from clear to full over fewer pixels, so the count of partial pixels must
    // fall at each step.
    for (float sharpness : {-300.0f, 0.0f, 300.0f}) {
        const MaravexInk ink = maravexInkOf(frame.draw(true, 0, sharpness));
        EXPECT_LT(ink.partial, lastPartial) << sharpness;
        lastPartial = ink.partial;
    }
}

TEST(MaravexTextDraw, RepeatedDrawsReuseTheGlyphImages) {
    MaravexFieldFrame frame("Hail");
    ASSERT_NE(frame.field, nullptr);
    const Picture first = frame.draw(true);
    textclassic::MaravexEngine* engine = frame.movie.player.getMaravex();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->glyphImages, nullptr);
    const uint32_t images = engine->glyphImages->count;
    // One image for each of the four different letters.
    EXPECT_EQ(images, 4u);
    const uint32_t hits = engine->glyphImages->hits;
    const Picture second = frame.draw(true);
    EXPECT_EQ(engine->glyphImages->count, images);
    // The second draw looks up four glyphs and finds all of them, so the hits rise by 4 while the
    // count stays.
    EXPECT_EQ(engine->glyphImages->hits, hits + 4);
    EXPECT_EQ(first.pixels, second.pixels);
    // Each draw's batch gives its uses of the images back: drawing again leaves every
    // image with as many uses as before.
    auto uses = [&] {
        std::vector<uint32_t> counts;
        for (auto* entry = engine->glyphImages->newest; entry; entry = entry->towardsOldest)
            counts.push_back(static_cast<textclassic::GlyphImage*>(entry->value)->useCount);
        return counts;
    };
    // Two draws are already done here and two more follow, so a use kept by each draw would show
    // as a difference of 2.
    const std::vector<uint32_t> before = uses();
    frame.draw(true);
    frame.draw(true);
    EXPECT_EQ(uses(), before);
}

// The movie's text settings record alone makes the field advanced.
TEST(MaravexTextDraw, TheMoviesTextSettingsMakeAFieldAdvanced) {
    // Neither frame calls draw(), which would set the anti-aliasing type itself; what is examined
    // is the constructor's own render.
    MaravexFieldFrame plain("Hail"), advanced("Hail", true);
    ASSERT_TRUE(plain.field && advanced.field);
    EXPECT_FALSE(plain.movie.player.hasMaravex());
    ASSERT_TRUE(advanced.movie.player.hasMaravex());
    textclassic::MaravexEngine* engine = advanced.movie.player.getMaravex();
    ASSERT_NE(engine->glyphImages, nullptr);
    EXPECT_EQ(engine->glyphImages->count, 4u);
    EXPECT_NE(maravexInkOf(plain.movie.frame()).partial, maravexInkOf(advanced.movie.frame()).partial);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Painting an item: a glyph is drawn at a sane size; a space (no commands) and a glyph
// taller than 1023 pixels draw nothing.
TEST(MaravexTextDraw, ItemsWithoutCommandsOrOfHugeSizeDrawNothing) {
    MaravexFieldFrame frame("Hail");
    coreplayer::SCharacter* font = frame.movie.movie.findCharacter(1);
    ASSERT_NE(font, nullptr);
    // An engine of the test's own, apart from the one the player would get from its globals.
    textclassic::MaravexEngine engine(10);
    struct Case {
        char16_t code;
        float pixels;
        bool drawn;
    };
    for (auto [code, pixels, drawn] : {Case{u'H', 12, true}, {u' ', 12, false}, {u'H', 1100, false}}) {
        textclassic::MaravexGlyphItem item;
        item.font = font;
        item.code = uint16_t(code);
        item.fontIdentity = textclassic::Maravex::fontIdentity(*font);
        item.penX = 10.5f;
        item.penY = -20;
        // Sizes are held in quarter pixels: 12 becomes 48 and 1100 becomes 4400, which still fits
        // 16 bits.
        item.quarterSize = uint16_t(pixels * 4);
        textclassic::CSMRow row;
        row.finalInsideCutoff = 0.5f;
        row.finalOutsideCutoff = -0.56f;
        textclassic::Maravex::renderGlyphItem(&engine, &frame.movie.player, row, &item);
        EXPECT_EQ(item.bitmap != nullptr, drawn) << char(code) << " " << pixels;
        if (item.bitmap) {
            EXPECT_GT(item.xMax, item.xMin);
            EXPECT_GT(item.yMax, item.yMin);
            // A drawn item holds a use of its image, which is given back here while the engine
            // still exists.
            textclassic::releaseGlyphImageUse(item.bitmap);
        }
    }
}

// Static text whose settings record asks for advanced anti-aliasing draws its glyphs
// through the engine: one glyph fill, whose ink stands where the outlines of the same
// text without the record stand. A shape hit test still finds the glyphs, not the box
// their images are carried by.
sw::MovieDescription maravexStaticTextMovie(bool advanced) {
    sw::MovieDescription movie = baseMovie();
    sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u" Hailt");
    sw::Text text;
    text.id = 2;
    text.bounds = {-100, 4000, -600, 200};
    sw::TextRecord record;
    record.fontId = font.id;
    record.height = 480;
    record.color = sw::Rgba{0, 0, 0, 255};
    record.x = 0;
    record.y = 0;
    // Laid out at the record's own height, so the advances suit the size the glyphs are drawn at.
    record.glyphs = sw::layOutRun(font, u"Hail tail", 480);
    text.records.push_back(record);
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font, text}};
    if (advanced) frame.tags.push_back(sw::CsmTextSettings{2, 1, 0, 0, 0});
    frame.tags.push_back(placement(2, 1, 300, 900));
    movie.frames.push_back(frame);
    return movie;
}

TEST(MaravexTextDraw, AdvancedStaticTextInksWhereItsOutlinesDo) {
    MaravexInk inks[2];
    for (int advanced = 0; advanced < 2; ++advanced) {
        MaravexProcess process;
        RenderedMovie movie(maravexStaticTextMovie(advanced != 0), 2);
        movie.player.attachGlobals(process.globals);
        movie.displayList().render();
        const Picture frame = movie.frame();
        inks[advanced] = maravexInkOf(frame);
        SObject* text = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(text, nullptr);
        textclassic::MaravexGlyphBatch* batch = nullptr;
        for (render::RColor* fill = text->colorList; fill; fill = fill->nextInShape)
            if (fill->kind == render::RColor::kGreyGlyphs)
                batch = dynamic_cast<textclassic::MaravexGlyphBatch*>(fill->glyphBatch());
        // Checks both ways: the advanced pass must have a glyph batch and the outline pass must
        // have none.
        ASSERT_EQ(batch != nullptr, advanced != 0);
        if (batch) {
            // Items are counted per glyph and not per image, so the repeated "a", "i" and "l"
            // count again.
            EXPECT_EQ(batch->items.size(), 8u) << "every glyph but the space";
        }
        // The gap between the words: inside the text's box, clear of glyphs.
        const MaravexInk& ink = inks[advanced];
        // Takes the first clear column whose left neighbour is clear too, so a single clear column
        // between two letters is not taken for the gap. Starting at xMin + 1 keeps x - 1 in range.
        int gapX = -1;
        for (int x = ink.xMin + 1; x < ink.xMax && gapX < 0; ++x)
            if (ink.columns[size_t(x)] == 0 && ink.columns[size_t(x - 1)] == 0) gapX = x;
        ASSERT_GT(gapX, 0) << advanced;
        const int y = (ink.yMin + ink.yMax) / 2;
        // Turns a pixel into twips at its centre: pixel 30 becomes 610, halfway between 600 and
        // 620.
        EXPECT_NE(movie.displayList().hitTestPoint({gapX * 20 + 10, y * 20 + 10}, false), text) << advanced;
        // The first dark pixel of that row, on the "H"'s stem.
        int inkedX = ink.xMin;
        while (inkedX < ink.xMax && ((frame.at(inkedX, y) >> 8) & 0xFF) > 60) ++inkedX;
        // The loop above stops where green is at most 60, which is ink of 195 or more, so the
        // point tested lies on the stem and not on its soft edge.
        EXPECT_EQ(movie.displayList().hitTestPoint({inkedX * 20 + 10, y * 20 + 10}, false), text) << advanced;
    }
    // Compared after the loop, as each pass has its own globals and movie and only the ink
    // outlives them.
    ASSERT_GT(inks[0].total, 255 * 50);
    EXPECT_NEAR(double(inks[1].total), double(inks[0].total), double(inks[0].total) * 0.2);
    EXPECT_NEAR(inks[1].xMin, inks[0].xMin, 1);
    EXPECT_NEAR(inks[1].xMax, inks[0].xMax, 1);
    EXPECT_NEAR(inks[1].yMin, inks[0].yMin, 1);
    EXPECT_NEAR(inks[1].yMax, inks[0].yMax, 1);
}

}  // namespace
}  // namespace rendertest
