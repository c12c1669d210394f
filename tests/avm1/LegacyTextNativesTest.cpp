// The legacy TextFormat, TextField and StyleSheet natives on a movie whose root holds a
// text field bound to the variable "score", as a script calls them with ASnative.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "avm1/natives/LegacyTextFormat.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "tests/avm1/MovieClipNativesFixture.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "text/classic/TextFormats.h"
#include "text/classic/TextRenderSettings.h"
#include "text/layout/CTTextDevice.h"

namespace avm1 {

namespace {

// A method index means something only to the handler it is sent to: 43 goes to
// textFormatNativeHandler, the other three to textFieldNativeHandler. The calls below that have no
// constant follow a pattern in both handlers: a property's getter sits one below its setter, so
// setter 4 is read back through 3. Index 0 together with the constructing flag is the constructor.
constexpr uint64_t kGetTextExtent = 43;
constexpr uint64_t kGetTextFormat = 101;
constexpr uint64_t kSetTextFormat = 102;
constexpr uint64_t kCreateField = 200;

class LegacyTextNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        // The default is an SWF 8 movie. A test that needs another version or a bound field calls
        // loadWithField again, which starts over.
        loadWithField(8, "");
    }

    // Since this restarts the world, the tests take face(), fieldNode() and field() afresh after
    // each call instead of carrying values across it.
    void loadWithField(int version, const std::string& variable, const char* initial = nullptr) {
        restart();
        runCode(version);
        sw::MovieDescription description;
        description.version = version;
        sw::EditText text;
        text.id = 5;
        // The bounds are in twips, twenty to the pixel, so the field is 200 by 50 pixels.
        text.bounds = {0, 4000, 0, 1000};
        text.flags = textclassic::kMultiline;
        text.variableName = variable;
        // With no initial text given, the tag's own initialText is left unset rather than set to
        // an empty string.
        if (initial) text.initialText = initial;
        // Definition and placement share the first frame, so the field exists as soon as the movie
        // is loaded. Tests find it by its instance name, not by its character id 5.
        description.frames.push_back(sw::Frame{std::nullopt, {sw::Tag{text}, placement(5, 1, "field")}});
        load(description);
        // construct() links new objects to these classes by their global names, so they have to be
        // registered again after each restart.
        ScriptObject* global = player->getGlobalObject();
        const std::pair<const char*, NativeHandler> classes[] = {{"TextFormat", textFormatNativeHandler},
                                                                 {"TextField", textFieldNativeHandler},
                                                                 {"StyleSheet", styleSheetNativeHandler}};
        for (auto [className, handler] : classes)
            global->setMember(name(className), object(player->createNativeClass(handler, 0).first), 0);
    }

    coreplayer::SObject* fieldNode() { return child(root(), "field"); }
    // Null when the node is gone, so a test that removes the field can still call this.
    textclassic::RichEdit* field() { return fieldNode() ? fieldNode()->richEdit() : nullptr; }
    // The script face of the placed field, made a TextField.
    ScriptAtom face() {
        // The constructor runs only while the object is not yet a TextField. Later calls return
        // the same object with its state kept, which lets a test call face() repeatedly on one
        // field.
        DisplayScriptObject* made = textFieldFace(*player, fieldNode());
        if (!made) return ScriptAtom::undefined();
        if (made->kind != kTextFieldObjectKind)
            callHandler(textFieldNativeHandler, made->atom(), 0, {}, true);
        return made->atom();
    }
    // `new <className>(args)`.
    ScriptAtom construct(const char* className, NativeHandler handler, ValueList args = {}) {
        ScriptObject* made = player->createObject(0);
        // The global member keeps the new object reachable while linking and the constructor
        // allocate. The next construct() overwrites it, so an earlier result is then held only by
        // the caller's stack, which the collector scans.
        player->getGlobalObject()->setMember(name("made"), object(made), 0);
        player->linkToGlobalClass(made, name(className), false);
        callHandler(handler, made->atom(), 0, args, true);
        return made->atom();
    }
    // Arguments follow the constructor's order: font, size, colour and so on. An undefined entry
    // leaves its property unset, so {undefined, 30} makes a format that carries only a size.
    ScriptAtom format(ValueList args = {}) { return construct("TextFormat", textFormatNativeHandler, args); }
    ScriptAtom formatCall(ScriptAtom self, uint64_t index, ValueList args = {}) {
        return callHandler(textFormatNativeHandler, self, index, args);
    }
    ScriptAtom fieldCall(ScriptAtom self, uint64_t index, ValueList args = {}) {
        return callHandler(textFieldNativeHandler, self, index, args);
    }
    // The elements of an Array, joined by commas.
    std::string elements(ScriptAtom value) {
        // A value that is no object goes to shown(), so a null property gives "null" while an
        // empty Array gives an empty string. The tab stop and filter tests rely on that
        // difference.
        ScriptObject* list = objectOf(value);
        if (!list) return shown(value);
        std::string joined;
        for (int32_t i = 0; i < list->getLength(); ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            list->getElementAt(i, element);
            joined += (i ? "," : "") + textOf(element);
        }
        return joined;
    }
    // Keeps undefined and null apart, which many expectations below depend on. A string holding
    // the word null would look the same as the null value.
    std::string shown(ScriptAtom value) {
        if (value.isUndefined()) return "undefined";
        if (value.isNull()) return "null";
        return textOf(value);
    }
    // Returns -1 for a value that is no object and for a missing member, so a check for zero or
    // more also proves that the member exists.
    double numberMember(ScriptAtom value, const char* member) {
        ScriptAtom out = ScriptAtom::undefined();
        ScriptObject* holder = objectOf(value);
        if (!holder || !player->getMemberByName(holder, member, out, 0)) return -1;
        return player->atomToNumber(out, 0);
    }
};

