// Static text from writer fonts (DejaVu Sans outlines through FreeType): frames drawn
// through the display list against their SVG pictures, and the text snapshot services
// of a placed text: the glyph walk, the text with line separators, the glyph at a
// point and the selection highlight.

#include <gtest/gtest.h>

#include <vector>

#include "avm1/core/ScriptObject.h"
#include "display/node/StaticTextRecords.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

const std::u16string kStaticCharacters = u"HTgoiAVW";

const sw::Font& writerFont(int version) {
    static const sw::Font second = sw::fontFromFile(sw::defaultFontFile(), 1, 2, kStaticCharacters);
    static const sw::Font third = sw::fontFromFile(sw::defaultFontFile(), 1, 3, kStaticCharacters);
    return version == 2 ? second : third;
}

sw::TextRecord run(const sw::Font& font, const std::u16string& text, uint16_t height, int16_t x, int16_t y,
                   std::optional<sw::Rgba> colour) {
    sw::TextRecord record;
    record.fontId = font.id;
    record.height = height;
    record.color = colour;
    record.x = x;
    record.y = y;
    record.glyphs = sw::layOutRun(font, text, height);
    return record;
}

// Two lines of large text: the glyph stems are several pixels wide, so most of a glyph
// is interior.
sw::Text twoLines(const sw::Font& font, int version, sw::Rgba first, sw::Rgba second) {
    sw::Text text;
    text.id = 2;
    text.version = version;
    text.bounds = {-100, 6000, -1500, 1700};  // every glyph's box
    text.records.push_back(run(font, u"HTgo", 1400, 0, 0, first));
    text.records.push_back(run(font, u"AVWi", 800, 200, 1450, second));
    return text;
}

sw::MovieDescription textMovie(int fontVersion, int textVersion, std::optional<sw::ColorTransform> tint) {
    sw::MovieDescription movie = baseMovie();
    const sw::Font& font = writerFont(fontVersion);
    sw::Text text = twoLines(font, textVersion, sw::Rgba{200, 0, 0, 255},
                             sw::Rgba{0, 0, 255, uint8_t(textVersion == 2 ? 160 : 255)});
    text.matrix.a = text.matrix.d = 0x12000;
    sw::PlaceObject place = placement(2, 1, 300, 1200);
    place.colorTransform = tint;
    movie.frames.push_back(
        sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font, text, place}});
    return movie;
}

sw::MovieDescription secondFormText() {
    return textMovie(2, 1, std::nullopt);
}
sw::MovieDescription thirdFormTranslucentText() {
    return textMovie(3, 2, std::nullopt);
}

sw::MovieDescription tintedText() {
    sw::ColorTransform tint;
    tint.multiply[0] = 128;
    tint.add[1] = 120;
    return textMovie(3, 1, tint);
}

// The text as a clip layer over a green rectangle: the rectangle shows only inside the
// glyphs.
sw::MovieDescription maskingText() {
    sw::MovieDescription movie = textMovie(3, 1, std::nullopt);
    sw::Frame& frame = movie.frames[0];
    std::get<sw::PlaceObject>(frame.tags.back()).clipDepth = 2;
    frame.tags.push_back(rectangleShape(3, sw::Rgba{0, 160, 0, 255}, 3800, 2600));
    frame.tags.push_back(placement(3, 2, 200, 200));
    return movie;
}

// A glyph index past the font's glyphs neither draws nor advances, and a record whose
// font id names a shape only advances its glyphs: the picture's text does the same.
sw::MovieDescription strayGlyphs() {
    sw::MovieDescription movie = textMovie(2, 1, std::nullopt);
    sw::Frame& frame = movie.frames[0];
    sw::Text& text = std::get<sw::Text>(frame.tags[2]);
    auto& first = text.records[0].glyphs;
    first.insert(first.begin() + 1, {99, 5000});
    sw::TextRecord noFont = text.records[1];
    noFont.fontId = 5;
    noFont.glyphs.resize(2);
    text.records.insert(text.records.begin() + 1, noFont);
    text.records[2].x.reset();
    text.records.push_back(run(writerFont(2), u"o", 800, 0, 1450, std::nullopt));
    text.records.back().x.reset();
    frame.tags.insert(frame.tags.begin() + 1, rectangleShape(5, sw::Rgba{0, 0, 0, 255}, 20, 20));
    return movie;
}

