// TextFormat: every property starts unset and reads null, takes what its setter makes of
// a value and reads null again once set to null; the constructor sets only the
// properties it is given. The text records keep their constructor's arguments.

#include <string>
#include <utility>
#include <vector>

#include "api/text/TextFormatObject.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

// The tests drive script-side TextFormat objects through their property setters and getters and
// compare what comes back as text. The fixture turns each value into a string, so null, arrays and
// plain values can share one table of expectations. A second view, the native record's setMask,
// tells a property that was set from one that only reads a default. The names below are walked
// whenever a test must show that no other property changed. The last test builds the plain text
// records and reads their fields back.
const char* const kProperties[] = {
    "align",  "blockIndent", "bold",    "bullet",    "color",      "display",       "font",
    "indent", "italic",      "kerning", "leading",   "leftMargin", "letterSpacing", "rightMargin",
    "size",   "tabStops",    "target",  "underline", "url",
};

class TextFormatTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom newFormat(const std::vector<Atom>& args = {}) {
        return construct(definition("TextFormat", "vantor.text"), args);
    }
    // An empty list passes a count of 0, and data() may then be null.
    Atom array(const std::vector<Atom>& values) {
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    // "null", the elements of an Array in brackets, or the value as text.
    std::string shown(Atom value) {
        // Null is answered first, so it is never followed as an object. An object that is no array
        // falls through to its text.
        if (isNullAtom(value)) return "null";
        if (ArrayObject* elements = isObjectAtom(value) ? atomObject(value)->asArray() : nullptr) {
            std::string text = "[";
            for (uint32_t i = 0; i < elements->getLength(); ++i)
                text += (i ? "," : "") + textOf(elements->getUintProperty(i));
            return text + "]";
        }
        return textOf(value);
    }
    std::string read(Atom format, const char* property) { return shown(get(format, property)); }
    // The cast is unchecked, so the atom must be a TextFormat.
    uint32_t setMask(Atom format) {
        return static_cast<TextFormatObject*>(atomObject(format))->record().setMask;
    }
};

TEST_F(TextFormatTest, ANewFormatReadsNullButForItsBlockDisplay) {
    const Atom format = newFormat();
    for (const char* property : kProperties)
        EXPECT_EQ(read(format, property), std::string(property) == "display" ? "block" : "null") << property;
    // The "block" that display reads here is a default outside the mask, which stays 0.
    EXPECT_EQ(setMask(format), 0u);
}

TEST_F(TextFormatTest, EachPropertyReadsBackWhatItsSetterKeptAndNullOnceCleared) {
    struct Case {
        const char* property;
        Atom value;
        // A bare pointer, so the string behind it must outlive the table; that is why sixtyFour is
        // a named local.
        const char* reads;
    };
    const std::string seventy(70, 'a');
    const std::string sixtyFour(64, 'a');
    // Whole-number properties round a tie to the even neighbour: 2.5 gives 2, 1.5 gives 2, -3.5
    // gives -4, 12.5 gives 12 and 13.5 gives 14. Out of range, leftMargin stops at the largest
    // 32-bit integer, while color wraps, so 4294967295 reads -1. letterSpacing keeps its fraction,
    // and a NaN size becomes 0. A font name ends before a line feed or "<" and is cut to 64
    // characters.
    const Case cases[] = {
        {"align", text("center"), "center"},
        {"align", text("justify"), "justify"},
        {"blockIndent", number(2.5), "2"},
        {"bold", kFalseAtom, "false"},
        {"bold", text("x"), "true"},
        {"bullet", intToAtom(1), "true"},
        {"color", text("0x10"), "16"},
        {"color", number(4294967295.0), "-1"},
        {"font", text("Ari\nal"), "Ari"},
        {"font", text("Big<Sans"), "Big"},
        {"font", text(seventy.c_str()), sixtyFour.c_str()},
        {"indent", number(-3.5), "-4"},
        {"italic", intToAtom(0), "false"},
        {"kerning", kTrueAtom, "true"},
        {"leading", number(1.5), "2"},
        {"leftMargin", number(1e12), "2147483647"},
        {"letterSpacing", number(1.25), "1.25"},
        {"rightMargin", text("7"), "7"},
        {"size", number(12.5), "12"},
        {"size", number(13.5), "14"},
        {"size", number(std::nan("")), "0"},
        {"tabStops", array({number(10.4), text("20")}), "[10,20]"},
        {"target", text("_blank"), "_blank"},
        {"underline", kTrueAtom, "true"},
        {"url", text("event:a"), "event:a"},
    };
    // Undefined and null are tried as separate ways to clear. The value is set again between them,
    // because otherwise the second null could be left over from the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.reads);
        const Atom format = newFormat();
        set(format, c.property, c.value);
        EXPECT_EQ(read(format, c.property), c.reads);
        set(format, c.property, kUndefinedAtom);
        EXPECT_EQ(read(format, c.property), "null");
        set(format, c.property, c.value);
        set(format, c.property, kNullObjectAtom);
        EXPECT_EQ(read(format, c.property), "null");
    }
}

