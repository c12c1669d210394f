// Selection's focus and selection natives over a movie with text fields, the legacy
// focus handlers and the Selection's listeners they call, the cursor natives and the
// URL check's answer through broadcastMessage.
//
//   the standard clip tree (ClipTreeFixture.h), and
//     depth 5  "holder" sprite 6 -> depth 1 "entry", a text field bound to variable "v"
//     depth 6  "field"  text field 7, "hello world", bound to variable "w"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "net/security/SecurityContextTable.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/avm1/MovieClipNativesFixture.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/RichEdit.h"

namespace avm1 {

namespace {

using coreplayer::SObject;

namespace Selection {
// One handler serves all of these functions and tells them apart by this index, so the values have
// to agree with its numbering.
constexpr uint64_t kGetBeginIndex = 0, kGetEndIndex = 1, kGetCaretIndex = 2, kGetFocus = 3, kSetFocus = 4,
                   kSetSelection = 5;
}  // namespace Selection

// What the recording natives saw, as "name(arguments)" lines.
std::vector<std::string> heard;
// The recording handlers are free functions that cannot reach the fixture, so the player is kept
// here. It has to be stored again whenever the fixture's player is replaced, as loadFields does
// after restart().
coreplayer::CorePlayer* recordingPlayer = nullptr;

// Clips are recognised before the conversion to text, so a log line holds the bare instance name,
// "outer", whatever text the clip itself would convert to. Null and undefined are told apart
// first.
std::string describe(ScriptAtom value) {
    if (value.isNull()) return "null";
    if (value.isUndefined()) return "undefined";
    coreplayer::ScriptThread* timeline = value.getSObject(*recordingPlayer);
    if (timeline && timeline->rootObject) return timeline->rootObject->name;
    char* text = recordingPlayer->atomToCString(value);
    std::string out = text ? text : "";
    Zunder::systemFree(text);
    return out;
}

// A handler receives nothing but the call, so the label it writes is chosen at compile time:
// record<1> called with the clip "outer" adds "onSetFocus(outer)". The array below is indexed by
// that argument, so its order has to match the uses of record<0> to record<3>.
template <int Which>
void record(NativeCallInfo& call) {
    static const char* const kNames[] = {"onKillFocus", "onSetFocus", "listener.onSetFocus",
                                         "broadcastMessage"};
    std::string line = std::string(kNames[Which]) + "(";
    for (uint32_t i = 0; i < call.argc; ++i) line += (i ? "," : "") + describe(call.args[i]);
    heard.push_back(line + ")");
}

// Drives the natives by calling their handlers directly with an index and arguments, without
// running any bytecode. Tests that need the text fields call loadFields first and fetch their
// clips and script objects after it, because it starts over with a newly loaded movie.
class SelectionNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        heard.clear();
        recordingPlayer = player.get();
    }
    // Restarts before loading, so a loop can call it once per row without carrying a focus or a
    // member over from the row before. The version goes both to the running code and to the movie
    // description.
    void loadFields(int version) {
        restart();
        recordingPlayer = player.get();
        runCode(version);
        sw::MovieDescription description = nestedClips(version);
        sw::EditText entry;
        entry.id = 5;
        entry.bounds = {0, 2000, 0, 400};
        entry.variableName = "v";
        sw::Sprite holder;
        holder.id = 6;
        holder.frames.push_back(sw::Frame{std::nullopt, {placement(5, 1, "entry")}});
        sw::EditText field;
        field.id = 7;
        field.bounds = {0, 4000, 0, 400};
        // Eleven characters, so the indexes the selection test sets, 5 at most, all lie inside the
        // text.
        field.initialText = "hello world";
        field.variableName = "w";
        std::vector<sw::Tag>& tags = description.frames[0].tags;
        // The entry's definition goes in front and the others are appended, each definition ahead
        // of its placement. The holder's frame places character 5, so that character has to be
        // known before the holder.
        tags.insert(tags.begin(), sw::Tag{entry});
        tags.push_back(sw::Tag{holder});
        tags.push_back(sw::Tag{field});
        tags.push_back(sw::Tag{placement(6, 5, "holder")});
        tags.push_back(sw::Tag{placement(7, 6, "field")});
        load(description);
    }
    coreplayer::DisplayList& list() { return player->displayList; }
    SObject* holder() { return child(root(), "holder"); }
    SObject* field() { return child(root(), "field"); }
    ScriptAtom selection(uint64_t index, ValueList args = {}) {
        return callHandler(selectionNativeHandler, ScriptAtom::undefined(), index, args);
    }
    // Takes a ready value instead of a text to parse, so that null and undefined can be passed as
    // well as paths. The list always holds exactly one argument, the count the native accepts.
    ScriptAtom setFocus(ScriptAtom target) {
        ValueList args;
        args.items[args.count++] = target;
        return selection(Selection::kSetFocus, args);
    }
    double number(uint64_t index) { return player->atomToNumber(selection(index), 0); }
    std::string focusPath() {
        ScriptAtom path = selection(Selection::kGetFocus);
        return path.isNull() ? "null" : textOf(path);
    }
    void setMethod(SObject* clip, const char* method, NativeHandler handler) {
        scriptOf(clip)->setMember(name(method), object(nativeFunction(handler)), 0);
    }
    // `_global.Selection` with one listener whose onSetFocus records.
    void installSelectionListener() {
        ScriptObject* broadcaster = player->createObject(0);
        player->getGlobalObject()->setMember(name("Selection"), object(broadcaster), 0);
        // A listener is reached by name at every step: the global Selection, its _listeners array,
        // element "0", then onSetFocus. If one of these is absent, the record for the listener
        // does not appear.
        ScriptObject* listeners = player->createArray(1);
        broadcaster->setMember(name("_listeners"), object(listeners), 0);
        ScriptObject* listener = player->createObject(0);
        listeners->setMember(name("0"), object(listener), 0);
        listener->setMember(name("onSetFocus"), object(nativeFunction(record<2>)), 0);
    }
};