// ----- TextFormat

TEST_F(LegacyTextNativesTest, AFreshFormatReadsNullExceptDisplay) {
    const ScriptAtom made = format();
    ASSERT_NE(textFormatRecordOf(made), nullptr);
    // Getters are the odd indices from 1 to 37. An unset property reads null, except index 33, the
    // display, which falls back to "block".
    for (uint64_t getter = 1; getter <= 37; getter += 2) {
        const std::string expected = getter == 33 ? "block" : "null";
        EXPECT_EQ(shown(formatCall(made, getter)), expected) << "getter " << getter;
    }
}

struct FormatRow {
    int version;
    // The even index of the setter; the test reads the result through the index one below.
    uint64_t setter;
    // Written in the form value() takes: a leading quote makes a string, "undefined" and "null"
    // make those values, anything else a number.
    const char* given;
    const char* reads;
};

TEST_F(LegacyTextNativesTest, EachFormatPropertyReadsBackWhatWasSet) {
    // The rows pin the conversions. At SWF 8 a half goes to the even neighbour: 12.5 gives 12,
    // 13.5 gives 14 and 7.5 gives 8. At SWF 7 the fraction is dropped, so 12.7 gives 12. Setter 24
    // keeps -5 at SWF 8 but gives 0 at SWF 7, while setter 20 gives 0 even at 8. A font name ends
    // at "<". An unknown alignment reads null, an unknown display reads "block".
    const FormatRow rows[] = {
        {8, 2, "'Arial", "Arial"},
        {8, 2, "'Ari<al", "Ari"},
        {8, 4, "12.5", "12"},
        {7, 4, "12.7", "12"},
        {8, 4, "13.5", "14"},
        {8, 6, "16711680", "16711680"},
        {8, 8, "'http://x", "http://x"},
        {8, 10, "'_blank", "_blank"},
        {8, 12, "1", "true"},
        {8, 14, "0", "false"},
        {8, 16, "1", "true"},
        {8, 18, "'CENTER", "center"},
        {8, 18, "'middle", "null"},
        {8, 18, "null", "null"},
        {8, 20, "-5", "0"},
        {8, 22, "7.5", "8"},
        {8, 24, "-5", "-5"},
        {7, 24, "-5", "0"},
        {8, 26, "3", "3"},
        {8, 28, "4", "4"},
        {8, 32, "1", "true"},
        {8, 34, "'inline", "inline"},
        {8, 34, "'none", "none"},
        {8, 34, "'other", "block"},
        {8, 36, "1", "true"},
        {8, 38, "1.5", "1.5"},
        {8, 4, "undefined", "null"},
    };
    for (const FormatRow& row : rows) {
        // Only the version of the running code changes here; the movie is not loaded again. The
        // format is made after the switch and is new for each row, so no row sees what another one
        // set.
        runCode(row.version);
        const ScriptAtom made = format();
        ValueList args = values({row.given});
        formatCall(made, row.setter, args);
        EXPECT_EQ(shown(formatCall(made, row.setter - 1)), row.reads)
            << "setter " << row.setter << " given " << row.given << " at SWF " << row.version;
    }
}

