// Edit text drawn through the display list: a placed DefineEditText field with a writer
// font (DejaVu Sans outlines through FreeType) against the SVG picture of a twin movie,
// whose static text puts the same glyphs where the field's layout must put them, worked
// out here from the font's advances and metrics, under a clip layer over the text area,
// and whose rectangles are the field's box.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/node/SObject.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/ELine.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using textclassic::RichEdit;

// Sorted: the code table is searched.
const std::u16string kCharacters = u"*HTaghiot\u2022";
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
constexpr uint16_t kHeight = 600;  // twips
constexpr int32_t kGutter = 40;
constexpr int32_t kFieldX = 300, kFieldY = 600;

const sw::Font& writerFont() {
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kFontId, 3, kCharacters);
    return font;
}

uint32_t glyphOf(char16_t code) {
    return uint32_t(kCharacters.find(code));
}
int32_t advanceOf(char16_t code) {
    return int32_t(int64_t(writerFont().glyphs[glyphOf(code)].advance) * kHeight / 20480);
}
int32_t widthOf(const std::u16string& text) {
    int32_t width = 0;
    for (char16_t code : text) width += advanceOf(code);
    return width;
}
int32_t ascent() {
    return int32_t(int64_t(uint16_t(writerFont().layout->ascent)) * kHeight / 20480);
}
int32_t lineHeight() {
    return ascent() + int32_t(int64_t(uint16_t(writerFont().layout->descent)) * kHeight / 20480);
}

// A line of the twin: its glyphs from x on the baseline y (field twips).
struct TwinLine {
    std::u16string text;
    int32_t x = 0;
    int32_t baseline = 0;
};

struct FieldCase {
    std::string name;
    uint16_t flags = textclassic::kEmbeddedFonts;
    int32_t width = 2400, height = 900;
    uint8_t align = 0;
    std::string text;
    bool withFont = true;
    std::function<void(RichEdit&)> prepare{};
    std::vector<TwinLine> lines{};
    // The box: background and border colours (0xAARRGGBB), none when 0.
    uint32_t background = 0, border = 0;
    // The first line is underlined, one pixel below half its descent.
    bool underline = false;
    // Placed turned by 30 degrees.
    bool rotated = false;
};

sw::Rgba rgbaOf(uint32_t argb) {
    return sw::Rgba{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

sw::MovieDescription fieldMovie(const FieldCase& field) {
    sw::MovieDescription movie = baseMovie();
    sw::EditText text;
    text.id = kFieldId;
    text.bounds = {0, field.width, 0, field.height};
    text.flags = field.flags;
    if (field.withFont) text.font = {{kFontId, kHeight}};
    text.color = sw::Rgba{200, 0, 0, 255};
    text.layout = sw::EditText::Layout{field.align, 0, 0, 0, 0};
    text.initialText = field.text;
    sw::PlaceObject place = placement(kFieldId, 1, kFieldX, kFieldY);
    if (field.rotated) {
        place.matrix->a = place.matrix->d = int32_t(0.8660254 * 65536);
        place.matrix->b = int32_t(0.5 * 65536);
        place.matrix->c = -int32_t(0.5 * 65536);
    }
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, writerFont(), text, place}});
    return movie;
}

// The box at depth 1, the clip of the text area at depth 2 over the text at depth 3.
sw::MovieDescription twinMovie(const FieldCase& field) {
    sw::MovieDescription movie = baseMovie();
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, writerFont()}};
    const int32_t w = field.width, h = field.height;
    uint16_t id = 10, depth = 1;
    auto rectangle = [&](uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height) {
        frame.tags.push_back(rectangleShape(id, rgbaOf(colour), width, height));
        frame.tags.push_back(placement(id, depth, kFieldX + x, kFieldY + y));
        ++id;
        ++depth;
    };
    if (field.background) rectangle(field.background, 0, 0, w, h);
    if (field.border) {
        rectangle(field.border, 0, 0, w + 20, 20);
        rectangle(field.border, 0, h, w + 20, 20);
        rectangle(field.border, 0, 20, 20, h - 20);
        rectangle(field.border, w, 20, 20, h - 20);
    }
    if (field.underline && !field.lines.empty()) {
        const TwinLine& line = field.lines[0];
        const int32_t descent = lineHeight() - ascent();
        rectangle(0xFFC80000, line.x, line.baseline + descent / 2, widthOf(line.text), 20);
    }
    sw::Text text;
    text.id = 50;
    text.bounds = {-2000, 8000, -2000, 4000};
    for (const TwinLine& line : field.lines) {
        sw::TextRecord record;
        record.fontId = kFontId;
        record.height = kHeight;
        record.color = sw::Rgba{200, 0, 0, 255};
        record.x = int16_t(line.x);
        record.y = int16_t(line.baseline);
        for (char16_t code : line.text) record.glyphs.push_back({glyphOf(code), advanceOf(code)});
        text.records.push_back(record);
    }
    frame.tags.push_back(text);
    frame.tags.push_back(rectangleShape(60, sw::Rgba{0, 0, 0, 255}, w - 2 * kGutter, h - 2 * kGutter));
    sw::PlaceObject clip = placement(60, 40, kFieldX + kGutter, kFieldY + kGutter);
    clip.clipDepth = 41;
    frame.tags.push_back(clip);
    frame.tags.push_back(placement(50, 41, kFieldX, kFieldY));
    movie.frames.push_back(frame);
    return movie;
}

