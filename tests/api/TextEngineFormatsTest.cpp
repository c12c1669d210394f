// The text-engine value objects: a font description, an element format and a tab stop
// keep what their setters accept and refuse the rest, a locked description or format
// refuses every setter and never unlocks, a format locks the description it is given,
// `clone` gives unlocked copies, font metrics keep their constructor's arguments, and
// justifiers are made by kind and locale and copied whole.

#include <limits>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"
#include "vm/abc/Traits.h"

namespace Quenvar {
namespace {

// Exercises the text engine's value objects through their script interface: objects are
// constructed by class name, changed through their setters and read back as strings. The tests
// move from defaults to accepted and refused values, then to locking, cloning and constructors
// that stop halfway, and end with the justifiers. Locking ties the classes together: a format
// locks its description when it receives it, so tests that need something changeable make a new
// object or a clone.
class TextEngineFormatsTest : public WorkerWorldTest {
protected:
    // The base world must exist before the API library is loaded into it, and both must be done
    // before a test looks up a class in the text-engine package.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    // An empty argument list leaves the constructor's parameters at their defaults, which is what
    // the default table below reads back.
    Atom newObject(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.text.engine"), args));
    }
    // Reads the value as a string, so one table can hold names, numbers and booleans alike: 12 is
    // expected as "12" and false as "false".
    std::string read(Atom object, const char* property) { return textOf(get(object, property)); }
};

TEST_F(TextEngineFormatsTest, NewObjectsHoldTheirDefaults) {
    struct Case {
        const char* className;
        const char* property;
        const char* value;
    };
    // Note that a description starts unlocked here. The one that a new format makes for itself,
    // checked after the table, is locked from the start.
    const Case cases[] = {
        {"FontDescription", "fontName", "_serif"},
        {"FontDescription", "fontWeight", "normal"},
        {"FontDescription", "fontPosture", "normal"},
        {"FontDescription", "fontLookup", "device"},
        {"FontDescription", "renderingMode", "cff"},
        {"FontDescription", "cffHinting", "horizontalStem"},
        {"FontDescription", "locked", "false"},
        {"ElementFormat", "fontSize", "12"},
        {"ElementFormat", "color", "0"},
        {"ElementFormat", "alpha", "1"},
        {"ElementFormat", "textRotation", "auto"},
        {"ElementFormat", "dominantBaseline", "roman"},
        {"ElementFormat", "alignmentBaseline", "useDominantBaseline"},
        {"ElementFormat", "baselineShift", "0"},
        {"ElementFormat", "kerning", "on"},
        {"ElementFormat", "trackingRight", "0"},
        {"ElementFormat", "trackingLeft", "0"},
        {"ElementFormat", "locale", "en"},
        {"ElementFormat", "breakOpportunity", "auto"},
        {"ElementFormat", "digitCase", "default"},
        {"ElementFormat", "digitWidth", "default"},
        {"ElementFormat", "ligatureLevel", "common"},
        {"ElementFormat", "typographicCase", "default"},
        {"ElementFormat", "locked", "false"},
        {"TabStop", "alignment", "start"},
        {"TabStop", "position", "0"},
        {"TabStop", "decimalAlignmentToken", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(newObject(c.className), c.property), c.value) << c.className << "." << c.property;
    // The default description of a new format has the six defaults and is locked.
    const Atom description = get(newObject("ElementFormat"), "fontDescription");
    EXPECT_EQ(read(description, "fontName"), "_serif");
    EXPECT_EQ(read(description, "locked"), "true");
}

// Accepted rows compare the value read back, which may differ from the one set. Refused rows check
// the error's class and id and that the old value survived.
TEST_F(TextEngineFormatsTest, SettersKeepWhatTheyAcceptAndRefuseTheRest) {
    struct Case {
        const char* className;
        const char* property;
        Atom value;
        const char* kept;  // the value read back, or null when the setter throws
        int classId = 0;
        int errorId = 0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some values are adjusted, not refused: alpha is held between 0 and 1, so 2 becomes 1 and
    // -0.5 becomes 0, and NaN is stored as 0. A font size of NaN is therefore accepted as 0 while
    // -1 raises 2004. "useDominantBaseline" is valid for the alignment baseline, where it is the
    // default, but not for the dominant baseline. A format takes the one-letter locale "x", which
    // is too short for a justifier.
    const Case cases[] = {
        {"ElementFormat", "alpha", number(2), "1"},
        {"ElementFormat", "alpha", number(-0.5), "0"},
        {"ElementFormat", "alpha", number(nan), "0"},
        {"ElementFormat", "fontSize", number(nan), "0"},
        {"ElementFormat", "trackingLeft", number(nan), "0"},
        {"ElementFormat", "baselineShift", number(-3.5), "-3.5"},
        {"ElementFormat", "ligatureLevel", text("uncommon"), "uncommon"},
        {"ElementFormat", "textRotation", text("rotate270"), "rotate270"},
        {"ElementFormat", "alignmentBaseline", text("ideographicCenter"), "ideographicCenter"},
        {"ElementFormat", "typographicCase", text("capsAndSmallCaps"), "capsAndSmallCaps"},
        {"ElementFormat", "locale", text("x"), "x"},
        {"ElementFormat", "fontSize", number(-1), nullptr, Toplevel::kArgumentErrorClass, 2004},
        {"ElementFormat", "kerning", text("yes"), nullptr, Toplevel::kArgumentErrorClass, 2008},
        {"ElementFormat", "kerning", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
        {"ElementFormat", "dominantBaseline", text("useDominantBaseline"), nullptr,
         Toplevel::kArgumentErrorClass, 2008},
        {"ElementFormat", "locale", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
        {"ElementFormat", "fontDescription", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
        {"FontDescription", "fontWeight", text("bold"), "bold"},
        {"FontDescription", "fontLookup", text("embeddedCFF"), "embeddedCFF"},
        {"FontDescription", "fontName", text("Arial, _sans"), "Arial, _sans"},
        {"FontDescription", "fontPosture", text("oblique"), nullptr, Toplevel::kArgumentErrorClass, 2008},
        {"FontDescription", "renderingMode", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
        {"FontDescription", "fontName", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
        {"TabStop", "alignment", text("decimal"), "decimal"},
        {"TabStop", "alignment", text("left"), nullptr, Toplevel::kArgumentErrorClass, 2008},
        {"TabStop", "position", number(-1), nullptr, Toplevel::kArgumentErrorClass, 2004},
        {"TabStop", "decimalAlignmentToken", kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.property);
        const Atom object = newObject(c.className);
        // Read before the attempt, so a refused value can be compared with what the object really
        // held and the table need not repeat the defaults.
        const std::string before = read(object, c.property);
        if (c.kept) {
            set(object, c.property, c.value);
            EXPECT_EQ(read(object, c.property), c.kept);
            continue;
        }
        // Null for a string or object property gives a TypeError 2007, an unknown name an
        // ArgumentError 2008, and a negative size or position an ArgumentError 2004.
        const Raised error = raised([&] { set(object, c.property, c.value); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_EQ(read(object, c.property), before) << "a refused value changes nothing";
    }
}

// The description is locked indirectly, by being given to a format, and the format by its own
// `locked` property. Both then have to refuse values that they would accept when unlocked.
TEST_F(TextEngineFormatsTest, LockedObjectsRefuseEverySetterAndNeverUnlock) {
    const Atom description = newObject("FontDescription");
    const Atom format = newObject("ElementFormat", {description});
    EXPECT_EQ(read(description, "locked"), "true") << "a format locks its description";
    // A second format takes the same description object without an error, although it is locked
    // already: sharing changes nothing in it.
    const Atom other = newObject("ElementFormat", {description});
    EXPECT_EQ(get(other, "fontDescription"), description) << "a locked description serves further formats";
    set(format, "locked", kTrueAtom);
    struct Case {
        Atom object;
        const char* property;
        Atom value;
        int errorId;
    };
    // The values are valid ones, so the lock is the sole reason to refuse them. Setting `locked`
    // to false is refused like any other change, which makes the lock permanent. Formats answer
    // 2184 and descriptions 2185.
    const Case cases[] = {
        {format, "locked", kFalseAtom, 2184},
        {format, "fontSize", number(10), 2184},
        {format, "kerning", text("off"), 2184},
        {format, "fontDescription", newObject("FontDescription"), 2184},
        {description, "locked", kFalseAtom, 2185},
        {description, "fontName", text("Arial"), 2185},
        {description, "fontWeight", text("bold"), 2185},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const Raised error = raised([&] { set(c.object, c.property, c.value); });
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
        EXPECT_EQ(error.errorId, c.errorId);
    }
    // The font size and name still have their defaults, so the setters refused before storing
    // anything.
    EXPECT_EQ(read(format, "fontSize"), "12");
    EXPECT_EQ(read(description, "fontName"), "_serif");
}

// All arguments differ from the defaults listed in the first test. A property that `clone` failed
// to carry over would read as its default and show up in the comparison.
TEST_F(TextEngineFormatsTest, ClonesAreUnlockedCopies) {
    const Atom description = newObject(
        "FontDescription",
        {text("Arial"), text("bold"), text("italic"), text("embeddedCFF"), text("normal"), text("none")});
    const Atom format =
        newObject("ElementFormat",
                  {description, number(20), number(0xFF00), number(0.5), text("rotate90"), text("ascent"),
                   text("descent"), number(2), text("auto"), number(1), number(-1), text("ja"), text("all"),
                   text("lining"), text("tabular"), text("exotic"), text("title")});
    set(format, "locked", kTrueAtom);
    // The source is locked at this point, so the copy has to leave out the lock while taking all
    // other values.
    const Atom copy = keep(call(format, "clone"));
    EXPECT_EQ(read(copy, "locked"), "false");
    for (const char* property :
         {"fontSize", "color", "alpha", "textRotation", "dominantBaseline", "alignmentBaseline",
          "baselineShift", "kerning", "trackingRight", "trackingLeft", "locale", "breakOpportunity",
          "digitCase", "digitWidth", "ligatureLevel", "typographicCase"})
        EXPECT_EQ(read(copy, property), read(format, property)) << property;
    const Atom copiedDescription = get(copy, "fontDescription");
    // The description is cloned with the format rather than shared. It is a new object with equal
    // values, locked again because the copied format received it.
    EXPECT_NE(copiedDescription, description);
    EXPECT_EQ(read(copiedDescription, "locked"), "true") << "the copy's format locked it";
    for (const char* property :
         {"fontName", "fontWeight", "fontPosture", "fontLookup", "renderingMode", "cffHinting"})
        EXPECT_EQ(read(copiedDescription, property), read(description, property)) << property;
    set(copy, "fontSize", number(30));
    // Shows that the copy really accepts a change, beyond what its `locked` property says.
    EXPECT_EQ(read(copy, "fontSize"), "30");
    // Cloned directly, without a format to receive it, the description stays unlocked, and its
    // name can be changed.
    const Atom unlockedDescription = keep(call(description, "clone"));
    EXPECT_EQ(read(unlockedDescription, "locked"), "false");
    set(unlockedDescription, "fontName", text("Helvetica"));
    EXPECT_EQ(read(unlockedDescription, "fontName"), "Helvetica");
}

TEST_F(TextEngineFormatsTest, AConstructorStopsAtTheFirstRefusedArgument) {
    const Atom description = newObject("FontDescription");
    // The description is the first argument and the size the second, so the failure at -1 comes
    // after the description's setter has run. The lock stays even though no format was
    // constructed.
    const Raised error = raised([&] {
        construct(definition("ElementFormat", "vantor.text.engine"), {description, number(-1)});
    });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, 2004);
    EXPECT_EQ(read(description, "locked"), "true") << "the description was assigned before the size";
    // "decimal" is a valid alignment, so the error comes from the negative position that follows
    // it.
    const Raised tab = raised([&] {
        construct(definition("TabStop", "vantor.text.engine"), {text("decimal"), number(-5)});
    });
    EXPECT_EQ(tab.errorId, 2004);
}

TEST_F(TextEngineFormatsTest, FontMetricsKeepTheirArgumentsInFieldOrder) {
    // Nine values in total are passed to FontMetrics: this rectangle and the eight numbers 1 to 8.
    // The last field, the line gap, is left to its default.
    const Atom box = keep(
        construct(definition("Rectangle", "vantor.geom"), {number(0), number(-10), number(12), number(12)}));
    const Atom metrics = newObject("FontMetrics", {box, number(1), number(2), number(3), number(4), number(5),
                                                   number(6), number(7), number(8)});
    // Compares identity, so the metrics hold the rectangle that was passed and not a copy of it.
    EXPECT_EQ(get(metrics, "emBox"), box);
    // The order here is that of the constructor's numbers. Entry k must read k + 1, so two swapped
    // fields would both fail, and "0" is expected for the omitted line gap at k = 8.
    const char* fields[] = {"strikethroughOffset", "strikethroughThickness", "underlineOffset",
                            "underlineThickness",  "subscriptOffset",        "subscriptScale",
                            "superscriptOffset",   "superscriptScale",       "lineGap"};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(read(metrics, fields[k]), k < 8 ? std::to_string(k + 1) : "0") << fields[k];
}

// The factory is called on the base class and answers one of two subclasses, so the test checks
// the class name as well as the defaults that come with it.
TEST_F(TextEngineFormatsTest, JustifiersAreChosenByTheLocalesLanguage) {
    const Atom justifierClass = definition("TextJustifier", "vantor.text.engine");
    struct Case {
        const char* locale;
        const char* kind;
        const char* lineJustification;
    };
    // The language is taken from the start of the locale, whether "_", "-" or nothing follows it.
    // It is compared case-sensitively: "JA" gets a SpaceJustifier where "ja_JP" gets an East Asian
    // one.
    const Case cases[] = {
        {"ja_JP", "EastAsianJustifier", "allButLast"}, {"zh", "EastAsianJustifier", "allButLast"},
        {"ko-KR", "EastAsianJustifier", "allButLast"}, {"en", "SpaceJustifier", "unjustified"},
        {"fr_FR", "SpaceJustifier", "unjustified"},    {"JA", "SpaceJustifier", "unjustified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const Atom justifier = keep(call(justifierClass, "getJustifierForLocale", {text(c.locale)}));
        // The name in the object's traits tells the actual class, which the shared properties
        // `locale` and `lineJustification` could not.
        EXPECT_EQ(textOf(atomObject(justifier)->traits()->name()), c.kind);
        EXPECT_EQ(read(justifier, "locale"), c.locale) << "the whole locale is kept";
        EXPECT_EQ(read(justifier, "lineJustification"), c.lineJustification);
        // Each kind has a property of its own, and reading the other kind's would not work, so the
        // check depends on the class expected.
        if (std::string(c.kind) == "EastAsianJustifier") {
            EXPECT_EQ(read(justifier, "justificationStyle"), "pushInKinsoku");
        } else {
            EXPECT_EQ(read(justifier, "letterSpacing"), "false");
        }
    }
    // A one-letter locale is too short to name a language. Null gets the same ArgumentError 2004
    // here, unlike the TypeError 2007 that the setters above raise for null.
    for (Atom bad : {text("j"), kNullObjectAtom}) {
        const Raised error = raised([&] { call(justifierClass, "getJustifierForLocale", {bad}); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, 2004);
    }
    // Both arguments are acceptable values, so the refusal is about the class: the base justifier
    // cannot be constructed directly.
    const Raised direct = raised([&] { construct(justifierClass, {text("en"), text("unjustified")}); });
    EXPECT_EQ(direct.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(direct.errorId, 2012);
}

TEST_F(TextEngineFormatsTest, JustifierSettersCheckTheirValues) {
    const Atom space = newObject("SpaceJustifier");
    EXPECT_EQ(read(space, "locale"), "en");
    EXPECT_EQ(read(space, "minimumSpacing"), "0.5");
    EXPECT_EQ(read(space, "optimumSpacing"), "1");
    EXPECT_EQ(read(space, "maximumSpacing"), "1.5");
    // The three spacings must keep 0 <= minimum <= optimum <= maximum, with equality allowed. From
    // the defaults, a minimum of 1 meets the optimum and is accepted while 1.1 is refused, and a
    // maximum may drop to 1 but not to 0.9. The optimum may be 0.5, the minimum itself, but not
    // 0.4.
    struct Case {
        const char* property;
        double value;
        bool accepted;
    };
    // Each from the defaults 0.5 <= 1 <= 1.5.
    const Case cases[] = {
        {"minimumSpacing", 0, true},     {"minimumSpacing", 1, true},   {"minimumSpacing", 1.1, false},
        {"minimumSpacing", -0.1, false}, {"optimumSpacing", 0.5, true}, {"optimumSpacing", 0.4, false},
        {"optimumSpacing", 1.6, false},  {"maximumSpacing", 1, true},   {"maximumSpacing", 0.9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.value));
        // A new justifier per row, because an accepted value would move the limits for the rows
        // after it.
        const Atom justifier = newObject("SpaceJustifier");
        if (c.accepted) {
            set(justifier, c.property, number(c.value));
            // The expected text comes from the same number conversion as the property's, so the
            // comparison does not depend on how a fraction is printed.
            EXPECT_EQ(read(justifier, c.property), textOf(number(c.value)));
        } else {
            EXPECT_EQ(raised([&] { set(justifier, c.property, number(c.value)); }).errorId, 2004);
        }
    }
    // The name "all" belongs to an element format's break opportunity and is not a line
    // justification, hence 2008 for an unknown name.
    const Raised line = raised([&] { set(space, "lineJustification", text("all")); });
    EXPECT_EQ(line.errorId, 2008);
    // The constructor applies the same minimum length to the locale as the factory does, so "e" is
    // refused with 2004.
    const Raised tooShort = raised([&] { newObject("SpaceJustifier", {text("e")}); });
    EXPECT_EQ(tooShort.errorId, 2004);
    const Atom eastAsian = newObject("EastAsianJustifier");
    EXPECT_EQ(read(eastAsian, "locale"), "ja");
    // The style must be a complete name, and "pushIn" is just the beginning of "pushInKinsoku".
    // Null is told apart from an unknown name by its own error id, 2007.
    EXPECT_EQ(raised([&] { set(eastAsian, "justificationStyle", text("pushIn")); }).errorId, 2008);
    EXPECT_EQ(raised([&] { set(eastAsian, "justificationStyle", kNullObjectAtom); }).errorId, 2007);
}

TEST_F(TextEngineFormatsTest, JustifierClonesCarryEverySetting) {
    // The spacings are set from the maximum down, because each setter checks against the current
    // values. An optimum of 2 would be refused while the maximum is still the default 1.5, so the
    // 3 has to go in first.
    const Atom space = newObject("SpaceJustifier", {text("th"), text("allIncludingLast"), kTrueAtom});
    set(space, "maximumSpacing", number(3));
    set(space, "optimumSpacing", number(2));
    set(space, "minimumSpacing", number(0.25));
    const Atom spaceCopy = keep(call(space, "clone"));
    // The copy must be another object. Without this check a `clone` that answered the justifier
    // itself would pass all the comparisons below.
    EXPECT_NE(spaceCopy, space);
    for (const char* property : {"locale", "lineJustification", "letterSpacing", "minimumSpacing",
                                 "optimumSpacing", "maximumSpacing"})
        EXPECT_EQ(read(spaceCopy, property), read(space, property)) << property;
    // This kind has its own properties beyond the shared two, so its clone is checked separately.
    // The trailing-space setting is not among the constructor arguments used here and goes through
    // its setter.
    const Atom eastAsian =
        newObject("EastAsianJustifier", {text("zh_TW"), text("allButMandatoryBreak"), text("pushOutOnly")});
    set(eastAsian, "composeTrailingIdeographicSpaces", kTrueAtom);
    const Atom eastAsianCopy = keep(call(eastAsian, "clone"));
    for (const char* property :
         {"locale", "lineJustification", "justificationStyle", "composeTrailingIdeographicSpaces"})
        EXPECT_EQ(read(eastAsianCopy, property), read(eastAsian, property)) << property;
}

}  // namespace
}  // namespace Quenvar
