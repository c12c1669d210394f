// The text snapshot of a clip with two static texts from a writer font, found again by
// instance names: the joined text, its lines, searches, selections, the glyph near a
// point and the per-glyph run records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "display/node/StaticTextRecords.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/TextSnapshotCore.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

// The font is built on first use and then shared, so the glyphs that line() lays out and the font
// placed in the movie come from the same object. Its character list covers every letter of the
// movie's texts; a text with a new letter needs that letter added here.
const sw::Font& snapshotFont() {
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u"abBcH");
    return font;
}

// Sizes and offsets are in twips, twenty to a pixel: the height of 400 is read back as 20 by the
// run information test. The run is laid out with the same 400 as the record's height, and the two
// must change together or the advances no longer fit the glyphs.
sw::TextRecord line(const std::u16string& text, int16_t y) {
    sw::TextRecord record;
    record.fontId = snapshotFont().id;
    record.height = 400;
    record.color = sw::Rgba{0, 0, 0, 255};
    record.x = 0;
    record.y = y;
    record.glyphs = sw::layOutRun(snapshotFont(), text, 400);
    return record;
}

sw::Text staticText(uint16_t id, std::vector<sw::TextRecord> records) {
    sw::Text text;
    text.id = id;
    text.bounds = {-100, 3000, -600, 1200};
    text.records = std::move(records);
    return text;
}

// Works on its own copy of the placement. The snapshots here find their clip again by instance
// name, so the placement of the clip needs one.
sw::PlaceObject named(sw::PlaceObject place, const char* name) {
    place.name = name;
    return place;
}

// A clip "clip" holding "ab" at depth 1 and, at depth 2, "Bc" over a second line "H".
struct SnapshotMovie {
    // The root belongs to the display list and stands one level above the movie: its first child
    // is the movie, and the clip lies at depth 1 of that. Both pointers are looked up after a
    // render and refer to objects of the movie held here, so they must not outlive it.
    SnapshotMovie() : movie(description()) {
        movie.displayList().render();
        clip = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        root = movie.player.displayList.getRoot();
    }
    static sw::MovieDescription description() {
        sw::MovieDescription movie = baseMovie();
        sw::Sprite sprite;
        sprite.id = 10;
        // The placements give character id, depth, x and y. Both texts start at x 200 twips, which
        // the run information test reads back as a matrix_tx of 10.
        sprite.frames.push_back(sw::Frame{
            std::nullopt,
            {named(placement(2, 1, 200, 600), "first"), named(placement(3, 2, 200, 1600), "second")}});
        // Within the frame, the font, texts and sprite come before the placement of the sprite,
        // since a character has to be defined before it is placed.
        movie.frames.push_back(sw::Frame{std::nullopt,
                                         {snapshotFont(), staticText(2, {line(u"ab", 0)}),
                                          staticText(3, {line(u"Bc", 0), line(u"H", 600)}), sprite,
                                          named(placement(10, 1, 0, 0), "clip")}});
        return movie;
    }
    // Each call makes another snapshot over the same clip and thereby clears the selections in its
    // texts, so a test that checks a selection keeps using one snapshot.
    TextSnapshotCore* snapshot() {
        return TextSnapshotCore::create(&movie.player, clip, TextSnapshotCore::PathMode::kByName, root);
    }
    RenderedMovie movie;
    SObject* clip = nullptr;
    SObject* root = nullptr;
};

TEST(TextSnapshot, JoinsTheStaticTextsOfTheClipInChildOrder) {
    SnapshotMovie movie;
    ASSERT_NE(movie.clip, nullptr);
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->getCharCount(), 5);
    struct Case {
        int32_t start, end;
        bool lineEndings;
        std::u16string text;
    };
    // Both ends are inclusive and are clamped to the text, so -5 to 100 gives all five glyphs. An
    // end before the start gives the start glyph alone: 3 to 1 is "c". Line breaks stand between
    // lines and between texts, but not after the last glyph asked for.
    for (const Case& c :
         {Case{0, 4, false, u"abBcH"}, Case{0, 4, true, u"ab\nBc\nH"}, Case{1, 2, true, u"b\nB"},
          Case{3, 3, false, u"c"}, Case{-5, 100, false, u"abBcH"}, Case{3, 1, false, u"c"}})
        EXPECT_EQ(snapshot->getText(c.start, c.end, c.lineEndings), c.text)
            << c.start << ".." << c.end << " " << c.lineEndings;
    // The movie's root holds only the clip: its snapshot is empty.
    TextSnapshotCore* none = TextSnapshotCore::create(&movie.movie.player, movie.root->firstChild,
                                                      TextSnapshotCore::PathMode::kByName, movie.root);
    // The texts inside the nested clip do not count, as only direct children are gathered. A clip
    // without texts still gives a usable snapshot, unlike an object that is no clip, which gives
    // null.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getCharCount(), 0);
    EXPECT_EQ(none->getText(0, 0, false), u"");
    EXPECT_EQ(none->findText(0, u"a", true), -1);
    // Static text is no clip.
    EXPECT_EQ(TextSnapshotCore::create(&movie.movie.player, movie.clip->firstChild,
                                       TextSnapshotCore::PathMode::kByName, movie.root),
              nullptr);
}

