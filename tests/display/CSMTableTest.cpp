// CSM tables: the built-in entries and rows, entry and row look-up, the interpolation of
// a glyph's cutoffs with sharpness and thickness, and the text settings record.

#include <gtest/gtest.h>

#include <cstring>

#include "text/classic/TextRenderSettings.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/MaravexEngine.h"

namespace {

using namespace textclassic;

// The cutoffs are passed inside first, then outside, the reverse of the Case table in the built-in
// test. factor and the final cutoffs are not set here; the final ones are read only from rows that
// the interpolation has produced.
CSMRow csmTestRow(float size, uint32_t colourType, float inside, float outside) {
    CSMRow row;
    row.fontSize = size;
    row.colourType = colourType;
    row.insideCutoff = inside;
    row.outsideCutoff = outside;
    return row;
}

// The constructor alone must fill builtinTable: the 49 entries are counted before this test makes
// any load call of its own.
TEST(CSMTable, BuiltinTableHoldsItsRowsInPixels) {
    MaravexEngine engine(9);
    const CSMTable& table = engine.builtinTable;
    ASSERT_EQ(table.entries.size(), 49u);
    // Sizes are given in points and the outside cutoff stands before the inside one. row is an
    // index into the entry's rows, so the cases also pin the order in which the rows are stored.
    struct Case {
        const char* name;
        uint32_t style;
        size_t row;
        float points;
        uint32_t colourType;
        float outside, inside;
        size_t rows;
    };
    for (const Case& c :
         {Case{"default", 0, 0, 16, 1, -0.56f, 0.5f, 8}, Case{"default", 0, 5, 32, 0, -0.8f, 0.8f, 8},
          Case{"Arial", 0, 1, 8, 0, -0.43f, 0.494f, 9}, Case{"Arial", 2, 3, 6, 1, -0.685f, 0.065f, 7},
          Case{"Georgia", 2, 4, 6, 1, -0.745f, 0.105f, 7}, Case{"Impact", 0, 1, 20, 0, -0.29f, 0.77f, 6},
          Case{"Times New Roman", 2, 6, 20, 1, -0.88f, 0.32f, 7},
          Case{"Windgdings", 0, 3, 6, 1, -0.575f, 0.175f, 7}}) {
        const CSMFontEntry* entry = table.findEntry(c.name, c.style);
        // The fatal form is needed because the next lines dereference entry. The row count is
        // asserted the same way before rows is indexed.
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->style, c.style);
        ASSERT_EQ(entry->rows.size(), c.rows) << c.name;
        const CSMRow& row = entry->rows[c.row];
        // Rows hold pixels, at 4/3 pixel per point: the 16-point default row is stored as about
        // 21.33.
        EXPECT_FLOAT_EQ(row.fontSize, c.points * 1.3333334f) << c.name;
        EXPECT_EQ(row.colourType, c.colourType) << c.name;
        EXPECT_FLOAT_EQ(row.outsideCutoff, c.outside) << c.name;
        EXPECT_FLOAT_EQ(row.insideCutoff, c.inside) << c.name;
        EXPECT_EQ(row.factor, 1.0f);
    }
    // Loading again adds nothing.
    engine.builtinTable.loadBuiltinEntries();
    EXPECT_EQ(engine.builtinTable.entries.size(), 49u);
    EXPECT_EQ(engine.displayMode, 0u);
    // 999 stands for no override. The later tests pass the same number where the movie's own rows
    // are to stay in use.
    EXPECT_EQ(engine.defaultGridFitType, 999u);
}