std::vector<FieldCase> fieldCases() {
    const int32_t top = kGutter + ascent();
    const int32_t area = 2400 - 2 * kGutter;
    std::vector<FieldCase> cases;
    cases.push_back({.name = "LeftAligned", .text = "Hitag", .lines = {{u"Hitag", kGutter, top}}});
    cases.push_back({.name = "RightAligned",
                     .align = 1,
                     .text = "Hitag",
                     .lines = {{u"Hitag", kGutter + area - widthOf(u"Hitag"), top}}});
    cases.push_back({.name = "Centered",
                     .align = 2,
                     .text = "Hitag",
                     .lines = {{u"Hitag", kGutter + (area - widthOf(u"Hitag")) / 2, top}}});
    cases.push_back({.name = "BorderAndBackground",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kBorder,
                     .text = "oh",
                     .prepare =
                         [](RichEdit& field) {
                             field.backgroundColor = 0xFFFFE0A0;
                             field.borderColor = 0xFF0000C0;
                         },
                     .lines = {{u"oh", kGutter, top}},
                     .background = 0xFFFFE0A0,
                     .border = 0xFF0000C0});
    // Three lines, two fit: from line 1 on, the second and third lines show at the top.
    cases.push_back({.name = "ScrolledDown",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kMultiline,
                     .height = 2 * lineHeight() + 2 * kGutter + 60,
                     .text = "Hi\rTo\rag",
                     .prepare = [](RichEdit& field) { field.scrollV = 1; },
                     .lines = {{u"To", kGutter, top}, {u"ag", kGutter, top + lineHeight()}}});
    // A line break starts a second line a line's height below the first, each aligned.
    cases.push_back({.name = "TwoCenteredLines",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kMultiline,
                     .height = 2 * lineHeight() + 2 * kGutter + 60,
                     .align = 2,
                     .text = "Hitag\rTo",
                     .lines = {{u"Hitag", kGutter + (area - widthOf(u"Hitag")) / 2, top},
                               {u"To", kGutter + (area - widthOf(u"To")) / 2, top + lineHeight()}}});
    // A line wider than the text area is cut at the area's right edge.
    cases.push_back({.name = "ClippedAtTheRight",
                     .width = 1400,
                     .text = "HTHTHTHT",
                     .lines = {{u"HTHTHTHT", kGutter, top}}});
    cases.push_back({.name = "ScrolledRight",
                     .width = 1400,
                     .text = "HTHTHTHT",
                     .prepare = [](RichEdit& field) { field.scrollH = 300; },
                     .lines = {{u"HTHTHTHT", kGutter - 300, top}}});
    cases.push_back({.name = "PasswordMasks",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kPassword,
                     .text = "Hit",
                     .lines = {{u"***", kGutter, top}}});
    cases.push_back({.name = "Underlined",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kHtml,
                     .text = "<u>oh</u>",
                     .lines = {{u"oh", kGutter, top}},
                     .underline = true});
    // A bullet hangs 360 twips left of its paragraph's text, which moves 720 right.
    cases.push_back({.name = "Bulleted",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kHtml | textclassic::kMultiline,
                     .text = "<li>Hi</li>",
                     .lines = {{u"\u2022", kGutter + 720 - 360, top}, {u"Hi", kGutter + 720, top}}});
    // The first line shows even when it is taller than the text area; the next does not.
    cases.push_back({.name = "TallFirstLine",
                     .flags = textclassic::kEmbeddedFonts | textclassic::kMultiline,
                     .height = 500,
                     .text = "Hi\rTo",
                     .lines = {{u"Hi", kGutter, top}}});
    // A player outside a process has no text engine and so no device faces: only the box
    // of a device-text field shows, at whole pixels of the stage.
    cases.push_back({.name = "DeviceTextShowsItsBox",
                     .flags = textclassic::kBorder,
                     .text = "Hitag",
                     .prepare = [](RichEdit& field) { field.backgroundColor = 0xFFA0E0FF; },
                     .background = 0xFFA0E0FF,
                     .border = 0xFF000000});
    // Nor is device text drawn through a turned matrix, not even its box.
    cases.push_back({.name = "TurnedDeviceTextDrawsNothing",
                     .flags = textclassic::kBorder,
                     .text = "Hitag",
                     .rotated = true});
    // No font to draw with: the field shows nothing.
    cases.push_back({.name = "WithoutFont", .text = "Hitag", .withFont = false});
    return cases;
}