TEST_F(LegacyTextNativesTest, AFontNameKeepsSixtyFourUnits) {
    const ScriptAtom made = format();
    ValueList args;
    // A name that is too long is cut, not refused: 100 units go in and the first 64 stay.
    args.items[args.count++] = text(std::string(100, 'f').c_str());
    formatCall(made, 2, args);
    EXPECT_EQ(shown(formatCall(made, 1)).size(), 64u);
}

TEST_F(LegacyTextNativesTest, TabStopsOfAnEmptyArrayKeepTheirSetBit) {
    const ScriptAtom made = format();
    ScriptAtom list = ScriptAtom::undefined();
    list.setNewArray(*player);
    // Stops are stored as whole numbers, so 40.4 reads back as 40.
    objectOf(list)->setMember(player->indexName(0), number(40.4), 0);
    objectOf(list)->setMember(player->indexName(1), number(80), 0);
    ValueList args;
    args.items[args.count++] = list;
    formatCall(made, 30, args);
    EXPECT_EQ(elements(formatCall(made, 29)), "40,80");

    ScriptAtom empty = ScriptAtom::undefined();
    empty.setNewArray(*player);
    // Setting an empty Array removes both stops but leaves the property set, so the getter gives
    // an empty Array. A property that was never set gives null instead.
    args.items[0] = empty;
    formatCall(made, 30, args);
    EXPECT_EQ(elements(formatCall(made, 29)), "") << "cleared, still set";
    // These are two separate formats: the stops set on the first do not show on the second, which
    // still reads null.
    formatCall(format(), 30, args);
    EXPECT_EQ(shown(formatCall(format(), 29)), "null") << "never set";
}

TEST_F(LegacyTextNativesTest, TheConstructorTakesFifteenArguments) {
    const char* entries[] = {"'Verdana", "14",     "255", "1", "0",  "1", "'u",
                             "'t",       "'right", "2",   "3", "-4", "5", "2.5"};
    // Fifteen arguments do not fit in a ValueList, which holds eight, so this test fills in the
    // call record itself instead of using construct().
    ScriptAtom args[15];
    for (int i = 0; i < 14; ++i) args[i] = value(entries[i]);
    // value() makes no booleans, so the last argument is set by hand.
    args[14].setBoolean(1);
    ScriptObject* self = player->createObject(0);
    // Rooted before the constructor runs, as construct() does it.
    player->getGlobalObject()->setMember(name("made"), object(self), 0);
    player->linkToGlobalClass(self, name("TextFormat"), false);
    NativeCallInfo info{};
    info.player = player.get();
    info.movie = movie;
    info.argc = 15;
    info.args = args;
    info.thisValue = self->atom();
    // Marks the call as `new`; nativeData stays zero from the initializer, which is the
    // constructor's index.
    info.constructing = 1;
    textFormatNativeHandler(info);
    const ScriptAtom made = self->atom();
    const storage::TextFormatRecord* record = textFormatRecordOf(made);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(shown(formatCall(made, 1)), "Verdana");
    EXPECT_EQ(record->size, 14);
    EXPECT_EQ(record->color, 255);
    EXPECT_EQ(shown(formatCall(made, 17)), "right");
    EXPECT_EQ(record->indent, -4) << "not clamped";
    // Getter order is not argument order: the fourteenth argument, 2.5, is read through index 37
    // and the fifteenth through index 35.
    EXPECT_EQ(shown(formatCall(made, 37)), "2.5");
    EXPECT_EQ(shown(formatCall(made, 35)), "true");
}

TEST_F(LegacyTextNativesTest, CallsOnOtherObjectsDoNothing) {
    // This object has no format record. The setter must not give it one, and the getter answers
    // undefined, not the null of a real format's unset property.
    ScriptObject* plain = player->createObject(0);
    ValueList args = values({"12"});
    formatCall(plain->atom(), 4, args);
    EXPECT_TRUE(formatCall(plain->atom(), 3).isUndefined());
    EXPECT_TRUE(formatCall(plain->atom(), kGetTextExtent, args).isUndefined());
}

