// The legacy TextSnapshot natives over a clip holding the static texts "ab" and, below
// it, "Bc" over a second line "H": construction, counts, text, finds and the selection,
// with script ranges ending before their second index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avm1/MovieClipNativesFixture.h"
#include "tools/swf/FreeTypeFont.h"

namespace avm1 {

namespace {

namespace Snapshot {
// Loads a movie whose clip carries two static texts, constructs one snapshot object over that
// clip, and drives the natives by method index. The fixture's setup does the loading and
// constructing, so each test starts from a fresh snapshot of the same five characters. Calls go
// through one helper that always passes that object as `this`. Character positions run across both
// texts as one sequence, a=0, b=1, B=2, c=3, H=4, and the expected numbers in the tests rest on
// this order.
constexpr uint64_t kConstruct = 0, kCharCount = 1, kSetSelected = 2, kGetSelected = 3, kGetText = 4,
                   kGetSelectedText = 5, kHitTestTextNearPos = 6, kFindText = 7, kSetSelectColor = 8,
                   kGetTextRunInfo = 9;
}

class TextSnapshotNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        // The character list covers the letters laid out below; a text that gains a new letter
        // needs it here too.
        const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, 3, u"abBcH");
        // Size 400 is given both to the record and to the run layout, so the two must change
        // together. `y` moves a line down inside its text.
        auto line = [&](const std::u16string& content, int16_t y) {
            return sw::TextRecord{font.id, 400, sw::Rgba{0, 0, 0, 255},
                                  0,       y,   sw::layOutRun(font, content, 400)};
        };
        auto staticText = [&](uint16_t id, std::vector<sw::TextRecord> records) {
            sw::Text made;
            made.id = id;
            made.bounds = {-100, 3000, -600, 1200};
            made.records = std::move(records);
            return made;
        };
        // "ab" is placed before "Bc"/"H", which is what gives "ab" the positions 0 and 1.
        sw::Sprite clip{10, {sw::Frame{std::nullopt, {placement(2, 1, "first"), placement(3, 2, "second")}}}};
        sw::MovieDescription description;
        description.version = 8;
        description.frameSize = sw::Rect{0, 4000, 0, 3000};
        // Definitions precede their users: the font before the texts, the texts before the clip,
        // and the clip before its placement on the root.
        description.frames.push_back(
            sw::Frame{std::nullopt,
                      {font, staticText(2, {line(u"ab", 0)}),
                       staticText(3, {line(u"Bc", 0), line(u"H", 600)}), clip, placement(10, 1, "clip")}});
        runCode(8);
        load(description);
        // Kept on the stack until the global object holds it.
        ScriptObject* made = player->createObject(0);
        // The global member also keeps the object reachable later, when a test forces a
        // collection; the fixture's own field is a plain pointer.
        player->getGlobalObject()->setMember(name("snapshot"), object(made), 0);
        snapshot = made;
        ValueList args;
        args.items[args.count++] = clipValue(child(root(), "clip"));
        callHandler(textSnapshotNativeHandler, object(snapshot), Snapshot::kConstruct, args, true);
    }
    // Leaves the constructing flag at its default, unlike the construct call in the setup.
    ScriptAtom method(uint64_t index, ValueList args = {}) {
        return callHandler(textSnapshotNativeHandler, object(snapshot), index, args);
    }
    double numberOf(ScriptAtom value) { return player->atomToNumber(value, 0); }
    std::string selectedText() { return textOf(method(Snapshot::kGetSelectedText)); }

    // Null until the setup has run; the global member "snapshot" holds the same object.
    ScriptObject* snapshot = nullptr;
};

TEST_F(TextSnapshotNativesTest, CountsReadsAndFindsTheStaticText) {
    ASSERT_EQ(snapshot->kind, kTextSnapshotObjectKind);
    // Line and text boundaries do not count as characters: 2 + 2 + 1.
    EXPECT_EQ(numberOf(method(Snapshot::kCharCount)), 5);
    EXPECT_EQ(textOf(method(Snapshot::kGetText, values({"0", "5"}))), "abBcH");
    // Positions 1 and 2, so the range crosses from the first text into the second.
    EXPECT_EQ(textOf(method(Snapshot::kGetText, values({"1", "3"}))), "bB");
    // The third argument adds a newline between texts and between lines of one text, while the
    // range is still counted without them.
    EXPECT_EQ(textOf(method(Snapshot::kGetText, values({"0", "5", "1"}))), "ab\nBc\nH");
    struct Find {
        const char* start;
        const char* text;
        const char* caseSensitive;
        double found;
    } finds[] = {
        {"0", "'B", "1", 2},
        {"0", "'B", "0", 1},
        {"3", "'b", "0", -1},
        {"0", "'cH", "1", 3},
    };
    // From 0, "B" is found at 2 with case and at 1 without, where it matches "b". From 3 only "cH"
    // remains, so "b" gives -1. "cH" is found at 3 although a line break lies between its letters.
    for (const Find& f : finds)
        EXPECT_EQ(numberOf(method(Snapshot::kFindText, values({f.start, f.text, f.caseSensitive}))), f.found)
            << f.text << " " << f.caseSensitive;
    // Only the type is pinned here: a point far from the text still gives some value other than
    // undefined.
    EXPECT_EQ(method(Snapshot::kHitTestTextNearPos, values({"-1000", "-1000"})).kind() == kUndefinedKind,
              false);
    ScriptAtom runs = method(Snapshot::kGetTextRunInfo, values({"0", "1"}));
    ASSERT_NE(objectOf(runs), nullptr);
    EXPECT_EQ(objectOf(runs)->kind, kArrayObjectKind);
}

