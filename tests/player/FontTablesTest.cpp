// The tables a font definition carries beyond its outlines: the code table and the
// layout of the second and third forms, and the alignment zones, all from fonts the
// movie writer writes.
#include <gtest/gtest.h>

#include "display/swf/TagCode.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

using namespace movietest;

namespace {

namespace sw = swfwriter;

// Three glyphs, each with its code, advance and bounds in the order xmin, xmax, ymin, ymax, and
// with an empty outline. The flag widens the offset table and the code table together. The tests
// look the font up by its id 3.
sw::Font threeGlyphFont(bool wide) {
    sw::Font font;
    font.id = 3;
    font.name = "Sans";
    font.wideOffsets = font.wideCodes = wide;
    font.glyphs = {{'A', 600, {0, 500, -700, 0}, {}},
                   {'V', 580, {0, 520, -700, 0}, {}},
                   {'a', 510, {10, 450, -480, 0}, {}}};
    // Ascent, descent and leading come first, then two kerning pairs, each made of the left code,
    // the right code and the adjustment.
    font.layout = sw::Font::Layout{900, 200, 40, {{'A', 'V', -60}, {'V', 'a', -25}}};
    return font;
}

// Puts the tags into a single frame in the order given, which matters because info, zones and text
// refer to a font defined before them.
Bytes movieWith(std::vector<sw::Tag> tags) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frames.push_back(sw::Frame{std::nullopt, std::move(tags)});
    return sw::writeMovie(movie);
}

}  // namespace

TEST(FontTables, TheLayoutIsReadWithNarrowAndWideTables) {
    // The table widths change only how the font is stored, so both passes expect the same values.
    for (bool wide : {false, true}) {
        LoadedMovie loaded;
        loaded.feed(movieWith({threeGlyphFont(wide)}));
        const SCharacter* font = loaded.movie.findCharacter(3);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->glyphCodes, (std::vector<uint16_t>{'A', 'V', 'a'})) << wide;
        ASSERT_NE(font->layout, nullptr);
        EXPECT_EQ(font->layout->ascent, 900);
        EXPECT_EQ(font->layout->descent, 200);
        EXPECT_EQ(font->layout->leading, 40);
        EXPECT_EQ(font->layout->advances, (std::vector<int16_t>{600, 580, 510}));
        ASSERT_EQ(font->layout->glyphBounds.size(), 3u);
        EXPECT_EQ(font->layout->glyphBounds[2].xmin, 10);
        EXPECT_EQ(font->layout->glyphBounds[2].ymin, -480);
        // The key holds the left code in the high 16 bits and the right code in the low ones: 'A'
        // and 'V' give 0x00410056.
        EXPECT_EQ(font->layout->kerning.at(uint32_t('A') << 16 | 'V'), -60);
        EXPECT_EQ(font->layout->kerning.at(uint32_t('V') << 16 | 'a'), -25);
        EXPECT_FALSE(loaded.player.resourceLimitHit);
    }
}

TEST(FontTables, AFontWithoutTheLayoutFlagKeepsItsCodesOnly) {
    sw::Font font = threeGlyphFont(false);
    font.layout.reset();
    font.version = 2;
    LoadedMovie loaded;
    loaded.feed(movieWith({font}));
    const SCharacter* read = loaded.movie.findCharacter(3);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->glyphCodes.size(), 3u);
    // Without the flag there is no layout object at all, so a reader of the advances has to test
    // for null first.
    EXPECT_EQ(read->layout, nullptr);
}

TEST(FontTables, ALayoutCutByTheTagEndFailsTheMovie) {
    // The kerning count says three pairs; two follow.
    Bytes file = movieWith({threeGlyphFont(false)});
    // The intact file is loaded first, just to learn where the font's body ends; the copy is then
    // changed at that place.
    Bytes cut = file;
    LoadedMovie probe;
    probe.feed(file);
    const SCharacter* font = probe.movie.findCharacter(3);
    ASSERT_NE(font, nullptr);
    // The kerning count sits before the two pairs of 4 bytes that end the font's tag.
    size_t countAt = static_cast<size_t>(font->fontBody.pos + font->fontBody.length) - 8 - 2;
    // Confirms that the computed offset really hits the low byte of the count before it is
    // overwritten. The arithmetic holds for the narrow font, whose pairs take 4 bytes.
    ASSERT_EQ(cut[countAt], 2);
    // Three pairs need 12 bytes and the tag has 8 left, so the third pair would run past its end.
    cut[countAt] = 3;
    LoadedMovie loaded;
    loaded.feed(cut);
    EXPECT_TRUE(loaded.player.resourceLimitHit);
}