// The extent against the text engine's own layout of the same text in the same format.
// Content below SWF 7 measures off the stage; later content in a field placed on the
// stage, which a player without a stage surface lays out without glyph metrics.
TEST_F(LegacyTextNativesTest, TextExtentMatchesTheFieldsOwnMeasure) {
    for (int version : {6}) {
        loadWithField(version, "");
        const ScriptAtom made = format(values({"'_sans", "20"}));
        const ScriptAtom extent = formatCall(made, kGetTextExtent, values({"'Hello there"}));
        ASSERT_NE(objectOf(extent), nullptr);

        // The reference is built straight from the text engine, with no script object and no field
        // on the stage. It applies the same format record at the same version, so only the
        // native's own measuring can make the two differ. A gap of up to one pixel passes.
        textclassic::ECharFormat measured;
        textclassic::applyStyleToCharFormat(*textFormatRecordOf(made), measured, version, false);
        textclassic::RichEdit reference(movie, measured);
        reference.setText("Hello there", false);
        const double width = reference.toPixels(reference.getTextWidth());
        const double height = reference.toPixels(reference.getTextHeight());
        EXPECT_NEAR(numberMember(extent, "width"), width, 1.0) << version;
        EXPECT_NEAR(numberMember(extent, "height"), height, 1.0) << version;
    }
    loadWithField(8, "");
    const ScriptAtom made = format(values({"'_sans", "20"}));
    const ScriptAtom extent = formatCall(made, kGetTextExtent, values({"'Hello there"}));
    // Only the presence and sign of the ascent are checked, as numberMember() gives -1 for a
    // missing member.
    EXPECT_GE(numberMember(extent, "ascent"), 0);
    // At this version the native measures in a field on the movie's root, so the root must be left
    // without it.
    EXPECT_EQ(child(root(), "tempMetrics"), nullptr) << "the measuring field is taken away";
}

TEST_F(LegacyTextNativesTest, TextExtentOfEmptyTextAndOfAGivenWidth) {
    const ScriptAtom made = format(values({"'_sans", "12"}));
    // Empty text still gives a result object, with zero for the width and for both field sizes. A
    // call without an argument gives undefined instead.
    const ScriptAtom empty = formatCall(made, kGetTextExtent, values({"'"}));
    EXPECT_EQ(numberMember(empty, "width"), 0);
    EXPECT_EQ(numberMember(empty, "textFieldWidth"), 0);
    EXPECT_EQ(numberMember(empty, "textFieldHeight"), 0);
    EXPECT_TRUE(formatCall(made, kGetTextExtent).isUndefined()) << "no text, no result";
}

// ----- TextField

struct FieldRow {
    uint64_t setter;
    const char* given;
    const char* reads;
};

TEST_F(LegacyTextNativesTest, EachFieldPropertyReadsBackWhatWasSet) {
    // All rows act on one field, so each starts from what the row before left. That makes "middle"
    // after "CENTER" telling: an unknown name puts back "none" and does not keep "center". Colours
    // keep their low 24 bits, so 4294967295 reads 16777215. Setter 28 given 0 reads null, and
    // setter 12 given null reads undefined.
    const FieldRow rows[] = {
        {6, "4294967295", "16777215"},
        {6, "1193046", "1193046"},
        {8, "255", "255"},
        {10, "65280", "65280"},
        {12, "3", "3"},
        {12, "null", "undefined"},
        {14, "'CENTER", "center"},
        {14, "'middle", "none"},
        {16, "'hello", "hello"},
        {18, "'Input", "input"},
        {18, "'dynamic", "dynamic"},
        {28, "7", "7"},
        {28, "0", "null"},
        {30, "1", "true"},
        {32, "1", "true"},
        {34, "1", "true"},
        {36, "1", "true"},
        {38, "1", "true"},
        {40, "1", "true"},
        {42, "0", "false"},
        {44, "0", "false"},
        {44, "1", "true"},
        {54, "'a-z", "a-z"},
        {54, "null", "null"},
        {56, "1", "true"},
        {58, "1", "undefined"},
    };
    for (const FieldRow& row : rows) {
        // The same object on each pass, since face() constructs only once.
        const ScriptAtom self = face();
        ValueList args = values({row.given});
        fieldCall(self, row.setter, args);
        EXPECT_EQ(shown(fieldCall(self, row.setter - 1)), row.reads)
            << "setter " << row.setter << " given " << row.given;
    }
}

