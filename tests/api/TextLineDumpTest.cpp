// The XML dumps of text lines and blocks: a valid line writes its glyphs with their
// fonts, positions and colours, its inline graphics and its clusters; a line that is
// not valid dumps as null and a block writes only its valid lines from the first one.

#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "tests/api/TextBlockWorld.h"
#include "text/layout/LineDump.h"

namespace Quenvar {
namespace {

using TextLineDumpTest = TextBlockWorld;

// The lines of a dump that hold a tag.
std::vector<std::string> tagLines(const std::string& dump, const std::string& tag) {
    // The search takes one line of the dump at a time. The tag name must be followed by a space or
    // by '>', so "cluster" does not pick up "<clusters>" and "line" does not pick up "</line>".
    std::vector<std::string> out;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        // Text after the last newline still counts as a line. When the dump ends in a newline, the
        // step past it reaches the size and the loop stops without an empty entry.
        if (end == std::string::npos) end = dump.size();
        const std::string line = dump.substr(at, end - at);
        if (line.find("<" + tag + " ") != std::string::npos ||
            line.find("<" + tag + ">") != std::string::npos)
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The space before the name and the "='" after it make the match whole, so asking for "x" does not
// find "xLeft". A missing attribute gives "(none)", which fails a comparison and shows up in its
// message. The name goes into the pattern unescaped, so it must hold no regex characters.
std::string attribute(const std::string& line, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(" " + name + "='([^']*)'"))) return "(none)";
    return match[1];
}

// On "(none)" std::stod throws, so a missing number fails the test instead of reading as zero.
double fixedAttribute(const std::string& line, const std::string& name) {
    return std::stod(attribute(line, name));
}

TEST(LayoutFixedFormat, WritesElevenExactFractionDigits) {
    // The values count in steps of 1/2048: 3072 / 2048 is 1.5, and one step is 0.00048828125,
    // which needs exactly eleven digits, so nothing is rounded. The smallest int32_t is listed
    // because its magnitude does not fit in an int32_t, so a plain negation before printing would
    // overflow.
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0.00000000000"},
        {1, "0.00048828125"},
        {-1, "-0.00048828125"},
        {3072, "1.50000000000"},
        {-2048, "-1.00000000000"},
        {2047, "0.99951171875"},
        {std::numeric_limits<int32_t>::min(), "-1048576.00000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(coreplayer::formatLayoutFixed(c.value), c.text) << c.value;
}

TEST_F(TextLineDumpTest, AValidLineWritesItsGlyphsAndClusters) {
    const Atom elementFormat = engine(
        "ElementFormat",
        {engine("FontDescription", {text("_sans")}), number(kTextBlockSize), number(0x3366CC), number(0.5)});
    const Atom made = block(element("Hi y", elementFormat));
    // A width of 1000 leaves room for the whole text, so all four characters land on one line.
    const Atom one = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    const std::string dump = textOf(call(one, "dump"));
    // With a start position of 0, rfind can only match at the very beginning, which makes this a
    // prefix check.
    EXPECT_EQ(dump.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<line ", 0), 0u) << dump;

    const std::vector<std::string> lines = tagLines(dump, "line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(fixedAttribute(lines[0], "ascent"), numberOf(one, "ascent"), 1e-9);
    EXPECT_NEAR(fixedAttribute(lines[0], "descent"), -numberOf(one, "descent"), 1e-9) << "stored downwards";
    EXPECT_EQ(attribute(lines[0], "rotation"), "0");

    const std::vector<std::string> glyphs = tagLines(dump, "glyph");
    // The space has a glyph of its own, so index 2 is the space and index 3 is "y".
    ASSERT_EQ(glyphs.size(), 4u) << dump;
    coreplayer::FontStatus status = 0;
    // The expected ids come from the font itself, so the test does not depend on how the font
    // numbers its glyphs.
    EXPECT_EQ(attribute(glyphs[0], "gid"),
              std::to_string(coreplayer::glyphForChar(&status, sans->font, 'H')));
    EXPECT_EQ(attribute(glyphs[1], "gid"),
              std::to_string(coreplayer::glyphForChar(&status, sans->font, 'i')));
    for (const std::string& glyph : glyphs) {
        EXPECT_EQ(attribute(glyph, "isEmbedded"), "n");
        EXPECT_EQ(attribute(glyph, "fontName"), "Liberation Sans");
        EXPECT_EQ(attribute(glyph, "isBold"), "n");
        EXPECT_EQ(attribute(glyph, "isItalic"), "n");
        EXPECT_EQ(attribute(glyph, "pointSize"), "20.00000000000");
        EXPECT_EQ(attribute(glyph, "y"), "0.00000000000");
        EXPECT_EQ(attribute(glyph, "rotation"), "0");
        EXPECT_EQ(attribute(glyph, "color"), "#7F3366CC") << "alpha 0.5 takes the integer part of 127.5";
    }
    EXPECT_EQ(attribute(glyphs[0], "x"), "0.00000000000");
    EXPECT_NEAR(fixedAttribute(glyphs[1], "x"), widthOf("H"), 0.01);
    EXPECT_NEAR(fixedAttribute(glyphs[3], "x"), widthOf("Hi "), 0.01);

    const std::vector<std::string> clusters = tagLines(dump, "cluster");
    ASSERT_EQ(clusters.size(), 4u);
    EXPECT_EQ(attribute(clusters[0], "xLeft"), "0.00000000000");
    EXPECT_NEAR(fixedAttribute(clusters[1], "xLeft"), widthOf("H"), 0.01);
    EXPECT_NEAR(fixedAttribute(clusters[1], "xRight"), widthOf("Hi"), 0.01);
    // The centre is the left edge plus half of the cluster's own advance, here H plus half of i.
    EXPECT_NEAR(fixedAttribute(clusters[1], "xCenter"), widthOf("H") + widthOf("i") / 2, 0.01);
    for (const std::string& cluster : clusters) {
        EXPECT_EQ(attribute(cluster, "cursorOnLeft"), "y");
        EXPECT_EQ(attribute(cluster, "cursorOnRight"), "y");
    }
    // Words: "Hi" begins one, the space ends it, "y" begins the next.
    EXPECT_EQ(attribute(clusters[0], "wordBoundaryOnLeft"), "y");
    EXPECT_EQ(attribute(clusters[0], "wordBoundaryOnRight"), "n");
    EXPECT_EQ(attribute(clusters[1], "wordBoundaryOnRight"), "y");
    EXPECT_EQ(attribute(clusters[3], "wordBoundaryOnLeft"), "y");
    EXPECT_EQ(attribute(clusters[3], "wordBoundaryOnRight"), "y");

    // The nesting: two spaces a level, each tag on its own line.
    EXPECT_NE(dump.find("\n  <elements>\n    <glyph "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  </elements>\n  <clusters>\n    <cluster "), std::string::npos);
    // The tail is 14 characters for the indented closing tag with its newline and 8 for the last
    // one, 22 together; a change to the text must change the count too.
    EXPECT_EQ(dump.substr(dump.size() - 22), "  </clusters>\n</line>\n");

    // Not valid: null.
    set(one, "validity", text("invalid"));
    EXPECT_EQ(call(one, "dump"), kNullStringAtom);
}

TEST_F(TextLineDumpTest, ARotatedLineTurnsItsPositions) {
    const Atom made = block(element("Hi", format()));
    set(made, "lineRotation", text("rotate90"));
    // The line is made after the block's rotation is set, and its dump then reports that rotation.
    const Atom one = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    const std::string dump = textOf(call(one, "dump"));
    EXPECT_EQ(attribute(tagLines(dump, "line")[0], "rotation"), "90");
    const std::vector<std::string> glyphs = tagLines(dump, "glyph");
    ASSERT_EQ(glyphs.size(), 2u);
    // Down the line: x stays at the origin, y (written upwards) goes down by H's advance.
    EXPECT_EQ(attribute(glyphs[1], "x"), "0.00000000000");
    EXPECT_NEAR(fixedAttribute(glyphs[1], "y"), -widthOf("H"), 0.01);
    EXPECT_EQ(attribute(glyphs[1], "rotation"), "90");
    // Clusters stay along the line.
    EXPECT_NEAR(fixedAttribute(tagLines(dump, "cluster")[1], "xLeft"), widthOf("H"), 0.01);
}

TEST_F(TextLineDumpTest, AnInlineGraphicNamesTheChildThatHoldsIt) {
    const Atom shape = keep(construct(definition("Shape", "vantor.display")));
    const Atom graphic = engine("GraphicElement", {shape, number(30), number(40), format()});
    const Atom bare = engine("GraphicElement", {kNullObjectAtom, number(10), number(10), format()});
    const Atom group = engine("GroupElement");
    // The group's children go into a vector typed to ContentElement, so the vector class is looked
    // up by that element class.
    ClassClosure* contentClass =
        static_cast<ClassClosure*>(atomObject(definition("ContentElement", "vantor.text.engine")));
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(contentClass));
    ObjectVectorObject* children = vectors->newVector();
    children->setUintProperty(0, element("a", format()));
    children->setUintProperty(1, graphic);
    children->setUintProperty(2, bare);
    call(group, "setElements", {keep(children->toAtom())});
    set(group, "elementFormat", format());
    const Atom one = line(block(group), kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    const std::string dump = textOf(call(one, "dump"));
    const std::vector<std::string> graphics = tagLines(dump, "graphic");
    ASSERT_EQ(graphics.size(), 2u) << dump;
    // The number is not the position in the group: this graphic is the group's second element, yet
    // it is child 0.
    EXPECT_EQ(attribute(graphics[0], "child"), "0");
    EXPECT_NEAR(fixedAttribute(graphics[0], "x"), widthOf("a"), 0.01);
    EXPECT_EQ(attribute(graphics[0], "rotation"), "0");
    EXPECT_EQ(attribute(graphics[1], "child"), "-1") << "a graphic element without a display object";
}

TEST_F(TextLineDumpTest, ABlockWritesItsValidLinesFromTheFirst) {
    const Atom made = block(element("one two three", format()));
    // A block without lines still writes its header and an empty pair of tags, unlike a line that
    // is not valid, which gives null.
    EXPECT_EQ(textOf(call(made, "dump")), "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n</block>\n");
    // The extra 0.01 lets the word fit while the next one does not. The space after "one" stays on
    // this line without counting against the width, as the four glyphs at the end show.
    const Atom a = line(made, kNullObjectAtom, widthOf("one") + 0.01);
    // Each further line is made from the one before it, so the block holds a, b and c in order.
    const Atom b = line(made, a, widthOf("two") + 0.01);
    const Atom c = line(made, b, 1000);
    ASSERT_NE(c, kNullObjectAtom);
    std::string dump = textOf(call(made, "dump"));
    EXPECT_EQ(tagLines(dump, "line").size(), 3u);
    EXPECT_EQ(dump.find("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n  <line "), 0u) << dump;
    EXPECT_NE(dump.find("\n    <elements>\n      <glyph "), std::string::npos) << "lines one level in";
    // The tail is 10 characters for the indented closing line tag and 9 for the block's, newlines
    // included.
    EXPECT_EQ(dump.substr(dump.size() - 19), "  </line>\n</block>\n");
    // The line after the first one that is not valid ends the dump.
    set(b, "validity", text("invalid"));
    dump = textOf(call(made, "dump"));
    // Only a is written. Nothing has marked c as invalid, but it comes after b, where the dump
    // stops.
    EXPECT_EQ(tagLines(dump, "line").size(), 1u);
    EXPECT_EQ(tagLines(dump, "glyph").size(), 4u) << "\"one \"";
}

}  // namespace
}  // namespace Quenvar