TEST_F(SelectionNativesTest, WithoutAFocusedFieldTheIndexesAreMinusOne) {
    loadFields(7);
    for (uint64_t index : {Selection::kGetBeginIndex, Selection::kGetEndIndex, Selection::kGetCaretIndex})
        EXPECT_EQ(number(index), -1) << index;
    EXPECT_EQ(focusPath(), "null");
    selection(Selection::kSetSelection, values({"1", "2"}));  // no field: nothing
}

TEST_F(SelectionNativesTest, TheSelectionOfTheFocusedFieldIsSetAndReadInOrder) {
    loadFields(7);
    // Gives the focus through the display list, so this test does not depend on the setFocus
    // native.
    list().setScriptFocus(field());
    struct Case {
        const char* begin;
        const char* end;
        double low, high, caret;
    } cases[] = {
        {"2", "5", 2, 5, 5},
        {"5", "2", 2, 5, 2},
        {"0", "0", 0, 0, 0},
        {"'3", "'4", 3, 4, 4},  // texts convert as numbers
    };
    // Begin and end come back sorted, but the caret stays where the second argument put it. For
    // "5", "2" the begin is 2, the end 5 and the caret 2; for "2", "5" the caret is 5.
    for (const Case& c : cases) {
        selection(Selection::kSetSelection, values({c.begin, c.end}));
        EXPECT_EQ(number(Selection::kGetBeginIndex), c.low) << c.begin << " " << c.end;
        EXPECT_EQ(number(Selection::kGetEndIndex), c.high) << c.begin << " " << c.end;
        EXPECT_EQ(number(Selection::kGetCaretIndex), c.caret) << c.begin << " " << c.end;
    }
    // Another argument count does nothing.
    selection(Selection::kSetSelection, values({"1"}));
    selection(Selection::kSetSelection, values({"1", "2", "3"}));
    // The last row left the selection at 3 to 4. Had either call been accepted, the begin would
    // now be 1.
    EXPECT_EQ(number(Selection::kGetBeginIndex), 3);
}

TEST_F(SelectionNativesTest, FocusingAClipDependsOnTheMoviesVersion) {
    struct Case {
        int version;
        const char* path;
        bool focusEnabled;
        bool result;
        std::string focus;  // getFocus afterwards
    } cases[] = {
        {7, "outer", false, false, "null"},  // a plain sprite is refused
        {7, "outer", true, true, "_level0.outer"},
        {5, "holder", false, true, "_level0.holder.v"},  // the first text field inside stands for it
        {5, "outer", false, false, "null"},              // no text field inside
        {7, "nothing", false, false, "null"},
    };
    for (const Case& c : cases) {
        loadFields(c.version);
        // Set after loadFields, since the flag belongs to a clip of the movie just loaded.
        if (c.focusEnabled) {
            ScriptAtom yes;
            yes.setBoolean(1);
            scriptOf(outer())->setMember(name("focusEnabled"), yes, 0);
        }
        const std::string label = std::to_string(c.version) + " " + c.path;
        EXPECT_EQ(setFocus(text(c.path)).booleanValue(), c.result) << label;
        // In version 5 the path ends in the variable bound to the field, "v", although its
        // instance name is "entry". Version 7 reports a field by its instance name, as the tests
        // below show.
        EXPECT_EQ(focusPath(), c.focus) << label;
    }
}