TEST(CSMTable, StyledRequestsFallBackToBoldItalicOnly) {
    CSMTable table;
    table.addEntry("Serif", kCSMRegular);
    CSMFontEntry* first = table.addEntry("Deco", kCSMBoldItalic);
    // A second addEntry with the same name and style makes a second entry instead of returning the
    // first. Both pointers are compared after the table has grown, so entries must keep their
    // addresses.
    CSMFontEntry* last = table.addEntry("Deco", kCSMBoldItalic);
    // With no bold entry the look-up falls back to bold-italic and takes the last such entry,
    // while an exact match takes the first. Merging the two searches into one would break one of
    // these two checks.
    EXPECT_EQ(table.findEntry("Deco", kCSMBold), last);
    EXPECT_EQ(table.findEntry("Deco", kCSMBoldItalic), first);
    EXPECT_EQ(table.findEntry("Deco", kCSMRegular), nullptr);
    // findEntry does not fall back from a style to regular. That step belongs to resolveCSMEntry,
    // as the Tahoma case further down shows.
    EXPECT_EQ(table.findEntry("Serif", kCSMItalic), nullptr);
    EXPECT_EQ(table.findEntry("serif", kCSMRegular), nullptr);  // byte by byte
}

TEST(CSMTable, BracketingRowsAndInterpolatedCutoffs) {
    CSMFontEntry entry("Face", 0);
    // Rows of one colour type stand in ascending size, with 12 twice to show how ties are settled.
    // The last row is of type 1 and exactly 10 px, so a search that ignored the colour type would
    // pick it for the 10 px request.
    entry.rows = {csmTestRow(9, 0, 0.4f, -0.4f), csmTestRow(12, 0, 0.7f, -0.7f),
                  csmTestRow(12, 0, 0.9f, -0.9f), csmTestRow(20, 0, 0.5f, -0.5f),
                  csmTestRow(10, 1, 0.1f, -0.1f)};
    const CSMRow* lower = nullptr;
    const CSMRow* upper = nullptr;
    entry.findBracketingRows(0, &lower, &upper, 10);
    EXPECT_EQ(lower, &entry.rows[0]);
    EXPECT_EQ(upper, &entry.rows[1]);  // the earlier of equal sizes above
    // Resetting both pointers keeps a result of the previous call from passing for one of this
    // call.
    lower = upper = nullptr;
    entry.findBracketingRows(0, &lower, &upper, 12);
    EXPECT_EQ(lower, &entry.rows[2]);  // the later of equal sizes at or below
    // The upper row must be strictly larger than the request: at 12 px both 12 px rows count as at
    // or below, so 20 px is next.
    EXPECT_EQ(upper, &entry.rows[3]);

    struct Case {
        float size, sharpness, thickness;
        float inside, outside;
    };
    // 10 px is a third of the way from 9 to 12; 30 px takes the last row unchanged;
    // sharpness 400 at 10 px narrows the band by 0.2 on each side, and 1000 acts as 400;
    // thickness moves both down, at most by 0.02 per pixel.
    for (const Case& c :
         {Case{10, 0, 0, 0.5f, -0.5f}, Case{30, 0, 0, 0.5f, -0.5f}, Case{10, 400, 0, 0.3f, -0.3f},
          Case{10, 1000, 0, 0.3f, -0.3f}, Case{10, -400, 0, 0.7f, -0.7f}, Case{10, 0, 100, 0.4f, -0.6f},
          Case{10, 0, 500, 0.3f, -0.7f}, Case{5, 0, 0, 0.4f, -0.4f}}) {
        // At 5 px no row is at or below the size, so the 9 px row applies unchanged. At 10 px,
        // thickness 100 lowers both cutoffs by 0.1, and thickness 500 stops at the limit of 10 ×
        // 0.02 = 0.2, turning 0.5 / -0.5 into 0.3 / -0.7.
        lower = upper = nullptr;
        entry.findBracketingRows(0, &lower, &upper, c.size);
        TextRenderSettings settings;
        settings.sharpness = c.sharpness;
        settings.thickness = c.thickness;
        CSMRow out;
        Maravex::interpolateCSMRow(c.size, &settings, &out, lower, upper);
        // The result is read from the final cutoffs, not from insideCutoff and outsideCutoff. A
        // tolerance is used because a step of one third is not exact in binary floating point.
        EXPECT_NEAR(out.finalInsideCutoff, c.inside, 1e-5)
            << c.size << " " << c.sharpness << " " << c.thickness;
        EXPECT_NEAR(out.finalOutsideCutoff, c.outside, 1e-5)
            << c.size << " " << c.sharpness << " " << c.thickness;
    }
}