TEST_F(LegacyTextNativesTest, FieldStateBehindTheAccessors) {
    const ScriptAtom self = face();
    // The line break counts as one unit, so the length is 3 + 1 + 3 = 7.
    fieldCall(self, 16, values({"'one\rtwo"}));
    EXPECT_EQ(shown(fieldCall(self, 15)), "one\rtwo");
    EXPECT_EQ(shown(fieldCall(self, 45)), "7") << "length";
    EXPECT_EQ(shown(fieldCall(self, 1)), "1") << "scroll";
    // Scroll positions start at 1, so a write of 0 leaves the field at 1.
    fieldCall(self, 2, values({"0"}));
    EXPECT_EQ(shown(fieldCall(self, 1)), "1");
    EXPECT_EQ(shown(fieldCall(self, 17)), "input");
    fieldCall(self, 18, values({"'readonly"}));
    EXPECT_EQ(shown(fieldCall(self, 17)), "input") << "an unknown type changes nothing";
    fieldCall(self, 14, values({"1"}));
    // The boolean true is an accepted form of its own and reads back as "left". It is built by
    // hand because value() makes no booleans.
    ScriptAtom truth = ScriptAtom::undefined();
    truth.setBoolean(1);
    ValueList args;
    args.items[args.count++] = truth;
    fieldCall(self, 14, args);
    EXPECT_EQ(shown(fieldCall(self, 13)), "left");
    field()->updateTextMatrix();
    // The getter gives whole pixels with the fraction cut off, so the engine's width is truncated
    // before comparing.
    EXPECT_EQ(player->atomToNumber(fieldCall(self, 49), 0),
              std::trunc(field()->toPixels(field()->getTextWidth())))
        << "textWidth";
    EXPECT_EQ(shown(fieldCall(self, 21)), "null") << "no variable";
    EXPECT_EQ(shown(fieldCall(self, 59)), "undefined") << "no style sheet";
}

TEST_F(LegacyTextNativesTest, TextFormatsOfRanges) {
    const ScriptAtom self = face();
    fieldCall(self, 16, values({"'abcdef"}));
    const ScriptAtom big = format(values({"undefined", "30"}));
    // The end index is not included: 3 to 6 covers "def". The format goes in as a third argument.
    ValueList args = values({"3", "6"});
    args.items[args.count++] = big;
    fieldCall(self, kSetTextFormat, args);
    // A single index asks for the format of that one character, here "d".
    EXPECT_EQ(shown(formatCall(fieldCall(self, kGetTextFormat, values({"3"})), 3)), "30");
    // Where the characters of a range disagree on a property, it reads null. "abc" kept its old
    // size and "def" has 30, so the size over 0 to 6 has no single value.
    EXPECT_EQ(shown(formatCall(fieldCall(self, kGetTextFormat, values({"0", "6"})), 3)), "null")
        << "two sizes over the range";
    EXPECT_NE(shown(formatCall(fieldCall(self, kGetTextFormat, values({"0"})), 3)), "30");

    // One argument: the whole text; for the new-text setter only text typed later.
    const ScriptAtom red = format(values({"undefined", "undefined", "16711680"}));
    ValueList one;
    one.items[one.count++] = red;
    // Index 105 sets the format for new text only. The existing characters stay black, as the
    // getter without arguments shows over the whole text, while index 104 reads the new colour.
    fieldCall(self, 105, one);
    EXPECT_EQ(shown(formatCall(fieldCall(self, kGetTextFormat), 5)), "0");
    EXPECT_EQ(shown(formatCall(fieldCall(self, 104), 5)), "16711680");
    // The same format through the ordinary setter with no range recolours all the text.
    fieldCall(self, kSetTextFormat, one);
    EXPECT_EQ(shown(formatCall(fieldCall(self, kGetTextFormat), 5)), "16711680");
}

TEST_F(LegacyTextNativesTest, ReplaceTextKeepsTheSelection) {
    const ScriptAtom self = face();
    fieldCall(self, 16, values({"'hello world"}));
    // The selection lies inside the range replaced next, so it would move or collapse if the
    // replacement went through it. The new text has the same length, so units 1 to 2 still exist
    // afterwards.
    field()->setSelection(1, 2, true);
    fieldCall(self, 107, values({"0", "5", "'HELLO"}));
    EXPECT_EQ(shown(fieldCall(self, 15)), "HELLO world");
    EXPECT_EQ(field()->selectionStart, 1);
    EXPECT_EQ(field()->selectionEnd, 2);
    fieldCall(self, 107, values({"5", "2", "'x"}));
    EXPECT_EQ(shown(fieldCall(self, 15)), "HELLO world") << "begin after end does nothing";
}

