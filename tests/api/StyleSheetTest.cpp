// StyleSheet: styles kept as copied plain objects, the TextFormat each style maps to in
// the native style table that text fields read, CSS text merged style by style, and the
// natives' type checks.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api/text/StyleSheetObject.h"
#include "api/text/TextFormatObject.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"

namespace Quenvar {
namespace {

// Each test looks at a sheet from two sides: through script calls, which give style objects, and
// through the native object, whose getStyleFormat gives the record made from a style. The two must
// agree after each change.
class StyleSheetTest : public WorkerWorldTest {
protected:
    // The base set-up comes first, since the library is loaded into the world it builds.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom newSheet() { return construct(definition("StyleSheet", "vantor.text")); }
    // An unchecked cast, valid only for atoms made by newSheet().
    StyleSheetObject* native(Atom sheet) { return static_cast<StyleSheetObject*>(atomObject(sheet)); }
    Atom object(const std::vector<std::pair<const char*, Atom>>& properties) {
        const Atom made = keep(static_cast<ObjectClass*>(toplevel->objectClass())->construct()->toAtom());
        for (const auto& [name, value] : properties) set(made, name, value);
        return made;
    }
    // Turns a null property into the word "null", so that the tables can tell an unset property
    // from one holding a value.
    std::string read(Atom format, const char* property) {
        const Atom value = get(format, property);
        return isNullAtom(value) ? "null" : textOf(value);
    }
    // Sorted because the tests do not rely on the order in which styleNames lists the styles.
    std::vector<std::string> sortedNames(Atom sheet) {
        std::vector<std::string> names;
        ArrayObject* array = atomObject(get(sheet, "styleNames"))->asArray();
        for (uint32_t i = 0; i < array->getLength(); ++i) names.push_back(textOf(array->getUintProperty(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StyleSheetTest, TransformMapsEachStylePropertyToItsFormatProperty) {
    struct Case {
        std::vector<std::pair<const char*, Atom>> style;
        const char* property;
        const char* reads;
    };
    // An empty style still gives kerning false and display block, while other properties stay
    // null. Texts are read up to their unit, so "14px" gives 14 and "1.5em" gives 1.5, and "0x10"
    // is taken as hexadecimal 16. A numeric margin of 0 counts as not given, but the text "0" sets
    // it; a font size of "0" is dropped even as text. "#FF0000" is 0xFF0000, or 16711680, and a
    // colour without the hash gives 0. Keywords are case-sensitive: "Bold" sets nothing.
    const Case cases[] = {
        {{}, "kerning", "false"},
        {{}, "display", "block"},
        {{}, "size", "null"},
        {{{"kerning", text("true")}}, "kerning", "true"},
        {{{"kerning", text("0")}}, "kerning", "false"},
        {{{"fontSize", text("0")}}, "size", "null"},
        {{{"fontSize", text("14px")}}, "size", "14"},
        {{{"fontSize", number(14)}}, "size", "14"},
        {{{"fontSize", text("0x10")}}, "size", "16"},
        {{{"marginLeft", number(0)}}, "leftMargin", "null"},
        {{{"marginLeft", text("0")}}, "leftMargin", "0"},
        {{{"marginRight", text("7pt")}}, "rightMargin", "7"},
        {{{"textDecoration", text("none")}}, "underline", "false"},
        {{{"textDecoration", text("underline")}}, "underline", "true"},
        {{{"textDecoration", text("blink")}}, "underline", "null"},
        {{{"color", text("#FF0000")}}, "color", "16711680"},
        {{{"color", text("red")}}, "color", "0"},
        {{{"fontFamily", text("Georgia, serif, \"Sans-Serif\"")}}, "font", "Georgia,_serif,_sans"},
        {{{"textAlign", text("center")}}, "align", "center"},
        {{{"display", text("none")}}, "display", "none"},
        {{{"fontWeight", text("bold")}}, "bold", "true"},
        {{{"fontWeight", text("Bold")}}, "bold", "null"},
        {{{"fontWeight", text("normal")}}, "bold", "false"},
        {{{"fontStyle", text("italic")}}, "italic", "true"},
        {{{"textIndent", text("-3")}}, "indent", "-3"},
        {{{"letterSpacing", text("1.5em")}}, "letterSpacing", "1.5"},
        {{{"leading", text("4")}}, "leading", "4"},
    };
    const Atom sheet = newSheet();
    for (const Case& c : cases) {
        // Each row gets a style object of its own, so no property carries over from one row to the
        // next.
        const Atom format = call(sheet, "transform", {object(c.style)});
        EXPECT_EQ(read(format, c.property), c.reads) << c.property;
    }
    // A null style gives null, unlike an empty one, which gives a format with defaults.
    EXPECT_TRUE(isNullAtom(call(sheet, "transform", {kNullObjectAtom})));
}

TEST_F(StyleSheetTest, StylesAreCopiesKeptUnderLowerCaseNames) {
    const Atom sheet = newSheet();
    const Atom style = object({{"fontSize", text("20")}});
    // The style object is changed to 30 right after this call. Both reads must still give 20,
    // which shows that setStyle took a copy.
    call(sheet, "setStyle", {text("H1"), style});
    set(style, "fontSize", text("30"));
    const Atom upper = call(sheet, "getStyle", {text("H1")});
    const Atom lower = call(sheet, "getStyle", {text("h1")});
    EXPECT_EQ(textOf(get(upper, "fontSize")), "20");
    EXPECT_EQ(textOf(get(lower, "fontSize")), "20");
    EXPECT_NE(upper, lower) << "each read is a new copy";
    set(upper, "fontSize", text("40"));
    // Writing 40 into the copy handed out earlier must not reach the stored style.
    EXPECT_EQ(textOf(get(call(sheet, "getStyle", {text("h1")}), "fontSize")), "20");
    // The native lookup ignores case as well: the style is kept as "h1" and found as "H1". Its
    // record holds the size as the number 20, not as the text the script gave.
    const storage::TextFormatRecord* record = native(sheet)->getStyleFormat("H1");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 20);

    const Atom unknown = call(sheet, "getStyle", {text("nothing")});
    EXPECT_TRUE(isObjectAtom(unknown)) << "a name never set reads as a new empty object";
    EXPECT_TRUE(forInNames(unknown).empty());
    // A null name raises an error, whereas an unknown name does not.
    EXPECT_EQ(raised([&] { call(sheet, "getStyle", {kNullObjectAtom}); }).errorId, 1009);
}

TEST_F(StyleSheetTest, StylesThatAreNotObjectsOrNullStoreWhatTheCopyMakes) {
    const Atom sheet = newSheet();
    call(sheet, "setStyle", {text("s"), text("color: red")});
    EXPECT_EQ(native(sheet)->getStyleFormat("s"), nullptr) << "a string is not copied: the style is null";
    // Null behaves differently from the string above: it is stored like an empty style and does
    // get a record.
    call(sheet, "setStyle", {text("n"), kNullObjectAtom});
    const storage::TextFormatRecord* empty = native(sheet)->getStyleFormat("n");
    ASSERT_NE(empty, nullptr);
    // Compared for equality and not as a single bit, so the test fails if any other property is
    // marked as set.
    EXPECT_EQ(empty->setMask, uint32_t(storage::kKerningSet));
    EXPECT_EQ(empty->kerning, 0);
}

TEST_F(StyleSheetTest, ParseCssMergesWholeStylesAndClearEmptiesTheSheet) {
    const Atom sheet = newSheet();
    // Gives "p" a colour that the CSS below does not mention, so that a merge by property could be
    // told from a replacement.
    call(sheet, "setStyle", {text("p"), object({{"color", text("#00FF00")}, {"fontSize", text("9")}})});
    // The list yields three names, trimmed of the uneven spaces around the commas and put in lower
    // case. Property names change form too: font-size becomes fontSize.
    call(sheet, "parseCSS", {text("p, h1 ,.Note { font-size: 12px; font-weight : bold;}")});
    EXPECT_EQ(sortedNames(sheet), (std::vector<std::string>{".note", "h1", "p"}));
    const Atom p = call(sheet, "getStyle", {text("p")});
    // The style object keeps the text with its unit; only the native record below turns it into
    // the number 12.
    EXPECT_EQ(textOf(get(p, "fontSize")), "12px");
    EXPECT_TRUE(isUndefinedAtom(get(p, "color"))) << "a style from CSS replaces the style as a whole";
    const storage::TextFormatRecord* note = native(sheet)->getStyleFormat(".note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->size, 12);
    // The bit in the mask tells whether bold was given at all, and the field tells its value, so
    // both are needed.
    EXPECT_TRUE(note->isSet(storage::kBoldSet) && note->bold);

    // The closing brace is absent, so "q" is not added and the count stays at the three earlier
    // names.
    call(sheet, "parseCSS", {text("q { color: red")});
    EXPECT_EQ(sortedNames(sheet).size(), 3u) << "malformed CSS merges nothing";
    call(sheet, "parseCSS", {kNullObjectAtom});
    call(sheet, "clear");
    EXPECT_TRUE(sortedNames(sheet).empty());
    // Clearing has to empty the native table along with the names, or text fields would go on
    // finding the old format.
    EXPECT_EQ(native(sheet)->getStyleFormat("p"), nullptr);
}

TEST_F(StyleSheetTest, TheStyleTableTakesOnlyObjectsAndReadsOnlyTextFormats) {
    const Atom sheet = newSheet();
    StyleSheetObject* styles = native(sheet);
    // Calls the native setter directly, without going through setStyle, to reach its own type
    // check. Null is refused with the same error as a number.
    const Raised refused = raised([&] { styles->set__styles(intToAtom(3)); });
    EXPECT_EQ(refused.errorId, 2005);
    EXPECT_EQ(raised([&] { styles->set__styles(kNullObjectAtom); }).errorId, 2005);
    const Atom format = construct(definition("TextFormat", "vantor.text"));
    set(format, "size", intToAtom(11));
    // One unsuitable entry does not spoil the table: "p" and "i" yield no style, while "b" beside
    // them stays readable.
    styles->set__styles(object({{"p", intToAtom(5)}, {"b", format}, {"i", kNullObjectAtom}}));
    EXPECT_EQ(styles->getStyleFormat("p"), nullptr) << "not a TextFormat: reported, and no style";
    EXPECT_EQ(styles->getStyleFormat("i"), nullptr);
    EXPECT_EQ(styles->getStyleFormat("x"), nullptr);
    // The entry was stored as "b", so finding it as "B" shows that the lookup puts the requested
    // name in lower case.
    ASSERT_NE(styles->getStyleFormat("B"), nullptr);
    EXPECT_EQ(styles->getStyleFormat("B")->size, 11);
}

}  // namespace
}  // namespace Quenvar