TEST(TextSnapshot, FindsTextWithOrWithoutLetterCase) {
    SnapshotMovie movie;
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    struct Case {
        int32_t start;
        std::u16string find;
        bool caseSensitive;
        int32_t found;
    };
    // The result is the index of the first glyph of the match in "abBcH", or -1. Ignoring case,
    // "bc" fails at 1, where "bB" stands, and matches at 2. Unlike getText, a start outside the
    // text is not clamped: -1 and 5 find nothing, and neither does an empty search text.
    for (const Case& c :
         {Case{0, u"B", true, 2}, Case{0, u"B", false, 1}, Case{2, u"b", false, 2}, Case{0, u"bc", true, -1},
          Case{0, u"bc", false, 2}, Case{0, u"", false, -1}, Case{-1, u"a", true, -1},
          Case{5, u"H", true, -1}, Case{4, u"H", true, 4}, Case{4, u"HH", true, -1}})
        EXPECT_EQ(snapshot->findText(c.start, c.find, c.caseSensitive), c.found)
            << c.start << " " << std::string(c.find.begin(), c.find.end()) << " " << c.caseSensitive;
}

TEST(TextSnapshot, SelectsAcrossTextsAndReadsTheSelectionBack) {
    SnapshotMovie movie;
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_FALSE(snapshot->getSelected(0, 4));
    // The end is inclusive, so this selects glyphs 1, 2 and 3. The checks below show that
    // getSelected asks whether at least one glyph of the range is selected: 0 to 1 is true
    // although glyph 0 is not.
    snapshot->setSelected(1, 3, true);
    EXPECT_FALSE(snapshot->getSelected(0, 0));
    EXPECT_TRUE(snapshot->getSelected(0, 1));
    EXPECT_TRUE(snapshot->getSelected(3, 3));
    EXPECT_FALSE(snapshot->getSelected(4, 4));
    EXPECT_EQ(snapshot->getSelectedText(false), u"bBc");
    // Each glyph as its text gives it: "c" ends its line.
    EXPECT_EQ(snapshot->getSelectedText(true), u"b\nBc\n");
    // The selection is the static texts' own: the second text has its first two glyphs.
    const StaticTextSelection* second = movie.clip->childAtDepth(2)->staticTextSelection();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->selected, (std::vector<uint8_t>{1, 1, 0}));
    snapshot->setSelected(0, 100, false);
    EXPECT_EQ(snapshot->getSelectedText(false), u"");
    snapshot->setSelectColor(0xFF00FF00);
    // The colour reaches the static text even though no glyph is selected at this point.
    EXPECT_EQ(movie.clip->childAtDepth(1)->staticTextSelection()->color, 0xFF00FF00u);
    // A new snapshot clears the selections.
    snapshot->setSelected(4, 4, true);
    // Glyph 4 was selected just before so that there is something to clear. The older snapshot
    // sees the change because the flags live in the texts, not in the snapshot.
    ASSERT_NE(movie.snapshot(), nullptr);
    EXPECT_FALSE(snapshot->getSelected(0, 4));
}

TEST(TextSnapshot, OperationsOfARemovedClipDoNothing) {
    SnapshotMovie movie;
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    // The clip stays in the display list; only its name changes, which is enough to make the
    // lookup by name fail. The character count does not depend on that lookup and stays 5, while
    // the other calls return their empty results.
    movie.clip->setName("renamed");
    EXPECT_EQ(snapshot->getCharCount(), 5);
    EXPECT_EQ(snapshot->getText(0, 4, false), u"");
    snapshot->setSelected(0, 4, true);
    EXPECT_FALSE(snapshot->getSelected(0, 4));
    EXPECT_EQ(snapshot->hitTestTextNearPos(0, 0, 10000), -1);
    // With the name back, the same snapshot works again, so a failed lookup does not disable it
    // for good.
    movie.clip->setName("clip");
    EXPECT_EQ(snapshot->getText(0, 4, false), u"abBcH");
}