// The anti-aliasing settings: names compared exactly, amounts clamped from version 9 on.
TEST_F(LegacyTextNativesTest, AntiAliasSettingsReadBackWithinTheirRanges) {
    struct Row {
        int version;
        uint64_t setter;
        const char* given;
        const char* reads;
    };
    // The limits are 200 either way for setter 305 and 400 either way for 307, so 500 becomes 200
    // at version 9 and stays 500 at version 8. A value within the range keeps its fraction, as 1.5
    // does.
    const Row rows[] = {
        {8, 301, "'pixel", "pixel"},
        {8, 301, "'subpixel", "subpixel"},
        {8, 301, "'Pixel", "none"},
        {8, 301, "'sharp", "none"},
        {8, 303, "'advanced", "advanced"},
        {8, 303, "'ADVANCED", "normal"},
        {9, 305, "500", "200"},
        {9, 305, "-500", "-200"},
        {8, 305, "500", "500"},
        {9, 305, "1.5", "1.5"},
        {9, 307, "900", "400"},
        {8, 307, "-900", "-900"},
    };
    for (const Row& row : rows) {
        // Each row gets a new field, so the "none" and "normal" read after an unmatched name are
        // the values the field started with.
        loadWithField(row.version, "");
        const ScriptAtom self = face();
        fieldCall(self, row.setter, values({row.given}));
        EXPECT_EQ(shown(fieldCall(self, row.setter - 1)), row.reads)
            << "version " << row.version << " setter " << row.setter << " given " << row.given;
    }
    const ScriptAtom self = face();
    // A matching name is set first, because the table cannot tell an unchanged setting from a
    // reset one: its unmatched names were given to fields already at "none".
    fieldCall(self, 301, values({"'pixel"}));
    fieldCall(self, 301, values({"'Pixel"}));
    EXPECT_EQ(shown(fieldCall(self, 300)), "pixel") << "a name that matches none changes nothing";
    // No name given by script leads to this value, so it is written into the settings directly.
    fieldNode()->ensureTextRenderSettings()->gridFitType = textclassic::TextRenderSettings::kGridFitNotGiven;
    // Cleared first, so that the flag found set below can only come from the getter call.
    player->resourceLimitHit = false;
    EXPECT_TRUE(fieldCall(self, 300).isUndefined()) << "a type outside the names";
    EXPECT_TRUE(player->resourceLimitHit);
}

TEST_F(LegacyTextNativesTest, FiltersOfAFieldAreItsNodes) {
    const ScriptAtom self = face();
    // An empty string from elements() means an empty Array; a null result would show as "null".
    EXPECT_EQ(elements(fieldCall(self, 308)), "") << "none yet: an empty list";
    ScriptAtom blur = construct("BlurFilter", blurFilterNativeHandler, values({"7", "3", "2"}));
    ScriptObject* list = player->createArray(1);
    list->setElementAt(0, blur);
    ValueList args;
    args.items[args.count++] = object(list);
    fieldCall(self, 309, args);
    // The filters are kept on the display node, not on its RichEdit, and the getter builds its
    // Array from there.
    ASSERT_NE(fieldNode()->filterList(), nullptr);
    EXPECT_EQ(fieldNode()->filterList()->count, 1);
    EXPECT_EQ(objectOf(fieldCall(self, 308))->getLength(), 1);
}

// Index 201 needs no field: the device fonts (this world's player has no settings that
// could keep them from the running content).
TEST_F(LegacyTextNativesTest, TheDeviceFontListNamesTheDevicesFonts) {
    const std::vector<std::string> fonts = textclassic::enumerateDeviceFonts();
    // With no fonts at all the comparison below would pass without proving anything.
    ASSERT_FALSE(fonts.empty());
    ScriptObject* listed = objectOf(fieldCall(ScriptAtom::undefined(), 201));
    ASSERT_NE(listed, nullptr);
    // A multiset ignores the order of the two lists but still counts repeated names.
    std::multiset<std::string> names;
    for (int32_t i = 0; i < listed->getLength(); ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        listed->getElementAt(i, element);
        names.insert(textOf(element));
    }
    EXPECT_EQ(names, std::multiset<std::string>(fonts.begin(), fonts.end()));
}