TEST(CSMTable, MovieOverrideAndEmptyEntriesUseTheBuiltinRows) {
    MaravexEngine engine(10);
    CSMTable movie;
    CSMFontEntry* own = movie.addEntry("Arial", 0);
    own->rows = {csmTestRow(10, 0, 0.25f, -0.25f)};
    // Neither pointer gets a starting value, so findCSMRows has to write both, including null
    // where no row applies.
    const CSMRow* lower;
    const CSMRow* upper;
    Maravex::findCSMRows(10, own, &engine.builtinTable, true, 999, 0, &lower, &upper);
    EXPECT_EQ(lower, &own->rows[0]);
    // A row of exactly the requested size counts as the lower one, and with a single row there is
    // nothing above it.
    EXPECT_EQ(upper, nullptr);
    // An override (advanced for every text) skips the movie's rows.
    const CSMFontEntry* builtinArial = engine.builtinTable.findEntry("Arial", 0);
    Maravex::findCSMRows(10, own, &engine.builtinTable, true, 1, 0, &lower, &upper);
    // 10 px lies between 6 pt (8 px) and 8 pt (10.67 px).
    EXPECT_EQ(lower, &builtinArial->rows[0]);
    EXPECT_EQ(upper, &builtinArial->rows[1]);
    // Without a text object the override does not apply.
    Maravex::findCSMRows(10, own, &engine.builtinTable, false, 1, 0, &lower, &upper);
    EXPECT_EQ(lower, &own->rows[0]);
    // An entry set to no rows leaves the built-in entry of that name in charge.
    own->rows.clear();
    // The built-in entry is found through the name of own, so an emptied movie entry still has to
    // carry its name. 13 px is 9.75 points, which falls between the third and fourth Arial rows.
    Maravex::findCSMRows(13, own, &engine.builtinTable, true, 999, 0, &lower, &upper);
    EXPECT_EQ(lower, &builtinArial->rows[2]);
    EXPECT_EQ(upper, &builtinArial->rows[3]);
    // With neither own rows nor a built-in table both results must become null, not keep the rows
    // found by the call before.
    Maravex::findCSMRows(13, own, nullptr, true, 999, 0, &lower, &upper);
    EXPECT_EQ(lower, nullptr);
    EXPECT_EQ(upper, nullptr);
}

TEST(CSMTable, FontsResolveThroughMovieBuiltinAndFallbackClass) {
    MaravexEngine engine(10);
    const CSMTable& builtin = engine.builtinTable;
    CSMTable movie;
    CSMFontEntry* movieVerdana = movie.addEntry("Verdana", 0);
    CSMFontEntry* movieGeorgiaBold = movie.addEntry("Georgia", kCSMBold);
    struct Case {
        const char* name;
        uint32_t style;
        bool sfnt;
        uint32_t fallbackClass;
        // Entries are compared by address, so an entry with equal rows from the wrong table would
        // fail.
        const CSMFontEntry* expected;
    };
    // The order is the movie's entry of that style, the movie's style 0, the built-in entry of
    // that style, the built-in style 0, then the fallback class. Georgia italic gets past the
    // movie because only a bold entry is there. With sfnt set the name is not used: Verdana ends
    // at Arial through class 1, although the movie has a Verdana entry.
    for (const Case& c : {
             Case{"Verdana", kCSMBold, false, 1, movieVerdana},  // movie's style 0 before the built-in one
             Case{"Georgia", kCSMBold, false, 1, movieGeorgiaBold},
             Case{"Georgia", kCSMItalic, false, 1, builtin.findEntry("Georgia", kCSMItalic)},
             Case{"Tahoma", kCSMBold, false, 1, builtin.findEntry("Tahoma", 0)},
             Case{"Unknown", 0, false, 0, builtin.findEntry("Courier New", 0)},
             Case{"Unknown", 0, false, 1, builtin.findEntry("Arial", 0)},
             Case{"Unknown", 0, false, 2, builtin.findEntry("Arial Black", 0)},
             Case{"Unknown", 0, false, 7, builtin.findEntry("default", 0)},
             Case{"Verdana", 0, true, 1, builtin.findEntry("Arial", 0)},
         })
        EXPECT_EQ(Maravex::resolveCSMEntry(&movie, builtin, c.name, c.style, c.sfnt, c.fallbackClass),
                  c.expected)
            << c.name << " " << c.style;
    // Bit 0 of the flags means bold and bit 1 italic.
    EXPECT_EQ(Maravex::csmStyleForFontFlags(3), kCSMBoldItalic);
    EXPECT_EQ(Maravex::csmStyleForFontFlags(2), kCSMItalic);
    EXPECT_EQ(Maravex::csmStyleForFontFlags(1), kCSMBold);
    // 30 r + 59 g + 11 b above 20000 is light text.
    EXPECT_EQ(Maravex::csmColourType(255, 255, 255), kCSMLightText);
    EXPECT_EQ(Maravex::csmColourType(0, 255, 0), kCSMDarkText);  // 15045
    // 30 × 200 + 15045 = 21045, just past the limit: green alone stays dark, and the added red
    // tips it.
    EXPECT_EQ(Maravex::csmColourType(200, 255, 0), kCSMLightText);
}