TEST_F(TextSnapshotNativesTest, SetSelectedTakesTheRangeBeforeItsEnd) {
    struct Case {
        const char* from;
        const char* to;
        std::string selected;
    } cases[] = {
        {"3", "4", "c"},     {"3", "3", "c"},  // an end at the start still selects the start
        {"3", "1", "c"},                       // an end before the start likewise
        {"-4", "2", "ab"},                     // the start clipped to 0
        {"1", "99", "bBcH"},
    };
    for (const Case& c : cases) {
        // Deselects everything first, so a row cannot inherit characters selected by the row
        // before it.
        method(Snapshot::kSetSelected, values({"0", "5", "0"}));
        method(Snapshot::kSetSelected, values({c.from, c.to, "1"}));
        // For -4..2 the start becomes 0 and positions 0 and 1 give "ab"; for 1..99 the selection
        // stops at the last character.
        EXPECT_EQ(selectedText(), c.selected) << c.from << ".." << c.to;
    }
    method(Snapshot::kSetSelected, values({"0", "5", "0"}));
    method(Snapshot::kSetSelected, values({"3", "4", "1"}));
    EXPECT_TRUE(method(Snapshot::kGetSelected, values({"3", "4"})).booleanValue());
    EXPECT_FALSE(method(Snapshot::kGetSelected, values({"0", "3"})).booleanValue());
    // One selected character within the range is enough: only position 3 is selected, yet 0..5
    // answers true.
    EXPECT_TRUE(method(Snapshot::kGetSelected, values({"0", "5"})).booleanValue());
    method(Snapshot::kSetSelectColor, values({"255"}));
}

TEST_F(TextSnapshotNativesTest, OtherArgumentCountsAndOtherObjectsLeaveTheResultUndefined) {
    EXPECT_TRUE(method(Snapshot::kGetSelected, values({"3"})).isUndefined());
    EXPECT_TRUE(method(Snapshot::kCharCount, values({"1"})).isUndefined());
    EXPECT_TRUE(method(Snapshot::kGetText, values({"1"})).isUndefined());
    EXPECT_TRUE(method(Snapshot::kFindText, values({"0", "'a"})).isUndefined());
    EXPECT_TRUE(method(Snapshot::kGetTextRunInfo, values({"0"})).isUndefined());
    // Two arguments where the selecting calls above pass three: nothing gets selected.
    method(Snapshot::kSetSelected, values({"0", "5"}));
    EXPECT_EQ(selectedText(), "");

    // Not constructing, or no clip: a plain object stays plain and answers nothing.
    ScriptObject* plain = player->createObject(0);
    player->getGlobalObject()->setMember(name("plain"), object(plain), 0);
    ValueList clip;
    clip.items[clip.count++] = clipValue(child(root(), "clip"));
    // The clip is valid here and only the constructing flag is missing; the next call has the flag
    // but passes text in place of a clip.
    callHandler(textSnapshotNativeHandler, object(plain), Snapshot::kConstruct, clip, false);
    callHandler(textSnapshotNativeHandler, object(plain), Snapshot::kConstruct, values({"'clip"}), true);
    EXPECT_EQ(plain->kind, kPlainObjectKind);
    EXPECT_TRUE(
        callHandler(textSnapshotNativeHandler, object(plain), Snapshot::kCharCount, {}).isUndefined());
    // A constructed snapshot is not made again.
    callHandler(textSnapshotNativeHandler, object(snapshot), Snapshot::kConstruct, clip, true);
    EXPECT_EQ(numberOf(method(Snapshot::kCharCount)), 5);
}

TEST_F(TextSnapshotNativesTest, TheRecordLivesAsLongAsItsObject) {
    // The snapshot object stays reachable through the global member, so the text data behind it
    // has to survive the collection as well.
    gc->collect(false, true);
    EXPECT_EQ(numberOf(method(Snapshot::kCharCount)), 5);
    EXPECT_EQ(textOf(method(Snapshot::kGetText, values({"0", "5"}))), "abBcH");
}

}  // namespace

}  // namespace avm1