TEST_F(LegacyTextNativesTest, CreatedFieldsAreReturnedFromSwf8AndRemovable) {
    for (int version : {7, 8}) {
        loadWithField(version, "");
        // The arguments are name, depth, x, y, width and height, the last four in pixels.
        ValueList args = values({"'made", "3", "10", "20", "100", "50"});
        args.items[0] = name("made");
        // Called on the clip that is to hold the field, not on a field.
        const ScriptAtom made = callHandler(textFieldNativeHandler, clipValue(root()), kCreateField, args);
        coreplayer::SObject* node = child(root(), "made");
        ASSERT_NE(node, nullptr) << version;
        ASSERT_NE(node->richEdit(), nullptr);
        // Script depths are stored shifted by kScriptDepthOffset. Positions and sizes are stored
        // in twips, so x = 10 becomes 200 and a width of 100 becomes 2000.
        EXPECT_EQ(node->depth, 3 + kScriptDepthOffset);
        EXPECT_EQ(node->matrix.tx, 200);
        EXPECT_EQ(node->richEdit()->bounds.xmax, 2000);
        // SWF 7 makes the field just the same but returns nothing, so the checks that need the
        // returned value stop here.
        if (version < 8) {
            EXPECT_TRUE(made.isUndefined());
            continue;
        }
        ASSERT_EQ(made.getSObject(*player), node->timeline);
        // The getter takes the offset off again, giving the depth the script passed in.
        EXPECT_EQ(shown(fieldCall(made, 106)), "3") << "depth";
        // Removes the field, so `node` must not be used after this call.
        fieldCall(made, 103);
        EXPECT_EQ(child(root(), "made"), nullptr) << "removed";
    }
    // A field placed by the timeline is not removed.
    const ScriptAtom placed = face();
    fieldCall(placed, 103);
    EXPECT_NE(fieldNode(), nullptr);
}

// ----- bound variables

TEST_F(LegacyTextNativesTest, ABoundFieldShowsTheVariableAndWritesItBack) {
    loadWithField(8, "score", "0");
    // The variable had no value: it takes the initial text.
    EXPECT_EQ(field()->boundVariable, "_level0:score");
    // The text comes back as an allocation the caller frees with systemFree, or null when there is
    // no such variable, hence the check before it is compared.
    char* score = player->getVariableText(movie, "score");
    ASSERT_NE(score, nullptr);
    EXPECT_STREQ(score, "0");
    Zunder::systemFree(score);
    EXPECT_EQ(field()->text(), u"0");

    // The field's text set by script goes to the variable.
    const ScriptAtom self = face();
    // This direction is immediate: the variable holds the new text as soon as the setter returns,
    // with no render in between.
    fieldCall(self, 16, values({"'42"}));
    score = player->getVariableText(movie, "score");
    EXPECT_STREQ(score, "42");
    Zunder::systemFree(score);
    // The getter gives the name as it was written, while boundVariable holds the full path.
    EXPECT_EQ(shown(fieldCall(self, 21)), "score");

    // Binding again to a variable that has a value shows that value.
    player->setVariableText(movie, "lives", "3");
    // The variable wins when it already has a value: the field drops its "42" for "3". In the
    // first part of the test the variable had none and took the field's text.
    fieldCall(self, 22, values({"'lives"}));
    EXPECT_EQ(field()->boundVariable, "_level0:lives");
    EXPECT_EQ(field()->text(), u"3");
}

// A script's later write to the variable reaches the field when it is brought up to
// date: before a render, or before a TextField native works on it.
TEST_F(LegacyTextNativesTest, AVariableWrittenLaterReachesItsBoundField) {
    loadWithField(8, "score", "0");
    // Passing true makes the clip's script object if there is none yet, so that the variable can
    // be written as a plain member.
    ScriptObject* clip = player->scriptObjectOf(root(), true);
    ASSERT_NE(clip, nullptr);
    // This direction is deferred: the write only records the variable's full path in
    // pendingBoundVariables and the field keeps its old text until it is brought up to date.
    clip->setMember(name("score"), value("'7"), 0);
    EXPECT_EQ(field()->text(), u"0") << "not before it is brought up to date";
    EXPECT_EQ(player->pendingBoundVariables.count("_level0:score"), 1u);
    // Rendering updates the field and empties the pending set.
    player->renderFrame();
    EXPECT_EQ(field()->text(), u"7") << "a render brings it up to date";
    EXPECT_TRUE(player->pendingBoundVariables.empty());

    clip->setMember(name("score"), value("12"), 0);
    EXPECT_EQ(shown(fieldCall(face(), 15)), "12") << "a native call on the field brings it up to date first";

    // Only a variable that some field is bound to is recorded, so unrelated writes do not fill the
    // set.
    clip->setMember(name("lives"), value("3"), 0);
    EXPECT_TRUE(player->pendingBoundVariables.empty()) << "no field is bound to lives";
}

TEST_F(LegacyTextNativesTest, ANullVariableUnbindsTheField) {
    loadWithField(8, "greeting", "initial");
    EXPECT_EQ(field()->text(), u"initial");
    // Null clears the stored path, and the getter then answers null, not an empty string.
    fieldCall(face(), 22, values({"null"}));
    EXPECT_EQ(field()->boundVariable, "");
    EXPECT_EQ(shown(fieldCall(face(), 21)), "null");
}