TEST(TextRenderSettingsRecord, ReadsTypesThenThicknessAndSharpness) {
    // The first byte packs both types, the next four hold thickness and the last four sharpness,
    // as little-endian floats.
    uint8_t bytes[9] = {0x50, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0x41};  // 1 << 6 | 2 << 3, 1.0, 10.0
    struct Case {
        size_t length;
        int32_t antiAlias, gridFit;
        float thickness, sharpness;
    };
    // A float that is cut short reads as 0 instead of being built from the bytes present: 8 bytes
    // lose sharpness, 4 lose thickness too. With no bytes at all the grid fit is 7, not 0, while
    // the character id is still set.
    for (const Case& c : {Case{9, 1, 2, 1.0f, 10.0f}, Case{8, 1, 2, 1.0f, 0}, Case{4, 1, 2, 0, 0},
                          Case{1, 1, 2, 0, 0}, Case{0, 0, 7, 0, 0}}) {
        TextRenderSettings settings = TextRenderSettings::fromCharacter(bytes, c.length, 42);
        EXPECT_EQ(settings.antiAliasType, c.antiAlias) << c.length;
        EXPECT_EQ(settings.gridFitType, c.gridFit) << c.length;
        EXPECT_EQ(settings.thickness, c.thickness) << c.length;
        EXPECT_EQ(settings.sharpness, c.sharpness) << c.length;
        EXPECT_EQ(settings.characterId, 42u);
    }
    // A null pointer counts as an empty record even when the length says otherwise.
    EXPECT_EQ(TextRenderSettings::fromCharacter(nullptr, 5, 1).antiAliasType, 0);

    TextRenderSettings notGiven = TextRenderSettings::fromCharacter(bytes, 9, 1);
    notGiven.antiAliasType = TextRenderSettings::kAntiAliasNotGiven;
    notGiven.gridFitType = TextRenderSettings::kGridFitNotGiven;
    // With 999 as the first argument the second one decides, and 8 is the lowest value tested that
    // gives 1. Any other first argument here is returned as it is, so 0 wins even with 9.
    EXPECT_EQ(notGiven.effectiveAntiAliasType(999, 8), 1);
    EXPECT_EQ(notGiven.effectiveAntiAliasType(999, 7), 0);
    EXPECT_EQ(notGiven.effectiveAntiAliasType(0, 9), 0);
    EXPECT_EQ(notGiven.effectiveGridFitType(999), 1);
    EXPECT_EQ(notGiven.effectiveGridFitType(2), 2);
    TextRenderSettings given = TextRenderSettings::fromCharacter(bytes, 9, 1);
    // Types given in the record win over both arguments: 6 would otherwise yield 0, and the grid
    // fit stays 2 although 0 is passed.
    EXPECT_EQ(given.effectiveAntiAliasType(999, 6), 1);
    EXPECT_EQ(given.effectiveGridFitType(0), 2);
}

}  // namespace