TEST(FontTables, AlignmentZonesKeepTheFirstTwoEntriesByGlyphCode) {
    sw::FontAlignZones zones;
    zones.fontId = 3;
    zones.csmHint = 2;
    // Records follow the glyph order of the font, A, V, a, while the result is looked up by code.
    // They hold two, three and one entries in turn.
    zones.records = {
        {{0x11111111, 0x22222222}, 3}, {{0x33333333, 0x44444444, 0x55555555}, 1}, {{0x66666666}, 2}};
    LoadedMovie loaded;
    loaded.feed(movieWith({threeGlyphFont(true), zones}));
    const SCharacter* font = loaded.movie.findCharacter(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->csmHint, 2);
    ASSERT_EQ(font->alignZones.size(), 3u);
    struct Case {
        uint16_t code;
        uint32_t first, second;
        uint8_t mask;
    };
    // The third entry of 'V' is dropped. The single entry of 'a' is not kept either, so both of
    // its slots are 0, but its mask 2 is still read.
    for (auto [code, first, second, mask] :
         {Case{'A', 0x11111111, 0x22222222, 3}, Case{'V', 0x33333333, 0x44444444, 1}, Case{'a', 0, 0, 2}}) {
        const SCharacter::AlignZone& zone = font->alignZones.at(code);
        EXPECT_EQ(zone.entries[0], first) << code;
        EXPECT_EQ(zone.entries[1], second) << code;
        EXPECT_EQ(zone.mask, mask) << code;
    }
    EXPECT_FALSE(loaded.player.resourceLimitHit);
}

TEST(FontTables, ZonesAreReadOncePerFont) {
    sw::FontAlignZones first;
    first.fontId = 3;
    // Three equal records, one for each glyph, so that the tag is complete and only the repetition
    // is under test.
    first.records.assign(3, {{7, 8}, 3});
    sw::FontAlignZones second = first;
    second.csmHint = 1;
    second.records.assign(3, {{9, 9}, 0});
    LoadedMovie loaded;
    loaded.feed(movieWith({threeGlyphFont(false), first, second}));
    const SCharacter* font = loaded.movie.findCharacter(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->csmHint, 1);  // the hint of every tag is kept
    // The value 7 comes from the first tag; a second reading would have put 9 here.
    EXPECT_EQ(font->alignZones.at('a').entries[0], 7u);
}

TEST(FontTables, ZonesThatRunPastTheTagDiscardTheGlyphsAndFailTheMovie) {
    sw::FontAlignZones zones;
    zones.fontId = 3;
    zones.records = {{{1, 2}, 3}, {{1, 2}, 3}};  // three glyphs, two records
    LoadedMovie loaded;
    loaded.feed(movieWith({threeGlyphFont(false), zones}));
    const SCharacter* font = loaded.movie.findCharacter(3);
    ASSERT_NE(font, nullptr);
    // The two complete records are not kept either. The character itself can still be found, but
    // with no zones and a glyph count of 0.
    EXPECT_TRUE(font->alignZones.empty());
    EXPECT_EQ(font->glyphCount, 0);
    EXPECT_TRUE(loaded.player.resourceLimitHit);
}

// The writer's text tags read back as the characters they define: the font info names
// the font with its style, static text keeps its form and bounds, and a text field its
// second flag byte.
TEST(FontTables, WriterTextTagsReadAsTheirCharacters) {
    sw::FontInfo info;
    info.fontId = 3;
    info.name = "Serif";
    info.bold = true;
    // Selects the second form of the info tag, which the fontInfoCode check below expects as
    // DefineFontInfo2.
    info.second = true;
    info.codes = {'A', 'V', 'a'};
    sw::Text text;
    text.id = 4;
    text.version = 2;
    text.bounds = {-20, 400, -300, 60};
    text.records.push_back(sw::TextRecord{3, 240, sw::Rgba{1, 2, 3, 4}, 10, 200, {{0, 120}, {2, -7}}});
    sw::EditText field;
    field.id = 5;
    field.bounds = {0, 2000, 0, 400};
    field.font = std::pair<uint16_t, uint16_t>{3, 240};
    // The bit lies in the upper byte of the 16-bit flags, so it is lost if only the first flag
    // byte is written or read.
    field.flags = 0x0400;  // was static
    field.initialText = "Va";
    LoadedMovie loaded;
    loaded.feed(movieWith({threeGlyphFont(false), info, text, field}));
    EXPECT_FALSE(loaded.player.resourceLimitHit);
    const SCharacter* font = loaded.movie.findCharacter(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontInfoCode, coreplayer::TagCode::DefineFontInfo2);
    // The font was defined as "Sans"; finding the same character under "Serif" shows that the info
    // tag's name is the one used for lookup.
    EXPECT_EQ(loaded.movie.findFont("Serif", 1, false, true), font);
    const SCharacter* staticText = loaded.movie.findCharacter(4);
    ASSERT_NE(staticText, nullptr);
    EXPECT_EQ(staticText->type, CharacterType::Text);
    EXPECT_EQ(staticText->tagCode, coreplayer::TagCode::DefineText2);
    // The bounds were given as xmin, xmax, ymin, ymax, so checking the first and the last value
    // catches a swapped order.
    EXPECT_EQ(staticText->bounds.xmin, -20);
    EXPECT_EQ(staticText->bounds.ymax, 60);
    const SCharacter* edit = loaded.movie.findCharacter(5);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->type, CharacterType::EditText);
    EXPECT_TRUE(edit->editTextFlags & SCharacter::kEditTextWasStatic);
}