void PrintTo(const FieldCase& field, std::ostream* out) {
    *out << field.name;
}

class EditTextFrames : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditTextFrames, MatchTheirTwinsWithExactInteriors) {
    const FieldCase& field = GetParam();
    RenderedMovie movie(fieldMovie(field), kAntialiasShift);
    movie.displayList().render();
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->richEdit(), nullptr);
    if (field.prepare) {
        field.prepare(*object->richEdit());
        object->setDirty(SObject::kDirty);
        movie.displayList().render();
    }
    ASSERT_FALSE(movie.player.resourceLimitHit);
    const Picture ours = movie.frame();
    writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/EditText" + field.name + ".png");
    const sw::MovieDescription twin = twinMovie(field);
    const Picture svg = renderSvg(sw::frameSvgs(twin)[0], "EditText" + field.name);
    ASSERT_FALSE(svg.pixels.empty());
    expectWithinSamplingBound(ours, svg, field.name);
    int inked = 0;
    for (uint32_t pixel : ours.pixels) inked += pixel == 0xFFC80000u;
    if (field.lines.empty())
        EXPECT_EQ(inked, 0) << field.name;
    else
        EXPECT_GT(inked, 20) << field.name;
}

INSTANTIATE_TEST_SUITE_P(WriterFont, EditTextFrames, ::testing::ValuesIn(fieldCases()),
                         [](const auto& info) { return info.param.name; });

// The SVG picture of a field's own movie, not of its twin, shows the field's initial
// text where the player draws it: plain text in an embedded font, aligned, over two
// lines, cut at the text area, masked, and nothing without a font. The cases a script
// prepares (scrolling, a box), HTML and device text are the player's alone.
TEST(EditTextPictures, AFieldsOwnPictureShowsItsTextWhereThePlayerDrawsIt) {
    for (const FieldCase& field : fieldCases()) {
        if (field.prepare || field.rotated || (field.flags & textclassic::kHtml) ||
            !(field.flags & textclassic::kEmbeddedFonts))
            continue;
        RenderedMovie movie(fieldMovie(field), kAntialiasShift);
        movie.displayList().render();
        const Picture ours = movie.frame();
        const Picture svg = renderSvg(sw::frameSvgs(fieldMovie(field))[0], "EditTextOwn" + field.name);
        ASSERT_FALSE(svg.pixels.empty()) << field.name;
        expectWithinSamplingBound(ours, svg, field.name);
    }
}