struct TextCase {
    std::string name;
    sw::MovieDescription (*make)();
    uint32_t textColour;  // drawn somewhere inside a glyph
};

void PrintTo(const TextCase& textCase, std::ostream* out) {
    *out << textCase.name;
}

class StaticTextFrames : public ::testing::TestWithParam<TextCase> {};

TEST_P(StaticTextFrames, MatchTheirPicturesWithExactInteriors) {
    const TextCase& textCase = GetParam();
    const sw::MovieDescription description = textCase.make();
    RenderedMovie movie(description, kAntialiasShift);
    movie.displayList().render();
    ASSERT_FALSE(movie.player.resourceLimitHit);
    const Picture ours = movie.frame();
    writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + textCase.name + ".png");
    const Picture svg = renderSvg(sw::frameSvgs(description)[0], textCase.name);
    ASSERT_FALSE(svg.pixels.empty());
    expectWithinSamplingBound(ours, svg, textCase.name);
    int inked = 0;
    for (uint32_t pixel : ours.pixels) inked += pixel == textCase.textColour;
    EXPECT_GT(inked, 100) << textCase.name;
    EXPECT_EQ(ours.at(2, 2), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(WriterFonts, StaticTextFrames,
                         ::testing::Values(TextCase{"SecondFormText", secondFormText, 0xFFC80000},
                                           TextCase{"ThirdFormTranslucentText", thirdFormTranslucentText,
                                                    0xFFC80000},
                                           // Red halved, green raised by 120.
                                           TextCase{"TintedText", tintedText, 0xFF647800},
                                           TextCase{"MaskingText", maskingText, 0xFF00A000},
                                           TextCase{"StrayGlyphs", strayGlyphs, 0xFFC80000}),
                         [](const auto& info) { return info.param.name; });

// Glyph fields of 32 bits are read; 33 bits halt the player. The text's one glyph has the
// index 2^32 - 1, which needs all 32 bits and names no glyph of the font.
TEST(StaticTextDrawing, GlyphFieldsWiderThan32BitsHaltThePlayer) {
    sw::MovieDescription movie = baseMovie();
    sw::Text text;
    text.id = 2;
    text.bounds = {0, 100, 0, 100};
    text.records.push_back(sw::TextRecord{1, 400, sw::Rgba{}, 0, 0, {{0xFFFFFFFFu, 10}}});
    movie.frames.push_back(sw::Frame{std::nullopt, {writerFont(2), placement(2, 1, 0, 0)}});
    std::vector<uint8_t> without = sw::writeMovie(movie);
    movie.frames[0].tags.insert(movie.frames[0].tags.begin() + 1, text);
    std::vector<uint8_t> file = sw::writeMovie(movie);
    // Past the file header (whose lengths differ) the text tag starts where the two files
    // part; its glyph-bits byte follows the short tag header, the id, the bounds and the
    // one-byte identity matrix.
    size_t at = 8;
    while (file[at] == without[at]) ++at;
    sw::ByteWriter bounds;
    sw::writeRect(bounds, text.bounds);
    const size_t glyphBitsAt = at + 2 + 2 + bounds.size() + 1;
    ASSERT_EQ(file[glyphBitsAt], 32);
    for (uint8_t bits : {32, 33}) {
        file[glyphBitsAt] = bits;
        RenderedMovie played(file, 200, 150);
        played.displayList().render();
        EXPECT_EQ(played.player.resourceLimitHit, bits > 32) << int(bits);
    }
}

// A glyph drawn again is drawn from the outline its font kept the first time, mapped
// through the new glyph's own matrix: a text placed a second time, turned and at
// another size, draws as it does where it is the only one drawn, byte for byte.
TEST(StaticTextDrawing, GlyphsDrawnAgainMatchTheirFirstDrawing) {
    auto movieOf = [](bool withFirst) {
        sw::MovieDescription movie = textMovie(3, 1, std::nullopt);
        movie.frameSize = sw::Rect{0, 600 * 20, 0, 500 * 20};
        sw::Frame& frame = movie.frames[0];
        sw::PlaceObject& first = std::get<sw::PlaceObject>(frame.tags.back());
        first.matrix->a = first.matrix->d = 0x8000;
        first.matrix->ty = 1000;
        // 15 degrees at 0.9.
        sw::PlaceObject second = placement(2, 2, 2000, 4000);
        second.matrix->a = second.matrix->d = 56972;
        second.matrix->b = 15265;
        second.matrix->c = -15265;
        if (withFirst)
            frame.tags.push_back(second);
        else
            frame.tags.back() = second;
        return movie;
    };
    RenderedMovie both(movieOf(true), kAntialiasShift), alone(movieOf(false), kAntialiasShift);
    both.displayList().render();
    alone.displayList().render();
    ASSERT_FALSE(both.player.resourceLimitHit);
    const Picture twice = both.frame(), once = alone.frame();
    // The first placement lies above row 110, the second below it.
    int inked = 0;
    for (int y = 110; y < once.height; ++y)
        for (int x = 0; x < once.width; ++x) {
            ASSERT_EQ(twice.at(x, y), once.at(x, y)) << x << "," << y;
            inked += once.at(x, y) == 0xFFC80000u;
        }
    EXPECT_GT(inked, 100);
    for (int x = 0; x < once.width; ++x) EXPECT_EQ(once.at(x, 109), 0xFFFFFFFFu) << x;
}

// A placed text and its object, with the movie's version of the glyph matrices.
struct PlacedText {
    explicit PlacedText(int fontVersion = 3) : movie(textMovie(fontVersion, 1, std::nullopt)) {
        movie.displayList().render();
        object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    RenderedMovie movie;
    SObject* object = nullptr;
};

// A text hits where its glyphs are drawn and not between them: every pixel centre of the
// text's colour hits it, and no white one holds it.
TEST(StaticTextDrawing, HitTestsFollowTheGlyphOutlines) {
    PlacedText placed;
    const Picture frame = placed.movie.frame();
    int inked = 0, blank = 0;
    for (int y = 0; y < frame.height; y += 3)
        for (int x = 0; x < frame.width; x += 3) {
            const uint32_t pixel = frame.at(x, y);
            if (pixel != 0xFFC80000u && pixel != 0xFFFFFFFFu) continue;
            SObject* hit = placed.movie.displayList().hitTestPoint({x * 20 + 10, y * 20 + 10}, false);
            if (pixel == 0xFFC80000u) {
                EXPECT_EQ(hit, placed.object) << x << "," << y;
                ++inked;
            } else {
                EXPECT_NE(hit, placed.object) << x << "," << y;
                ++blank;
            }
        }
    EXPECT_GT(inked, 50);
    EXPECT_GT(blank, 50);
}

TEST(StaticTextSnapshot, GlyphWalkVisitsEveryGlyphInOrderWithItsRecordState) {
    PlacedText placed;
    ASSERT_NE(placed.object, nullptr);
    struct Seen {
        uint32_t glyph, running, inRecord;
        uint16_t height;
        uint8_t red;
        double tx;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(placed.object->forEachGlyph(
        nullptr,
        [](const GlyphInfo& glyph, void* context) {
            static_cast<std::vector<Seen>*>(context)->push_back({glyph.glyphIndex, glyph.runningIndex,
                                                                 glyph.indexInRecord, glyph.height,
                                                                 glyph.colour[0], double(glyph.matrix.tx)});
            return true;
        },
        &seen));
    ASSERT_EQ(seen.size(), 8u);
    // "HTgo" then "AVWi": indexes in the font's character order.
    const uint32_t glyphs[] = {0, 1, 2, 3, 5, 6, 7, 4};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].glyph, glyphs[i]) << i;
        EXPECT_EQ(seen[i].running, i);
        EXPECT_EQ(seen[i].inRecord, i % 4);
        EXPECT_EQ(seen[i].height, i < 4 ? 1400 : 800);
        EXPECT_EQ(seen[i].red, i < 4 ? 200 : 0);
    }
    // The pen moves right within a record and restarts at the second record's x.
    EXPECT_LT(seen[0].tx, seen[1].tx);
    EXPECT_LT(seen[4].tx, seen[3].tx);
    // A callback that answers false ends the walk with false.
    int calls = 0;
    EXPECT_FALSE(placed.object->forEachGlyph(
        nullptr, [](const GlyphInfo&, void* count) { return ++*static_cast<int*>(count) < 3; }, &calls));
    EXPECT_EQ(calls, 3);
}