TEST_F(SelectionNativesTest, ATextFieldTakesTheFocusByItsInstanceName) {
    struct Case {
        int version;
        const char* path;
        bool result;
    } cases[] = {
        {7, "field", true}, {7, "_root.field", true},  {7, "_level0/field", true}, {7, "FIELD", false},
        {6, "FIELD", true}, {7, "outer.field", false}, {7, "holder.entry", true},
    };
    // Upper and lower case matter from version 7 on, so "FIELD" is refused there and accepted in
    // 6. "outer.field" fails because the field lies on the root, not inside outer, while
    // "holder.entry" names a field within its sprite.
    for (const Case& c : cases) {
        loadFields(c.version);
        const std::string label = std::to_string(c.version) + " " + c.path;
        EXPECT_EQ(setFocus(text(c.path)).booleanValue(), c.result) << label;
        // Checks the display list too, so that a true answer without an actual focus, or a focus
        // after a false one, would be noticed.
        EXPECT_EQ(list().liveFocusedTextField() != nullptr, c.result) << label;
    }
    loadFields(7);
    setFocus(text("field"));
    EXPECT_EQ(focusPath(), "_level0.field");
}

TEST_F(SelectionNativesTest, AFieldBoundToAVariableTakesTheFocusByThatName) {
    loadFields(7);
    textclassic::RichEdit* edit = field()->ensureRichEdit();
    // Registers the field's editor under the full path of "w". No clip has that name, so the call
    // below can only find the field through its variable.
    player->editTextTable.add(player->canonicalVariablePath(movie, "w"), edit);
    EXPECT_TRUE(setFocus(text("w")).booleanValue());
    EXPECT_EQ(list().liveFocusedTextField(), field());
    EXPECT_EQ(focusPath(), "_level0.field");  // by its instance name
    // Takes out the entry added above, with the same key and editor, before the fixture is torn
    // down.
    player->editTextTable.remove(player->canonicalVariablePath(movie, "w"), edit);
}

TEST_F(SelectionNativesTest, NullClearsTheFocusAndOtherCountsAreRefused) {
    // Version 5 lets the sprite "holder" pass the focus to the text field inside it, which gives
    // the test a focused field to lose.
    loadFields(5);
    ASSERT_TRUE(setFocus(text("holder")).booleanValue());
    ASSERT_NE(list().liveFocusedTextField(), nullptr);
    EXPECT_FALSE(selection(Selection::kSetFocus).booleanValue());
    EXPECT_FALSE(selection(Selection::kSetFocus, values({"'holder", "'outer"})).booleanValue());
    // Calls with no argument or with two return false and leave the earlier focus in place; they
    // do not count as a request to clear it.
    EXPECT_NE(list().liveFocusedTextField(), nullptr);
    for (const char* clear : {"null", "undefined"}) {
        // Focuses again in each round, because the round before ended with no focus and would make
        // the checks below pass by themselves.
        setFocus(text("holder"));
        EXPECT_TRUE(setFocus(value(clear)).booleanValue()) << clear;
        EXPECT_EQ(list().liveFocusedTextField(), nullptr) << clear;
        EXPECT_EQ(list().focusedObject.get(), nullptr) << clear;
        EXPECT_EQ(number(Selection::kGetBeginIndex), -1) << clear;
    }
}

TEST_F(SelectionNativesTest, AFocusInsideAKeyEventMarksTheScriptsAssignment) {
    loadFields(5);
    // Sets the flag by hand in place of a real key event. The focus change then adds its own mark
    // and keeps the one already there.
    player->keyEventFlags = coreplayer::CorePlayer::kKeyDownDispatching;
    setFocus(text("holder"));
    EXPECT_EQ(player->keyEventFlags,
              coreplayer::CorePlayer::kKeyDownDispatching | coreplayer::CorePlayer::kFocusAssignedByScript);
    player->keyEventFlags = 0;
    // With no key event in progress, a call to setFocus leaves the flags at zero.
    setFocus(ScriptAtom::null());
    EXPECT_EQ(player->keyEventFlags, 0);
}

TEST_F(SelectionNativesTest, AFocusChangeCallsTheClipsHandlersAndTheListeners) {
    loadFields(7);
    installSelectionListener();
    setMethod(outer(), "onKillFocus", record<0>);
    setMethod(outer(), "onSetFocus", record<1>);
    // Other gets no onKillFocus, so when it loses the focus at the end only the listener adds a
    // line.
    setMethod(child(root(), "Other"), "onSetFocus", record<1>);
    list().setScriptFocus(outer());
    list().setScriptFocus(outer());  // the same clip: nothing
    list().setScriptFocus(child(root(), "Other"));
    list().setScriptFocus(nullptr);
    // The old clip hears first and is given the new one, then the new clip is given the old one,
    // and the listeners come last with both, old before new. The repeated focus on outer adds no
    // line.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "onSetFocus(null)",
                         "listener.onSetFocus(null,outer)",
                         "onKillFocus(Other)",
                         "onSetFocus(outer)",
                         "listener.onSetFocus(outer,Other)",
                         "listener.onSetFocus(Other,null)",
                     }));
}