TEST(TextSnapshot, HitTestsTheGlyphUnderOrNearestAPoint) {
    SnapshotMovie movie;
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    // Every glyph's box centre, in the clip's space.
    std::vector<Zunder::SPOINT> centres;
    // Depth order is also the order of the snapshot, so entry i of the centres belongs to glyph
    // index i.
    for (int32_t depth : {1, 2})
        movie.clip->childAtDepth(depth)->forEachGlyph(
            nullptr,
            [](const GlyphInfo& glyph, void* context) {
                Zunder::SRECT box;
                // A glyph without bounds adds no centre, and the count check after the loop then
                // fails.
                if (!SObject::getGlyphBounds(glyph.object, glyph.font, glyph.glyphIndex, box)) return false;
                // The box is in the glyph's own space; the glyph's matrix takes its centre to the
                // clip's space.
                Zunder::SPOINT centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2}, mapped;
                glyph.matrix.transformPoint(centre, mapped);
                static_cast<std::vector<Zunder::SPOINT>*>(context)->push_back(mapped);
                return true;
            },
            &centres);
    ASSERT_EQ(centres.size(), 5u);
    // The hit test takes pixels, hence the division by 20. A distance of 0 accepts only a glyph
    // that lies under the point.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(snapshot->hitTestTextNearPos(centres[i].x / 20.0, centres[i].y / 20.0, 0), i) << i;
    // Far below the last line: nothing under the point; the nearest centre within the
    // distance only.
    const double x = centres[4].x / 20.0, y = centres[4].y / 20.0 + 100;
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 0), -1);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 50), -1);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 101), 4);
    EXPECT_EQ(snapshot->hitTestTextNearPos(x, y, 1e9), 4);
}

TEST(TextSnapshot, RunInformationCoversTheRangeAcrossTexts) {
    SnapshotMovie movie;
    CorePlayer& player = movie.movie.player;
    player.attachCollector(player.heap());
    // Detaches the collector even when an assertion leaves the test early. Being declared after
    // the movie, it is destroyed first, while the player still exists.
    struct Detach {
        CorePlayer& player;
        ~Detach() { player.detachCollector(); }
    } detach{player};
    TextSnapshotCore* snapshot = movie.snapshot();
    ASSERT_NE(snapshot, nullptr);
    snapshot->setSelected(2, 2, true);
    avm1::ScriptObject* array = player.createArray(0);
    ASSERT_TRUE(snapshot->getTextRunInfo(1, 3, array));
    // A missing member is reported by its name and does not end the test.
    auto number = [&](avm1::ScriptObject* object, const char* name) {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        EXPECT_TRUE(player.getMemberByName(object, name, value, 0)) << name;
        return player.toNumber(value, 0);
    };
    ASSERT_EQ(number(array, "length"), 3);
    struct Expected {
        const char* element;
        double indexInRun, selected, tx;
    };
    // Glyphs 1 to 3 are "b", "B" and "c". The index starts again with each run, so "B" has 0. A tx
    // of -1 skips the position check, as the second glyph of a run lies at an offset that depends
    // on the font's advances.
    for (const Expected& e : {Expected{"0", 1, 0, -1}, Expected{"1", 0, 1, 10}, Expected{"2", 1, 0, -1}}) {
        avm1::ScriptAtom element = avm1::ScriptAtom::undefined();
        ASSERT_TRUE(player.getMemberByName(array, e.element, element, 0));
        avm1::ScriptObject* glyph = avm1::objectOf(element);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(number(glyph, "indexInRun"), e.indexInRun) << e.element;
        EXPECT_EQ(number(glyph, "selected"), e.selected) << e.element;
        EXPECT_EQ(number(glyph, "height"), 20) << e.element;
        EXPECT_EQ(number(glyph, "color"), double(0xFF000000u)) << e.element;
        if (e.tx >= 0) {
            EXPECT_EQ(number(glyph, "matrix_tx"), e.tx) << e.element;
        }
    }
    // A second call starts the array again.
    ASSERT_TRUE(snapshot->getTextRunInfo(0, 0, array));
    // One element, not four: the three earlier records are gone.
    EXPECT_EQ(number(array, "length"), 1);
}

}  // namespace
}  // namespace rendertest