TEST(StaticTextSnapshot, TextOfARangeHasSeparatorsOnlyBetweenLines) {
    PlacedText placed;
    const std::u16string separator = u"\r";
    struct Case {
        uint32_t start, end;
        bool withSeparator;
        std::u16string text;
        bool hadSeparator;
    };
    const Case cases[] = {
        {0, 100, true, u"HTgo\rAVWi", true},
        {0, 100, false, u"HTgoAVWi", false},
        {4, 6, true, u"AVW", true},  // a line's first glyph starts the range: no separator before it
        // The text has two lines, whatever part of it the range takes.
        {1, 2, true, u"Tg", true},
        {2, 1, true, u"g", true},  // an end before the start is raised to it
        {3, 4, true, u"o\rA", true},
    };
    for (const Case& c : cases) {
        std::u16string text;
        bool hadSeparator = !c.hadSeparator;
        EXPECT_TRUE(placed.object->getStaticText(c.start, c.end, c.withSeparator ? &separator : nullptr, text,
                                                 hadSeparator))
            << c.start << ".." << c.end;
        EXPECT_EQ(text, c.text) << c.start << ".." << c.end;
        EXPECT_EQ(hadSeparator, c.hadSeparator) << c.start << ".." << c.end;
    }
}

TEST(StaticTextSnapshot, NearestGlyphSearchAnswersTheBoxHoldingThePoint) {
    PlacedText placed;
    // Each glyph's layout box centre in the object's parent space.
    std::vector<Zunder::SPOINT> centres;
    ASSERT_TRUE(placed.object->forEachGlyph(
        nullptr,
        [](const GlyphInfo& glyph, void* context) {
            Zunder::SRECT box;
            EXPECT_TRUE(SObject::getGlyphBounds(glyph.object, glyph.font, glyph.glyphIndex, box));
            Zunder::SPOINT centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2}, mapped;
            glyph.matrix.transformPoint(centre, mapped);
            static_cast<std::vector<Zunder::SPOINT>*>(context)->push_back(mapped);
            return true;
        },
        &centres));
    ASSERT_EQ(centres.size(), 8u);
    for (int32_t i = 0; i < 8; ++i) {
        int32_t nearest = -1, best = 0x7FFFFFFF;
        EXPECT_EQ(placed.object->hitTestTextNearPos(centres[i].x, centres[i].y, 10, &nearest, &best), 10 + i);
        EXPECT_EQ(nearest, 10 + i);
        EXPECT_EQ(best, 0);
    }
    // Far below the text no box holds the point, but the nearest centre is reported: the
    // second line's glyph nearest in x.
    int32_t nearest = -1, best = 0x7FFFFFFF;
    EXPECT_EQ(placed.object->hitTestTextNearPos(centres[5].x, centres[5].y + 3000, 0, &nearest, &best), -1);
    EXPECT_EQ(nearest, 5);
    EXPECT_EQ(best, 3000 * 3000);
}