// The clip to be focused goes while the old one hears onKillFocus: the focus ends
// empty, and the listeners hear null as the new focus.
SObject* doomed = nullptr;

TEST_F(SelectionNativesTest, AClipRemovedByOnKillFocusIsNotFocused) {
    loadFields(7);
    exportSprite();
    // Attached by script because removeMovieClip takes away clips made that way, not those placed
    // by the timeline.
    call(root(), MovieClipMethod::kAttachMovie, values({"'sym", "'made", "7"}));
    doomed = child(root(), "made");
    ASSERT_NE(doomed, nullptr);
    installSelectionListener();
    list().setScriptFocus(outer());
    // Focusing outer has already reached the listener, so its line is dropped before the change
    // under test.
    heard.clear();
    setMethod(outer(), "onKillFocus", [](NativeCallInfo& call) {
        // Records before removing, while the clip passed as the new focus still exists and can be
        // named "made".
        record<0>(call);
        NativeCallInfo remove{};
        remove.player = call.player;
        remove.movie = call.movie;
        // The call is built by hand with the doomed clip as its this value, so the removal happens
        // inside the handler, in the middle of the focus change.
        remove.thisValue = recordingPlayer->movieClipValueOf(doomed);
        remove.nativeData = MovieClipMethod::kRemoveMovieClip;
        movieClipNativeHandler(remove);
    });
    list().setScriptFocus(doomed);
    EXPECT_EQ(list().focusedObject.get(), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"onKillFocus(made)", "listener.onSetFocus(outer,null)"}));
}

TEST_F(SelectionNativesTest, TheCursorNativesAnswerTheVisibilityBefore) {
    auto cursor = [&](uint64_t index) {
        return player->atomToNumber(callHandler(mouseNativeHandler, ScriptAtom::undefined(), index, {}), 0);
    };
    constexpr uint64_t kShow = 0, kHide = 1;
    // The cursor starts visible. The first hide answers 1 and the second 0, since it was hidden by
    // then; the first show answers 0 for the same reason and the second 1.
    EXPECT_EQ(cursor(kHide), 1);
    EXPECT_EQ(cursor(kHide), 0);
    EXPECT_TRUE(player->mouseHidden);
    EXPECT_EQ(cursor(kShow), 0);
    EXPECT_EQ(cursor(kShow), 1);
    EXPECT_FALSE(player->mouseHidden);
    // Index 2 is neither show nor hide, and the answer is undefined instead of a number.
    EXPECT_TRUE(callHandler(mouseNativeHandler, ScriptAtom::undefined(), 2, {}).isUndefined());
}

TEST_F(SelectionNativesTest, AUrlCheckAnswersThroughBroadcastMessage) {
    loadFields(7);
    ScriptObject* checker = player->createObject(0);
    player->getGlobalObject()->setMember(name("checker"), object(checker), 0);
    // Puts a recording function where the answer is delivered, so the event name and the URL end
    // up in one line of the log.
    checker->setMember(name("broadcastMessage"), object(nativeFunction(record<3>)), 0);
    // No policy file can load in this player: a check beyond the content's own origin is
    // refused.
    callHandler(urlCheckNativeHandler, object(checker), 0, values({"'http://elsewhere.example/data.txt"}));
    // The refusal is already in the log when the handler returns; nothing has to be run in
    // between.
    EXPECT_EQ(
        heard,
        (std::vector<std::string>{"broadcastMessage(onResolveFailure,http://elsewhere.example/data.txt)"}));

    // No string argument, another index, or no object: nothing.
    heard.clear();
    // Without the leading quote "5" becomes a number, so there is no string to check. The calls
    // after it vary one thing each: no argument, index 1, and a plain text as the this value.
    callHandler(urlCheckNativeHandler, object(checker), 0, values({"5"}));
    callHandler(urlCheckNativeHandler, object(checker), 0, {});
    callHandler(urlCheckNativeHandler, object(checker), 1, values({"'http://a.example/"}));
    callHandler(urlCheckNativeHandler, text("x"), 0, values({"'http://a.example/"}));
    EXPECT_TRUE(heard.empty());

    // An object without the method hears nothing and nothing fails.
    ScriptObject* silent = player->createObject(0);
    player->getGlobalObject()->setMember(name("silent"), object(silent), 0);
    callHandler(urlCheckNativeHandler, object(silent), 0, values({"'http://a.example/"}));
    EXPECT_TRUE(heard.empty());
}

}  // namespace

}  // namespace avm1
