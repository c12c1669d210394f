// Fourth-form (CFF) fonts through the anti-aliased glyph engine: their glyphs come from
// the font engine at the size the pen's snapping asks for, their CSM entry is the
// built-in "Arial", and their implicit glyphs are cached by outline size. Also the
// movie's switches the engine reads: the anti-alias override and maxLevel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/globals/CoreGlobals.h"
#include "tests/display/FreeTypeOutlines.h"
#include FT_BBOX_H
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/TextRenderSettings.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/GlyphOutlineSource.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/classic/maravex/MaravexMovieSettings.h"
#include "text/classic/maravex/SMaravexRenderer.h"
#include "text/layout/fonts/SfntFont.h"
#include "tools/swf/FontSubset.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using coreplayer::SCharacter;

constexpr const char* kMaravexCffFontFile = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr uint16_t kShapeFontId = 1, kFontFieldId = 2, kCffFontId = 3, kNameOnlyFontId = 4;

const std::vector<uint8_t>& maravexCffSubset() {
    static const std::vector<uint8_t> subset = sw::subsetFontFile(kMaravexCffFontFile, u"Hail");
    return subset;
}

// A field in a shape font "Arial" (the text object glyphs are drawn for), a fourth-form
// font with CFF data and one with a name only.
sw::MovieDescription maravexCffMovie() {
    sw::MovieDescription movie = baseMovie();
    sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kShapeFontId, 3, u"Hail");
    font.name = "Arial";
    sw::Font4 cff;
    cff.id = kCffFontId;
    cff.name = "Nimbus";
    cff.italic = true;
    cff.data = maravexCffSubset();
    sw::Font4 nameOnly;
    nameOnly.id = kNameOnlyFontId;
    nameOnly.name = "Plain";
    sw::EditText field;
    field.id = kFontFieldId;
    field.bounds = {0, 3000, 0, 900};
    field.flags = textclassic::kEmbeddedFonts;
    field.font = {{kShapeFontId, 480}};
    field.color = sw::Rgba{0, 0, 0, 255};
    field.initialText = "Hail";
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font, cff, nameOnly,
                                      field, placement(kFontFieldId, 1, 300, 600)}});
    return movie;
}

struct MaravexCffFrame {
    MaravexCffFrame() : movie(maravexCffMovie(), 2) {
        globals.init();
        movie.player.attachGlobals(globals);
        movie.displayList().render();
        field = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        cff = movie.movie.findCharacter(kCffFontId);
        shapeFont = movie.movie.findCharacter(kShapeFontId);
    }
    ~MaravexCffFrame() { globals.shutdown(); }
    uint32_t glyphOf(char16_t code) {
        coreplayer::FontStatus status = 0;
        return coreplayer::glyphForChar(&status, cff->sfntFont(), code);
    }
    // A paint item of the character in the CFF font (else the shape font) at a size.
    textclassic::MaravexGlyphItem item(char16_t code, int pixels, uint8_t gridFit, bool inCff = true) {
        textclassic::MaravexGlyphItem made;
        made.font = inCff ? cff : shapeFont;
        made.code = uint16_t(inCff ? glyphOf(code) : code);
        made.fontIdentity = textclassic::Maravex::fontIdentity(*(inCff ? cff : shapeFont));
        made.gridFit = gridFit;
        made.penX = 10;
        made.penY = -20;
        made.quarterSize = uint16_t(pixels * 4);
        return made;
    }
    static textclassic::CSMRow paintRow() {
        textclassic::CSMRow row;
        row.finalInsideCutoff = 0.5f;
        row.finalOutsideCutoff = -0.56f;
        return row;
    }
    coreplayer::CoreGlobals globals;
    RenderedMovie movie;
    coreplayer::SObject* field = nullptr;
    SCharacter* cff = nullptr;
    SCharacter* shapeFont = nullptr;
};