// The same glyphs against a twin that places each character where `getCharBoundaries`
// says it is: its left edge, and its top plus the line's ascent as the baseline, less
// the 40 twips the query adds to both from version 9. Alignment and a second line must
// put the glyphs where the query answers; a line break has no rectangle.
TEST(EditTextCharacterBoundaries, GlyphsAreDrawnWhereTheBoundariesSayTheyAre) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t align;
        const char* text;
        int placed;
    };
    const Case cases[] = {
        {"Left", textclassic::kEmbeddedFonts, 0, "Tagoh", 5},
        {"Right", textclassic::kEmbeddedFonts, 1, "Tagoh", 5},
        {"Centered", textclassic::kEmbeddedFonts, 2, "Tagoh", 5},
        {"TwoLines", textclassic::kEmbeddedFonts | textclassic::kMultiline, 0, "Hit\rTaog", 7},
        {"TwoCenteredLines", textclassic::kEmbeddedFonts | textclassic::kMultiline, 2, "Hit\rTaog", 7},
    };
    const int32_t versionShift = baseMovie().version >= 9 ? 40 : 0;
    for (const Case& c : cases) {
        FieldCase field;
        field.name = std::string("Boundaries") + c.name;
        field.flags = c.flags;
        field.align = c.align;
        field.text = c.text;
        field.height = 2 * lineHeight() + 2 * kGutter + 60;
        RenderedMovie movie(fieldMovie(field), kAntialiasShift);
        movie.displayList().render();
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr);
        RichEdit& shown = *object->richEdit();
        const std::u16string text = shown.text();
        int placed = 0;
        for (int64_t i = 0; i < int64_t(text.size()); ++i) {
            Zunder::SRECT rect;
            if (!shown.getCharBoundaries(i, rect, false)) continue;
            field.lines.push_back(
                {text.substr(size_t(i), 1), rect.xmin - versionShift, rect.ymin - versionShift + ascent()});
            ++placed;
        }
        EXPECT_EQ(placed, c.placed) << c.name << ": every shown character has its rectangle";
        const Picture ours = movie.frame();
        writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/EditText" + field.name + ".png");
        const Picture svg = renderSvg(sw::frameSvgs(twinMovie(field))[0], "EditText" + field.name);
        ASSERT_FALSE(svg.pixels.empty());
        expectWithinSamplingBound(ours, svg, field.name);
    }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// The layout space follows the node: an embedded-font field keeps its text area in
// twips and maps them to raster units (a quarter pixel here), device text lays out in
// stage pixels.
TEST(EditTextLayoutSpace, TextMatrixAndTextAreaFollowTheNodesTransform) {
    struct Case {
        const char* name;
        uint16_t flags;
        double scale;
        Zunder::SRECT area;
        double matrixA;
    };
    const Case cases[] = {
        {"embedded fonts, unscaled", textclassic::kEmbeddedFonts, 1, {40, 2360, 40, 860}, 0.2},
        {"embedded fonts, doubled", textclassic::kEmbeddedFonts, 2, {40, 2360, 40, 860}, 0.4},
        {"device text, doubled", 0, 2, {19, 251, 34, 116}, 0.1},
    };
    for (const Case& each : cases) {
        FieldCase field;
        field.flags = each.flags;
        field.text = "Hi";
        sw::MovieDescription description = fieldMovie(field);
        sw::PlaceObject& place = std::get<sw::PlaceObject>(description.frames[0].tags.back());
        place.matrix->a = place.matrix->d = int32_t(each.scale * 65536);
        RenderedMovie movie(description, kAntialiasShift);
        movie.displayList().render();
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        RichEdit& shown = *object->richEdit();
        EXPECT_EQ(shown.bounds.xmin, each.area.xmin) << each.name;
        EXPECT_EQ(shown.bounds.xmax, each.area.xmax) << each.name;
        EXPECT_EQ(shown.bounds.ymin, each.area.ymin) << each.name;
        EXPECT_EQ(shown.bounds.ymax, each.area.ymax) << each.name;
        EXPECT_NEAR(shown.textMatrix.getA(), each.matrixA, 1e-4) << each.name;
        EXPECT_FALSE(shown.updateTextMatrix()) << each.name << ": nothing moved since the draw";
    }
}

// A move alone keeps the lines' layout from version 8 on.
TEST(EditTextLayoutSpace, AMoveAloneKeepsTheLayout) {
    FieldCase field;
    field.text = "Hitag";
    RenderedMovie movie(fieldMovie(field), kAntialiasShift);
    movie.displayList().render();
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    RichEdit& shown = *object->richEdit();
    const textclassic::LineLayoutCache* laidOut = shown.line(0).layout.get();
    ASSERT_NE(laidOut, nullptr);
    Zunder::MATRIX moved = object->matrix;
    moved.tx += 400;
    object->setMatrix(moved);
    EXPECT_TRUE(shown.updateTextMatrix());
    EXPECT_EQ(shown.line(0).layout.get(), laidOut);
    EXPECT_EQ(shown.bounds.xmin, 40);
}

}  // namespace
}  // namespace rendertest