TEST_F(TextFormatTest, DisplayKeepsItsThreeNamesAndReadsNullAfterAnyOtherString) {
    const Atom format = newFormat();
    // "inline" goes first because a new format already reads "block", so a setter that did nothing
    // would fail at once.
    for (const char* name : {"inline", "none", "block"}) {
        set(format, "display", text(name));
        EXPECT_EQ(read(format, "display"), name);
    }
    set(format, "display", text("start"));
    // The unknown name replaces the "block" set just before; it is neither ignored nor refused
    // with an error.
    EXPECT_EQ(read(format, "display"), "null");
    EXPECT_EQ(setMask(format), 0u) << "display has no set bit";
}

TEST_F(TextFormatTest, DisplayRefusesNullAndAlignAnyOtherName) {
    struct Case {
        const char* property;
        Atom value;
        int classId;
        int errorId;
    };
    // Name matching is case-sensitive: "Left" is refused although "left" is a valid align. Null
    // and undefined raise a TypeError for display, yet they clear align.
    const Case cases[] = {
        {"display", kNullObjectAtom, Toplevel::kTypeErrorClass, 2007},
        {"display", kUndefinedAtom, Toplevel::kTypeErrorClass, 2007},
        {"align", text("start"), Toplevel::kArgumentErrorClass, 2008},
        {"align", text("Left"), Toplevel::kArgumentErrorClass, 2008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const Atom format = newFormat();
        const Raised error = raised([&] { set(format, c.property, c.value); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_EQ(setMask(format), 0u);
    }
    // A refused name must also leave an earlier value alone, so align starts from "right" here
    // rather than unset.
    const Atom format = newFormat();
    set(format, "align", text("right"));
    EXPECT_EQ(raised([&] { set(format, "align", text("end")); }).errorId, 2008);
    EXPECT_EQ(read(format, "align"), "right");
}

TEST_F(TextFormatTest, EachPropertySetsItsOwnBit) {
    struct Case {
        const char* property;
        Atom value;
        uint32_t bit;
    };
    // display is missing because it has no bit. The bits run without a gap from 0x1 to 0x8000,
    // then continue at 0x20000; 0x10000 belongs to none of these properties.
    const Case cases[] = {
        {"font", text("a"), 0x1},
        {"size", intToAtom(1), 0x2},
        {"color", intToAtom(1), 0x4},
        {"bold", kTrueAtom, 0x8},
        {"italic", kTrueAtom, 0x10},
        {"underline", kTrueAtom, 0x20},
        {"url", text("a"), 0x40},
        {"target", text("a"), 0x80},
        {"align", text("left"), 0x100},
        {"leftMargin", intToAtom(1), 0x200},
        {"rightMargin", intToAtom(1), 0x400},
        {"indent", intToAtom(1), 0x800},
        {"leading", intToAtom(1), 0x1000},
        {"blockIndent", intToAtom(1), 0x2000},
        {"tabStops", array({intToAtom(1)}), 0x4000},
        {"bullet", kTrueAtom, 0x8000},
        {"kerning", kTrueAtom, 0x20000},
        {"letterSpacing", intToAtom(1), 0x40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const Atom format = newFormat();
        set(format, c.property, c.value);
        // The whole mask is compared, so a setter that also touched another property's bit would
        // fail.
        EXPECT_EQ(setMask(format), c.bit);
        set(format, c.property, kNullObjectAtom);
        EXPECT_EQ(setMask(format), 0u);
    }
}

TEST_F(TextFormatTest, AnEmptyTabStopListEmptiesTheStopsAndLeavesTheirBit) {
    const Atom fresh = newFormat();
    set(fresh, "tabStops", array({}));
    EXPECT_EQ(read(fresh, "tabStops"), "null");
    EXPECT_EQ(setMask(fresh), 0u);

    const Atom withStops = newFormat();
    set(withStops, "tabStops", array({intToAtom(5), intToAtom(9)}));
    set(withStops, "tabStops", array({}));
    // The same empty list gives two results, depending on what came before: a format without stops
    // still reads null with mask 0, while one that had 5 and 9 reads an empty array and keeps
    // 0x4000.
    EXPECT_EQ(read(withStops, "tabStops"), "[]");
    EXPECT_EQ(setMask(withStops), 0x4000u);
}

// A list longer than any format keeps is refused as one whose copy cannot be made: the
// stops stay as they were, and no element of it is read.
TEST_F(TextFormatTest, ATabStopListTooLongToCopyLeavesTheFormatUnchanged) {
    const Atom format = newFormat();
    set(format, "tabStops", array({intToAtom(5)}));
    // Only the length is raised, to 2^32 - 1, the largest an ECMAScript array can have, so the
    // list is huge without holding any elements.
    const Atom huge = array({});
    set(huge, "length", number(4294967295.0));
    set(format, "tabStops", huge);
    EXPECT_EQ(read(format, "tabStops"), "[5]");
}

TEST_F(TextFormatTest, TheConstructorSetsOnlyTheArgumentsGivenInParameterOrder) {
    struct Case {
        const char* what;
        std::vector<Atom> args;
        // Lists only the properties the arguments should change; the loop below expects the
        // default of all the others.
        std::vector<std::pair<const char*, const char*>> reads;
    };
    const Atom null = kNullObjectAtom;
    // Null and undefined both skip a parameter, but 0 and false count as given: a colour of 0
    // reads "0" and a bold of false reads "false". Even the full list of thirteen leaves six names
    // at their defaults: blockIndent, bullet, display, kerning, letterSpacing and tabStops.
    const Case cases[] = {
        {"size only", {null, intToAtom(12)}, {{"size", "12"}}},
        {"font and a colour of 0",
         {text("Arial"), kUndefinedAtom, intToAtom(0)},
         {{"font", "Arial"}, {"color", "0"}}},
        {"bold false", {null, null, null, kFalseAtom}, {{"bold", "false"}}},
        {"all thirteen",
         {text("F"), number(10.5), intToAtom(3), kTrueAtom, kFalseAtom, kTrueAtom, text("u"), text("t"),
          text("center"), intToAtom(1), intToAtom(2), intToAtom(-3), intToAtom(4)},
         {{"font", "F"},
          {"size", "10"},
          {"color", "3"},
          {"bold", "true"},
          {"italic", "false"},
          {"underline", "true"},
          {"url", "u"},
          {"target", "t"},
          {"align", "center"},
          {"leftMargin", "1"},
          {"rightMargin", "2"},
          {"indent", "-3"},
          {"leading", "4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom format = newFormat(c.args);
        for (const char* property : kProperties) {
            // Starts from the default and is overwritten only if the case names this property.
            std::string expected = std::string(property) == "display" ? "block" : "null";
            for (const auto& [name, value] : c.reads)
                if (std::string(name) == property) expected = value;
            EXPECT_EQ(read(format, property), expected) << property;
        }
    }
    // align is the ninth parameter, so seven nulls stand between the font and the bad name. The
    // constructor raises the same error as the setter.
    const Raised error = raised([&] {
        newFormat({text("F"), null, null, null, null, null, null, null, text("start")});
    });
    EXPECT_EQ(error.errorId, 2008);
}

TEST_F(TextFormatTest, TheRecordsKeepTheirArgumentsInFieldOrder) {
    const Atom format = newFormat();
    const Atom run = construct(definition("TextRun", "vantor.text"), {intToAtom(2), intToAtom(5), format});
    EXPECT_EQ(textOf(get(run, "beginIndex")), "2");
    EXPECT_EQ(textOf(get(run, "endIndex")), "5");
    // Compares the atoms themselves: the run must hand back the very same format object, not an
    // equal copy.
    EXPECT_EQ(get(run, "textFormat"), format);
    struct Case {
        const char* className;
        std::vector<const char*> fields;
    };
    // Fields stand in constructor order, which differs between the classes: ascent is the fourth
    // argument of one and the fifth of the other.
    const Case cases[] = {
        {"TextLineMetrics", {"x", "width", "height", "ascent", "descent", "leading"}},
        {"TextExtent", {"width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent"}},
    };
    for (const Case& c : cases) {
        std::vector<Atom> args;
        // Each argument is its index plus a half, so field 3 must read "3.5". Distinct values
        // expose swapped fields, the fraction exposes rounding, and halves are exact in binary, so
        // their text is exact too.
        for (size_t i = 0; i < c.fields.size(); ++i) args.push_back(number(double(i) + 0.5));
        const Atom record = construct(definition(c.className, "vantor.text"), args);
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(textOf(get(record, c.fields[i])), std::to_string(i) + ".5")
                << c.className << "." << c.fields[i];
    }
}

}  // namespace
}  // namespace Quenvar