namespace {

TEST(CSMTable, SettingATableReplacesOnlyThatNameAndStyle) {
    using namespace textclassic;
    CSMTable table;
    const Maravex::CSMSettingsRow rows[] = {{12, 0.5, -0.5}, {24, 0.7, -0.7}};
    // The bold-italic entry is set first on purpose: a setter that used findEntry for the bold
    // request would be handed this entry and overwrite its rows.
    Maravex::setAdvancedAntiAliasingTable(&table, "Face", kCSMBoldItalic, kCSMLightText, rows, 2);
    // A bold table must not take over the bold-italic entry a bold look-up falls back to.
    Maravex::setAdvancedAntiAliasingTable(&table, "Face", kCSMBold, kCSMDarkText, rows, 1);
    ASSERT_EQ(table.entries.size(), 2u);
    const CSMFontEntry* boldItalic = table.findEntry("Face", kCSMBoldItalic);
    ASSERT_EQ(boldItalic->rows.size(), 2u);
    // Sizes are stored as passed, without the point-to-pixel factor seen in the built-in rows.
    EXPECT_EQ(boldItalic->rows[1].fontSize, 24.0f);
    EXPECT_EQ(boldItalic->rows[1].colourType, kCSMLightText);
    EXPECT_EQ(table.findEntry("Face", kCSMBold)->rows.size(), 1u);
    // Setting again replaces the rows and keeps the entry (fonts may point at it).
    const CSMFontEntry* before = table.findEntry("Face", kCSMBold);
    Maravex::setAdvancedAntiAliasingTable(&table, "Face", kCSMBold, kCSMDarkText, nullptr, 0);
    EXPECT_EQ(table.findEntry("Face", kCSMBold), before);
    // The old pointer sees the change. Emptying the entry instead of removing it is what lets
    // findCSMRows turn to the built-in rows for that name.
    EXPECT_TRUE(before->rows.empty());
}

}  // namespace

namespace {

TEST(CSMTable, GlyphRowsFollowTheTextColourThenFallBack) {
    using namespace textclassic;
    CSMFontEntry entry("Face", 0);
    // Both rows have the same size, so only the colour type can tell them apart.
    entry.rows = {csmTestRow(10, kCSMDarkText, 0.3f, -0.3f), csmTestRow(10, kCSMLightText, 0.1f, -0.6f)};
    struct Case {
        uint8_t red, green, blue;
        float inside, outside;
    };
    // White text takes the light row, black text the dark row.
    for (const Case& c : {Case{255, 255, 255, 0.1f, -0.6f}, Case{0, 0, 0, 0.3f, -0.3f}}) {
        // The built-in table is null, so the result can come only from this entry or, once its
        // rows are gone, from the default row.
        CSMRow row = Maravex::csmRowForGlyph(10, &entry, nullptr, true, 999, c.red, c.green, c.blue, nullptr);
        EXPECT_FLOAT_EQ(row.finalInsideCutoff, c.inside);
        EXPECT_FLOAT_EQ(row.finalOutsideCutoff, c.outside);
    }
    // Without rows of the colour's type the other type's rows apply, and without any rows
    // the default row (16 px, 0.5 / −0.56).
    entry.rows.pop_back();
    EXPECT_FLOAT_EQ(
        Maravex::csmRowForGlyph(10, &entry, nullptr, true, 999, 255, 255, 255, nullptr).finalInsideCutoff,
        0.3f);
    entry.rows.clear();
    CSMRow fallback = Maravex::csmRowForGlyph(10, &entry, nullptr, true, 999, 255, 255, 255, nullptr);
    EXPECT_FLOAT_EQ(fallback.finalInsideCutoff, 0.5f);
    EXPECT_FLOAT_EQ(fallback.finalOutsideCutoff, -0.56f);
    // The default row keeps its own size of 16 instead of taking on the requested 10.
    EXPECT_EQ(fallback.fontSize, 16.0f);
}

}  // namespace