// ----- style sheets

TEST_F(LegacyTextNativesTest, StyleSheetTextParsesIntoStyleObjects) {
    const ScriptAtom sheet = construct("StyleSheet", styleSheetNativeHandler);
    ASSERT_EQ(objectOf(sheet)->kind, kStyleSheetObjectKind);
    // Index 101 parses the text and returns an object with one member per selector.
    const ScriptAtom parsed = callHandler(styleSheetNativeHandler, sheet, 101,
                                          values({"'h1, h2 { font-size: 12; color: #FF0000; }"}));
    ASSERT_NE(objectOf(parsed), nullptr);
    ScriptAtom h1 = ScriptAtom::undefined(), h2 = ScriptAtom::undefined(), size = ScriptAtom::undefined();
    ASSERT_TRUE(player->getMemberByName(objectOf(parsed), "h1", h1, 0));
    ASSERT_TRUE(player->getMemberByName(objectOf(parsed), "h2", h2, 0));
    // Selectors that share a rule each get a style object of their own, so changing the style of
    // h1 leaves h2 alone.
    EXPECT_NE(objectOf(h1), objectOf(h2));
    // Hyphenated property names turn into camel case, so font-size is found as fontSize.
    ASSERT_TRUE(player->getMemberByName(objectOf(h2), "fontSize", size, 0));
    EXPECT_EQ(textOf(size), "12");
    // A rule without its closing brace fails the whole parse with null, the same result as a call
    // with no text.
    EXPECT_TRUE(callHandler(styleSheetNativeHandler, sheet, 101, values({"'p { color: red"})).isNull());
    EXPECT_TRUE(callHandler(styleSheetNativeHandler, sheet, 101, {}).isNull());
}

TEST_F(LegacyTextNativesTest, FontFamiliesAndColours) {
    const ScriptAtom sheet = construct("StyleSheet", styleSheetNativeHandler);
    const struct {
        uint64_t index;
        const char* given;
        const char* reads;
    } rows[] = {
        {102, "'Arial, sans-serif", "Arial,_sans"},
        {102, "'MONO", "_typewriter"},
        {103, "'#00ff00", "65280"},
        {103, "'#0f0", "null"},
        {103, "'00ff00", "null"},
        {103, "'#00ff00 ", "null"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(shown(callHandler(styleSheetNativeHandler, sheet, row.index, values({row.given}))),
                  row.reads)
            << row.given;
}

// A sheet whose "_styles" holds TextFormat objects styles an HTML field by its tags, and
// the field reads the sheet back.
TEST_F(LegacyTextNativesTest, AStyleSheetFormatsAnHtmlField) {
    const ScriptAtom sheet = construct("StyleSheet", styleSheetNativeHandler);
    ScriptObject* styles = player->createObject(0);
    objectOf(sheet)->setMember(name("_styles"), object(styles), 0);
    const ScriptAtom big = format(values({"undefined", "40"}));
    // The member name is the tag the style applies to, here <p>.
    styles->setMember(name("p"), big, 0);

    const ScriptAtom self = face();
    // HTML is switched on and the sheet attached before the text is set, so the tags are parsed
    // with the sheet already in place.
    fieldCall(self, 32, values({"1"}));
    ValueList args;
    args.items[args.count++] = sheet;
    fieldCall(self, 60, args);
    // The field gives back the very sheet object it was given, not a copy.
    EXPECT_EQ(objectOf(fieldCall(self, 59)), objectOf(sheet));
    fieldCall(self, 20, values({"'<p>big</p>"}));
    const ScriptAtom read = fieldCall(self, kGetTextFormat, values({"0"}));
    EXPECT_EQ(shown(formatCall(read, 3)), "40");

    // Text changes are refused while the sheet is attached; a refresh keeps the style.
    fieldCall(self, 107, values({"0", "1", "'x"}));
    // Had the replacement been let through, the text would now begin with "xig".
    EXPECT_EQ(field()->text().substr(0, 3), u"big");
    // Index 100 of the sheet is the refresh; the 40 of <p> must survive it.
    callHandler(styleSheetNativeHandler, sheet, 100, {});
    EXPECT_EQ(shown(formatCall(fieldCall(self, kGetTextFormat, values({"0"})), 3)), "40");
}

}  // namespace

}  // namespace avm1