TEST(StaticTextSnapshot, RunInformationHasOneObjectPerGlyphOfTheRange) {
    PlacedText placed;
    CorePlayer& player = placed.movie.player;
    // The legacy runtime's objects live in the player's own collector, which goes before
    // the runtime would let go of it.
    player.attachCollector(player.heap());
    struct Detach {
        CorePlayer& player;
        ~Detach() { player.detachCollector(); }
    } detach{player};
    avm1::ScriptObject* array = player.createArray(0);
    EXPECT_FALSE(placed.object->getTextRunInfo(0, 7, player.createObject(0)));
    placed.object->setSelected(8, 2, 2, 1);
    ASSERT_TRUE(placed.object->getTextRunInfo(2, 4, array));
    auto number = [&](avm1::ScriptObject* object, const char* name) {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        EXPECT_TRUE(player.getMemberByName(object, name, value, 0)) << name;
        return player.toNumber(value, 0);
    };
    EXPECT_EQ(number(array, "length"), 3);
    struct Expected {
        const char* element;
        double indexInRun, height, color;
        bool selected;
    };
    // The third form's 1400-twip glyphs through the text's 1.125 scale: 1.125 x 1024 / 20480
    // per unit of height.
    for (const Expected& e :
         {Expected{"0", 2, 70, double(0xFF0000C8), true}, Expected{"1", 3, 70, double(0xFF0000C8), false},
          Expected{"2", 0, 40, double(0xFFFF0000), false}}) {
        avm1::ScriptAtom element = avm1::ScriptAtom::undefined();
        ASSERT_TRUE(player.getMemberByName(array, e.element, element, 0));
        avm1::ScriptObject* glyph = avm1::objectOf(element);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(number(glyph, "indexInRun"), e.indexInRun) << e.element;
        EXPECT_EQ(number(glyph, "height"), e.height) << e.element;
        EXPECT_EQ(number(glyph, "color"), e.color) << e.element;
        EXPECT_NEAR(number(glyph, "matrix_a"), 1.125 * 1024 / 20480, 1e-4) << e.element;
        EXPECT_NEAR(number(glyph, "matrix_b"), 0, 1e-9) << e.element;
        avm1::ScriptAtom selected = avm1::ScriptAtom::undefined(), font = selected;
        ASSERT_TRUE(player.getMemberByName(glyph, "selected", selected, 0));
        EXPECT_EQ(selected.kind(), avm1::kBooleanKind);
        EXPECT_EQ(player.toNumber(selected, 0), e.selected ? 1 : 0) << e.element;
        ASSERT_TRUE(player.getMemberByName(glyph, "font", font, 0));
        EXPECT_EQ(font.kind(), avm1::kStringKind);
        // The layout box's corner 0 is (xmin, ymax): the pen position, the descent below.
        EXPECT_LT(number(glyph, "corner0x"), number(glyph, "corner1x"));
        EXPECT_GT(number(glyph, "corner0y"), number(glyph, "corner3y"));
    }
}