TEST(MaravexFontEngine, OutlinesAtTheirFullSizeMatchFreeTypesUnhintedOutlines) {
    MaravexCffFrame frame;
    ASSERT_NE(frame.cff, nullptr);
    ASSERT_NE(frame.cff->sfntFont(), nullptr);
    fonttest::FreeTypeFace oracle(maravexCffSubset());
    ASSERT_NE(oracle.face, nullptr);
    FT_Set_Pixel_Sizes(oracle.face, 1024, 1024);
    for (char16_t code : u"Hail") {
        if (!code) continue;
        const uint32_t glyph = frame.glyphOf(code);
        ASSERT_NE(glyph, 0u) << char(code);
        textclassic::GlyphOutlineSource source;
        ASSERT_TRUE(source.fromFontEngine(*frame.cff, glyph, 1024.0f)) << char(code);
        const textclassic::GlyphOutline& outline = source.outline;
        ASSERT_EQ(FT_Load_Glyph(oracle.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        FT_BBox box;
        FT_Outline_Get_BBox(&oracle.face->glyph->outline, &box);
        // 1024 units to the em, y upwards as the engine's negated pen has it.
        EXPECT_EQ(outline.unitsPerEm, 1024.0f);
        EXPECT_NEAR(outline.xMin, box.xMin / 64.0, 1.0) << char(code);
        EXPECT_NEAR(outline.xMax, box.xMax / 64.0, 1.0) << char(code);
        EXPECT_NEAR(outline.yMin, box.yMin / 64.0, 1.0) << char(code);
        EXPECT_NEAR(outline.yMax, box.yMax / 64.0, 1.0) << char(code);
        EXPECT_EQ(outline.contourCount, uint32_t(oracle.face->glyph->outline.n_contours)) << char(code);
        EXPECT_EQ(outline.code, glyph);
        for (uint32_t i = 0; i < outline.commandCount; ++i) {
            const textclassic::OutlineCommand& command = outline.commands[i];
            EXPECT_GE(command.x, outline.xMin - 0.01f);
            EXPECT_LE(command.x, outline.xMax + 0.01f);
            EXPECT_GE(command.y, outline.yMin - 0.01f);
            EXPECT_LE(command.y, outline.yMax + 0.01f);
        }
        EXPECT_EQ(outline.commands[0].type, uint32_t(textclassic::kOutlineMoveTo));
    }
}

// The "l" is one rectangle of straight edges: slanted, each point moves right by a fifth
// of its height.
TEST(MaravexFontEngine, SynthesizedItalicsLeanByAFifthOfTheHeight) {
    MaravexCffFrame frame;
    ASSERT_NE(frame.cff->sfntFont(), nullptr);
    const uint32_t glyph = frame.glyphOf(u'l');
    textclassic::GlyphOutlineSource upright, slanted;
    ASSERT_TRUE(upright.fromFontEngine(*frame.cff, glyph, 1024.0f));
    frame.cff->sfntFont()->syntheticItalic = 1;
    ASSERT_TRUE(slanted.fromFontEngine(*frame.cff, glyph, 1024.0f));
    ASSERT_EQ(upright.outline.commandCount, slanted.outline.commandCount);
    ASSERT_GT(upright.outline.yMax - upright.outline.yMin, 500.0f);
    for (uint32_t i = 0; i < upright.outline.commandCount; ++i) {
        const textclassic::OutlineCommand& a = upright.outline.commands[i];
        const textclassic::OutlineCommand& b = slanted.outline.commands[i];
        EXPECT_NEAR(b.x, a.x + 0.2f * a.y, 0.5f) << i;
        EXPECT_NEAR(b.y, a.y, 0.5f) << i;
    }
}

// Asked for at a pixel size, the outline comes hinted for it: the baseline and the cap
// height of "H" land on whole pixels.
TEST(MaravexFontEngine, OutlinesAskedForAtAPixelSizeAreHintedForIt) {
    MaravexCffFrame frame;
    const uint32_t glyph = frame.glyphOf(u'H');
    for (float pixels : {11.0f, 12.0f, 16.0f}) {
        textclassic::GlyphOutlineSource source;
        ASSERT_TRUE(source.fromFontEngine(*frame.cff, glyph, pixels));
        const float top = source.outline.yMax * pixels / 1024.0f;
        const float bottom = source.outline.yMin * pixels / 1024.0f;
        EXPECT_NEAR(top, std::round(top), 0.01f) << pixels;
        EXPECT_NEAR(bottom, std::round(bottom), 0.01f) << pixels;
    }
}

TEST(MaravexFontEngine, FontsWithoutFontDataOrGlyphsGiveNoOutline) {
    MaravexCffFrame frame;
    SCharacter* nameOnly = frame.movie.movie.findCharacter(kNameOnlyFontId);
    ASSERT_NE(nameOnly, nullptr);
    EXPECT_EQ(nameOnly->sfntFont(), nullptr);
    EXPECT_EQ(frame.shapeFont->sfntFont(), nullptr);
    textclassic::GlyphOutlineSource source;
    EXPECT_FALSE(source.fromFontEngine(*nameOnly, 1, 12.0f));
    EXPECT_FALSE(source.fromFontEngine(*frame.cff, 0xFFFF, 12.0f));
    EXPECT_FALSE(source.fromFontEngine(*frame.cff, frame.glyphOf(u'H'), 0.0f));
    EXPECT_FALSE(source.fromFontEngine(*frame.cff, frame.glyphOf(u'H'), NAN));
    EXPECT_EQ(source.outline.commands, nullptr);
}

// Drawing keeps a CFF glyph's implicit form under the size its outline was asked for:
// its pixel size on the surface with pixel fitting (24 pixels of the field's 480 twips
// at the text's scale), 1024 units without.
TEST(MaravexFontEngine, CffGlyphsAreCachedUnderTheirOutlineSize) {
    MaravexCffFrame frame;
    ASSERT_NE(frame.field, nullptr);
    textclassic::MaravexEngine* engine = frame.movie.player.getMaravex();
    ASSERT_NE(engine, nullptr);
    const uint32_t glyph = frame.glyphOf(u'H');
    const uint32_t identity = textclassic::Maravex::fontIdentity(*frame.cff);
    ASSERT_NE(identity, 0u);
    textclassic::TextRenderSettings* settings = frame.field->ensureTextRenderSettings();
    settings->antiAliasType = 1;
    for (int32_t gridFit : {1, 0}) {
        settings->gridFitType = gridFit;
        textclassic::SMaravexRenderer renderer(engine, frame.field, nullptr, frame.field->matrix);
        renderer.drawGlyph(*frame.cff, glyph, 0xFF000000, 480, 100, 200, true);
        const float outlineSize = gridFit == 1 ? 24.0f * renderer.yScale : 1024.0f;
        uint32_t key[textclassic::MaravexEngine::kImplicitGlyphKeyWords];
        textclassic::MaravexEngine::implicitGlyphKey(identity, glyph, outlineSize, key);
        ASSERT_NE(engine->implicitGlyphs, nullptr);
        EXPECT_TRUE(
            textclassic::GlyphCache::lookup(&engine->context, engine->implicitGlyphs, key, false, 0).found)
            << gridFit;
        EXPECT_GT(renderer.lastScales.xBefore, 0.0f);
    }
    EXPECT_EQ(engine->implicitGlyphs->count, 2u);
}

// Painting an item of a CFF font renders its image from the font engine's outline and
// keeps no implicit glyph for it.
TEST(MaravexFontEngine, PaintedCffItemsKeepTheirImageButNoImplicitGlyph) {
    MaravexCffFrame frame;
    textclassic::MaravexEngine engine(10);
    textclassic::MaravexGlyphItem item = frame.item(u'H', 24, 1);
    textclassic::Maravex::renderGlyphItem(&engine, &frame.movie.player, MaravexCffFrame::paintRow(), &item);
    ASSERT_NE(item.bitmap, nullptr);
    uint64_t ink = 0;
    for (uint32_t i = 0; i < uint32_t(item.bitmap->width) * item.bitmap->height; ++i)
        ink += item.bitmap->pixels[i];
    // An "H" of 24 pixels covers some 60 pixels.
    EXPECT_GT(ink, 255u * 30);
    EXPECT_LT(ink, 255u * 120);
    EXPECT_TRUE(engine.implicitGlyphs == nullptr || engine.implicitGlyphs->count == 0);
    ASSERT_NE(engine.glyphImages, nullptr);
    EXPECT_EQ(engine.glyphImages->count, 1u);
    textclassic::releaseGlyphImageUse(item.bitmap);
}

// Small glyphs hinted at their pixel size keep their curves: the "a" fitted to pixels
// covers what the unfitted one does within a few percent. Curves flattened into chords
// at the pixel size cut into its bowls and lose some ten percent of the ink.
TEST(MaravexFontEngine, HintedSmallGlyphsKeepTheirCurves) {
    MaravexCffFrame frame;
    auto ink = [&](int pixels, uint8_t gridFit) {
        textclassic::MaravexEngine engine(10);
        textclassic::MaravexGlyphItem item = frame.item(u'a', pixels, gridFit);
        textclassic::Maravex::renderGlyphItem(&engine, &frame.movie.player, MaravexCffFrame::paintRow(),
                                              &item);
        EXPECT_NE(item.bitmap, nullptr) << pixels;
        if (!item.bitmap) return 0.0;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < uint32_t(item.bitmap->width) * item.bitmap->height; ++i)
            sum += item.bitmap->pixels[i];
        textclassic::releaseGlyphImageUse(item.bitmap);
        return double(sum);
    };
    for (int pixels : {16, 20, 28}) {
        const double plain = ink(pixels, 0), fitted = ink(pixels, 1);
        ASSERT_GT(plain, 0.0) << pixels;
        EXPECT_NEAR(fitted / plain, 1.0, 0.06) << pixels;
    }
}

// A face held in memory is known by the same identity as the character of the same
// bytes; a synthesized italic of it draws other outlines and is known apart.
TEST(MaravexFontEngine, FacesOfTheSameBytesShareTheCharactersIdentity) {
    MaravexCffFrame frame;
    coreplayer::SfntFont* face = frame.cff->sfntFont();
    ASSERT_NE(face, nullptr);
    const uint32_t identity = textclassic::Maravex::fontIdentity(*frame.cff);
    ASSERT_NE(identity, 0u);
    EXPECT_EQ(textclassic::Maravex::faceIdentity(*face), identity);
    face->syntheticItalic = 1;
    const uint32_t slanted = textclassic::Maravex::faceIdentity(*face);
    face->syntheticItalic = 0;
    EXPECT_NE(slanted, identity);
    EXPECT_NE(slanted, 0u);
}

// Workers painting at once share the engine: the globals lock keeps its caches and the
// CFF font's face whole while both build the same images (run under the thread
// sanitizer). Each image is made once, whoever asks first.
TEST(MaravexFontEngine, WorkersPaintingAtOnceShareTheEngineUnderTheGlyphLock) {
    MaravexCffFrame frame;
    textclassic::MaravexEngine engine(10);
    constexpr int kSizes = 10;
    // Made before the workers start: the items' identities are computed once.
    std::vector<textclassic::MaravexGlyphItem> items;
    for (int i = 0; i < 2 * kSizes; ++i) items.push_back(frame.item(u'H', 12 + i / 2, 1, i % 2 == 0));
    auto paint = [&] {
        for (int i = 0; i < 4 * kSizes; ++i) {
            textclassic::MaravexGlyphItem item = items[size_t(i % (2 * kSizes))];
            textclassic::Maravex::renderGlyphItem(&engine, &frame.movie.player, MaravexCffFrame::paintRow(),
                                                  &item);
            EXPECT_NE(item.bitmap, nullptr);
            frame.globals.lock.lock();
            if (item.bitmap) textclassic::releaseGlyphImageUse(item.bitmap);
            frame.globals.lock.unlock();
        }
    };
    std::thread first(paint), second(paint);
    first.join();
    second.join();
    ASSERT_NE(engine.glyphImages, nullptr);
    EXPECT_EQ(engine.glyphImages->count, uint32_t(2 * kSizes));
    EXPECT_EQ(engine.glyphImages->misses, uint32_t(2 * kSizes));
}

// A font resolves its entry once: a script table for its name and style reaches it only
// after the font forgets the entry it holds. CFF fonts take the built-in "Arial".
TEST(MaravexFontEngine, FontsKeepTheirCSMEntryUntilTheyForgetIt) {
    MaravexCffFrame frame;
    textclassic::MaravexEngine* engine = frame.movie.player.getMaravex();
    coreplayer::ScriptPlayer* movie = &frame.movie.movie;
    const textclassic::CSMFontEntry* builtinArial = engine->builtinTable.findEntry("Arial", 0);
    ASSERT_NE(builtinArial, nullptr);
    EXPECT_EQ(textclassic::Maravex::resolveFontCSMEntry(*engine, movie, *frame.cff), builtinArial);
    EXPECT_EQ(textclassic::Maravex::resolveFontCSMEntry(*engine, movie, *frame.shapeFont), builtinArial);

    const textclassic::Maravex::CSMSettingsRow rows[] = {{12, 0.6, -0.6}};
    textclassic::Maravex::setAdvancedAntiAliasingTable(movie->getCSMTable(), "Arial", 0, 0, rows, 1);
    EXPECT_EQ(textclassic::Maravex::resolveFontCSMEntry(*engine, movie, *frame.shapeFont), builtinArial);
    textclassic::Maravex::forgetFontCSMEntry(movie, "Arial", 1);  // another style: kept
    EXPECT_EQ(frame.shapeFont->csmEntry, builtinArial);
    textclassic::Maravex::forgetFontCSMEntry(movie, "Arial", 0);
    EXPECT_EQ(frame.shapeFont->csmEntry, nullptr);
    const textclassic::CSMFontEntry* scripted = movie->getCSMTable()->findEntry("Arial", 0);
    EXPECT_EQ(textclassic::Maravex::resolveFontCSMEntry(*engine, movie, *frame.shapeFont), scripted);
    textclassic::Maravex::forgetFontCSMEntry(movie, "Nimbus", 2);
    EXPECT_EQ(textclassic::Maravex::resolveFontCSMEntry(*engine, movie, *frame.cff), builtinArial);
}

// The movie's override, when set, decides for every text whatever its own settings say.
TEST(MaravexFontEngine, TheMoviesOverrideDecidesWhetherTextIsAdvanced) {
    MaravexCffFrame frame;
    ASSERT_NE(frame.field, nullptr);
    textclassic::TextRenderSettings* settings = frame.field->ensureTextRenderSettings();
    struct Case {
        int32_t override, antiAliasType;
        bool advanced;
    };
    for (auto [override, type, advanced] :
         {Case{999, 0, false}, Case{999, 1, true}, Case{1, 0, true}, Case{0, 1, false}}) {
        textclassic::Maravex::setAntiAliasOverride(&frame.movie.movie, override);
        settings->antiAliasType = type;
        EXPECT_EQ(textclassic::Maravex::usesAdvancedAntiAliasing(*frame.field), advanced)
            << override << " " << type;
        EXPECT_EQ(textclassic::Maravex::getAntiAliasOverride(&frame.movie.movie), override);
    }
    // Drawn: a normal field under the advanced override paints its four glyph images.
    textclassic::Maravex::setAntiAliasOverride(&frame.movie.movie, 1);
    settings->antiAliasType = 0;
    frame.field->setDirty(coreplayer::SObject::kDirty);
    frame.movie.displayList().render();
    ASSERT_TRUE(frame.movie.player.hasMaravex());
    ASSERT_NE(frame.movie.player.getMaravex()->glyphImages, nullptr);
    EXPECT_EQ(frame.movie.player.getMaravex()->glyphImages->count, 4u);
}

TEST(MaravexFontEngine, MaxLevelKeepsOnlyThreeFourAndSevenAndRedraws) {
    MaravexCffFrame frame;
    coreplayer::ScriptPlayer* movie = &frame.movie.movie;
    coreplayer::SObject* root = frame.movie.player.displayList.getRoot();
    EXPECT_EQ(textclassic::Maravex::getMaxLevel(movie), 4);
    struct Case {
        int32_t value;
        bool kept;
        int32_t after;
    };
    for (auto [value, kept, after] :
         {Case{5, false, 4}, Case{4, false, 4}, Case{3, true, 3}, Case{7, true, 7}, Case{0, false, 7}}) {
        frame.movie.displayList().render();
        EXPECT_EQ(textclassic::Maravex::setMaxLevel(movie, value), kept) << value;
        EXPECT_EQ(textclassic::Maravex::getMaxLevel(movie), after) << value;
        EXPECT_EQ((root->flags & coreplayer::SObject::kDirty) != 0, kept) << value;
    }
}

}  // namespace
}  // namespace rendertest