TEST(StaticTextSnapshot, SelectionRangesAndTheirHighlight) {
    PlacedText placed;
    SObject& text = *placed.object;
    EXPECT_FALSE(text.getSelected(0, 7));
    text.setSelected(8, 3, 3, 1);
    ASSERT_NE(text.staticTextSelection(), nullptr);
    EXPECT_EQ(text.staticTextSelection()->selectedCount, 1u);
    EXPECT_TRUE(text.getSelected(0, 7));
    EXPECT_FALSE(text.getSelected(4, 7));
    text.setSelected(8, 5, 8, 1);  // end at the count: nothing
    EXPECT_EQ(text.staticTextSelection()->selectedCount, 1u);
    text.setSelectColor(8, 0xFF00FF00);
    // A new count drops the entries and keeps the colour.
    text.setSelected(9, 0, 0, 1);
    EXPECT_EQ(text.staticTextSelection()->color, 0xFF00FF00u);
    EXPECT_EQ(text.staticTextSelection()->count, 9u);
    EXPECT_FALSE(text.getSelected(3, 3));
    text.clearStaticTextSelection();
    EXPECT_EQ(text.staticTextSelection(), nullptr);

    // A selected glyph is drawn on an opaque highlight box of the selection colour.
    text.setSelectColor(8, 0xFF00FF00);
    text.setSelected(8, 0, 0, 1);
    placed.movie.displayList().render();
    int highlighted = 0;
    const Picture frame = placed.movie.frame();
    for (uint32_t pixel : frame.pixels) highlighted += pixel == 0xFF00FF00u;
    EXPECT_GT(highlighted, 100);
}

}  // namespace
}  // namespace rendertest
