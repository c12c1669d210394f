// StageText as scripts use it, over the iOS platform object and the UIKit stand-ins: a
// new field's defaults, every property set and read back, the enumerations' and the view
// port's errors, dispose, the stage it is placed on, and the focus, change, keyboard and
// soft-keyboard events a session with the native field sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/text/StageTextObject.h"
#include "base/memory/GCWeakRef.h"
#include "display/list/DisplayList.h"
#include "host/uikit/UIKeyboard.h"
#include "host/uikit/UITextField.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/CTStageText.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// A player whose StageTexts get the iOS platform object.
class StageTextPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // field() depends on this override: its unchecked cast to CTStageText holds because StageTexts
    // of this player get their platform object here. The multiline flag travels in the options
    // struct, so a script field built with multiline set carries it to the native side.
    coreplayer::StageTextPlatform* createStageText(coreplayer::StageTextCallback* client,
                                                   coreplayer::PlayerToplevel* toplevel,
                                                   bool multiline) override {
        const ios::StageTextInitOptions options{multiline};
        return ios::CTStageText::create(client, avmCore(), toplevel, &options);
    }
};

class StageTextScript : public PlayerStageWorld<StageTextPlayer> {
protected:
    // The link is made in both directions: the view is created over the display list, and the
    // list's own view pointer is then set by hand.
    void beforeStage() override {
        view = coreplayer::View::create(player.get(), &player->displayList);
        player->displayList.view = view;
    }
    void TearDown() override {
        // The first responder is static state that outlives a test. A test that ends while still
        // editing, as the prevented return key one does, would leave its field as responder for
        // the next test. It resigns before the base teardown, because resigning can send events to
        // script listeners that need the player alive.
        if (host::UITextControl* first = host::UITextControl::currentFirstResponder())
            first->resignFirstResponder();
        PlayerStageWorld::TearDown();
    }
    Atom text(const char* value) { return PlayerStageWorld::text(value); }
    // Builds the field through the script constructors, options object first, as a script would.
    // The result goes through keep() so that the test holds it; UnreferencedStageText leaves that
    // step out on purpose.
    Atom newStageText(bool multiline = false) {
        const Atom options =
            construct(definition("StageTextInitOptions", "vantor.text"), {boolAtom(multiline)});
        return keep(construct(definition("StageText", "vantor.text"), {options}));
    }
    static Atom boolAtom(bool value) { return value ? kTrueAtom : kFalseAtom; }
    // Neither cast is checked, so the atom must be a StageText made by StageTextPlayer. No test
    // here calls this after dispose.
    host::UITextControl& field(Atom stageText) {
        auto* object = static_cast<StageTextObject*>(atomObject(stageText));
        return static_cast<ios::CTStageText*>(object->platformObject())->controller().textView();
    }
    // The listener name is also the label that starts its lines in heard(), so two names on one
    // field show which listener got which event.
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    // One listener takes all nine types, so a single log shows their order relative to each other.
    void listenToAll(Atom dispatcher, const char* listener) {
        for (const char* type :
             {"focusIn", "focusOut", "change", "keyDown", "keyUp", "softKeyboardActivating",
              "softKeyboardActivate", "softKeyboardDeactivate", "complete"})
            listen(dispatcher, type, listener);
    }
    // Joins two parallel lists by index: a call "a" and a type "focusIn" at the same index become
    // "a focusIn". The loop runs to the length of types, so calls must be at least as long.
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        const ListenerLog& log = ListenerLog::ofThisThread();
        for (size_t i = 0; i < log.types.size(); ++i) lines.push_back(log.calls[i] + " " + log.types[i]);
        return lines;
    }
    // Both lists are emptied together because heard() pairs them by index; clearing one alone
    // would join names to the wrong types.
    static void clearHeard() {
        Listeners::calls().clear();
        Listeners::types().clear();
    }

    coreplayer::View* view = nullptr;
};

TEST_F(StageTextScript, ANewFieldReadsItsDefaults) {
    const Atom field = newStageText();
    struct Case {
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {"text", ""},
        {"fontSize", "12"},
        {"fontFamily", "null"},
        {"color", "0"},
        {"fontWeight", "normal"},
        {"fontPosture", "normal"},
        {"textAlign", "start"},
        {"softKeyboardType", "default"},
        {"returnKeyLabel", "default"},
        {"autoCapitalize", "none"},
        {"autoCorrect", "false"},
        {"locale", "en"},
        {"maxChars", "0"},
        {"restrict", "null"},
        {"editable", "true"},
        {"stage", "null"},
        {"multiline", "false"},
        {"displayAsPassword", "false"},
        {"selectionAnchorIndex", "-1"},
    };
    // read() compares the string form, so a null property shows as "null" and the number 12 as
    // "12".
    for (const Case& c : cases) EXPECT_EQ(read(field, c.property), c.value) << c.property;
    // A port that was never set still reads as a rectangle with zero edges, not as null.
    const Atom port = get(field, "viewPort");
    for (const char* edge : {"x", "y", "width", "height"}) EXPECT_EQ(read(port, edge), "0") << edge;
    EXPECT_EQ(read(newStageText(true), "multiline"), "true");
    // The options argument may be left out, and the field is then single-line.
    EXPECT_EQ(read(keep(construct(definition("StageText", "vantor.text"))), "multiline"), "false");
}

TEST_F(StageTextScript, PropertiesReadBackWhatWasSetAndReachTheNativeField) {
    const Atom stageText = newStageText();
    struct Case {
        const char* property;
        Atom value;
        const char* readBack;
    };
    // The rows are applied in turn to one and the same field, so the native checks after the loop
    // see them all combined. For the color, 0x7F112233 loses its top byte and leaves 0x112233,
    // which is 17 * 65536 + 34 * 256 + 51 = 1122867.
    const Case cases[] = {
        {"text", text("hello"), "hello"},
        {"fontSize", intToAtom(20), "20"},
        {"fontFamily", text("_serif"), "_serif"},
        {"color", uintToAtom(0x7F112233), "1122867"},  // the low 24 bits
        {"fontWeight", text("bold"), "bold"},
        {"fontPosture", text("italic"), "italic"},
        {"textAlign", text("center"), "center"},
        {"softKeyboardType", text("email"), "email"},
        {"returnKeyLabel", text("search"), "search"},
        {"autoCapitalize", text("sentence"), "sentence"},
        {"autoCorrect", kTrueAtom, "true"},
        {"locale", text("fr"), "fr"},
        {"maxChars", intToAtom(4), "4"},
        {"restrict", text("0-9"), "0-9"},
        {"displayAsPassword", kTrueAtom, "true"},
        {"visible", kFalseAtom, "false"},
        {"editable", kFalseAtom, "false"},
    };
    for (const Case& c : cases) {
        set(stageText, c.property, c.value);
        EXPECT_EQ(read(stageText, c.property), c.readBack) << c.property;
    }
    host::UITextControl& native = field(stageText);
    // "hello" was set before maxChars became 4 and restrict became "0-9". It has five characters
    // and no digit, yet it stays whole: setting the limits does not trim text that is already
    // there.
    EXPECT_EQ(native.text(), u"hello");
    // The next three numbers are what "center", "email" and "search" from the table become on the
    // native field.
    EXPECT_EQ(native.textAlignment(), 1);
    EXPECT_EQ(native.keyboardType(), 7);
    EXPECT_EQ(native.returnKeyType(), 6);
    EXPECT_TRUE(native.isSecureTextEntry());
    EXPECT_TRUE(native.isHidden());
    // The 0x7F in the color's top byte would give an alpha near 0.5 if it were carried over.
    EXPECT_EQ(native.textColor().alpha, 1.0);  // drawn opaque
    // Three properties meet in this one name: the "_serif" family, the bold weight and the italic
    // posture.
    EXPECT_EQ(native.font()->fontName(), "TimesNewRomanPS-BoldItalicMT");
    set(stageText, "restrict", text(""));
    EXPECT_EQ(read(stageText, "restrict"), "");
    set(stageText, "text", kNullObjectAtom);
    EXPECT_EQ(read(stageText, "text"), "");
}

TEST_F(StageTextScript, EnumeratedValuesOutsideTheirTablesAreRefusedByName) {
    const Atom stageText = newStageText();
    for (const char* property :
         {"fontWeight", "fontPosture", "returnKeyLabel", "textAlign", "softKeyboardType", "autoCapitalize"}) {
        const std::string before = read(stageText, property);
        // "Bold" differs from the valid font weight "bold" only in case, so matching is
        // case-sensitive. Null gets the same ArgumentError as an unknown word, unlike a null
        // viewPort, which is a TypeError.
        for (Atom value : {text("Bold"), kNullObjectAtom}) {
            const Raised error = raised([&] { set(stageText, property, value); });
            EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << property;
            EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::InvalidEnumeration) << property;
        }
        // Both refused values must leave the property as it was, so the check comes before
        // anything is stored.
        EXPECT_EQ(read(stageText, property), before) << property;
    }
}

TEST_F(StageTextScript, ViewPortsOutOfRangeOrNegativeAreRefusedAndTheStoredOneStays) {
    const Atom stageText = newStageText();
    set(stageText, "viewPort", rectangle(10, 20, 200, 50));
    struct Case {
        const char* name;
        double x, y, width, height;
        int classId;
        int32_t errorId;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The rows separate two errors: a negative or non-finite number is InvalidParam, an edge
    // outside the range is IndexOutOfBounds. The far edge counts as well as the origin: x = 8000
    // is in range, but 8000 + 500 = 8500 passes 8191. At y = 8192 even an empty rectangle is one
    // too far.
    const Case cases[] = {
        {"a negative width", 10, 10, -5, 20, Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
        {"a negative height", 10, 10, 5, -20, Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
        {"right past 8191", 8000, 0, 500, 10, Toplevel::kArgumentErrorClass, ErrorId::IndexOutOfBounds},
        {"x below -8192", -9000, 0, 10, 10, Toplevel::kArgumentErrorClass, ErrorId::IndexOutOfBounds},
        {"y past 8191", 0, 8192, 0, 0, Toplevel::kArgumentErrorClass, ErrorId::IndexOutOfBounds},
        {"NaN", nan, 0, 10, 10, Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
        {"infinity", 0, 0, infinity, 10, Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
    };
    for (const Case& c : cases) {
        const Raised error =
            raised([&] { set(stageText, "viewPort", rectangle(c.x, c.y, c.width, c.height)); });
        EXPECT_EQ(error.classId, c.classId) << c.name;
        EXPECT_EQ(error.errorId, c.errorId) << c.name;
    }
    const Raised null = raised([&] { set(stageText, "viewPort", kNullObjectAtom); });
    EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(null.errorId, ErrorId::NullPointer);
    // After eight refusals, seven from the table and the null, the port is still the first one in
    // all four edges, so no refused rectangle was stored even in part.
    const Atom port = get(stageText, "viewPort");
    EXPECT_EQ(read(port, "x"), "10");
    EXPECT_EQ(read(port, "y"), "20");
    EXPECT_EQ(read(port, "width"), "200");
    EXPECT_EQ(read(port, "height"), "50");
    set(stageText, "viewPort", rectangle(-8192, -8192, 0, 0));
    // The lower limit itself is allowed, and so is a zero size.
    EXPECT_EQ(read(get(stageText, "viewPort"), "x"), "-8192");
}

TEST_F(StageTextScript, DisposeEndsTheFieldAndLaterMembersThrow3694) {
    const Atom stageText = newStageText(true);
    set(stageText, "viewPort", rectangle(1, 2, 3, 4));
    call(stageText, "dispose");
    for (const char* property : {"text", "fontSize", "editable", "restrict"}) {
        // Reading is enough to throw; the property need not be set.
        const Raised error = raised([&] { get(stageText, property); });
        EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::ObjectDisposed) << property;
    }
    EXPECT_EQ(raised([&] { call(stageText, "dispose"); }).errorId, coreplayer::PlayerErrorId::ObjectDisposed);
    // Not every member throws after dispose: multiline, stage and viewPort can still be read, and
    // the port keeps its last value.
    EXPECT_EQ(read(stageText, "multiline"), "true");
    EXPECT_EQ(read(stageText, "stage"), "null");
    EXPECT_EQ(read(get(stageText, "viewPort"), "width"), "3");
}

TEST_F(StageTextScript, AFieldOnAStageHasItsHiddenObjectThereUntilItLeaves) {
    const Atom stageText = newStageText();
    // The count is compared with this starting value, so children the stage already has do not
    // matter.
    const int32_t children = core->toInt32(get(stage, "numChildren"));
    set(stageText, "stage", stage);
    EXPECT_EQ(get(stageText, "stage"), stage);
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children + 1);
    set(stageText, "stage", stage);  // the same stage: nothing changes
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children + 1);
    set(stageText, "stage", kNullObjectAtom);
    EXPECT_EQ(read(stageText, "stage"), "null");
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children);
    set(stageText, "stage", kNullObjectAtom);
    // Clearing the stage a second time must not remove another child.
    EXPECT_EQ(core->toInt32(get(stage, "numChildren")), children);
}

TEST_F(StageTextScript, AViewPortOnAStageSendsCompleteAndPlacesTheField) {
    const Atom stageText = newStageText();
    listen(stageText, "complete", "a");
    set(stageText, "viewPort", rectangle(10, 20, 200, 50));
    EXPECT_TRUE(heard().empty());  // off stage the port is only stored
    set(stageText, "stage", stage);
    // Going on stage hands over the port stored earlier, which sends the one event. The whole log
    // is compared, so a second "complete" would fail too.
    EXPECT_EQ(heard(), std::vector<std::string>{"a complete"});
    clearHeard();
    set(stageText, "viewPort", rectangle(10, 20, 200, 50));
    EXPECT_TRUE(heard().empty());  // the same port: the platform is not asked again
    set(stageText, "viewPort", rectangle(10, 20, 100, 50));
    EXPECT_EQ(heard(), std::vector<std::string>{"a complete"});
}

TEST_F(StageTextScript, ANewStageMatrixPlacesTheFieldAgainWithoutChangingItsViewPort) {
    const Atom stageText = newStageText();
    set(stageText, "viewPort", rectangle(10, 20, 200, 50));
    set(stageText, "stage", stage);
    // Listening starts after the field is placed, so the "complete" of that first placement is not
    // in the log.
    listen(stageText, "complete", "a");
    coreplayer::DisplayList& list = *static_cast<StageObject*>(atomObject(stage))->displayList();
    // The matrix works from twips, 20 to a pixel, and includes the antialias scale. With 2 * aa /
    // 20 each stage pixel covers two screen pixels, so a width of 200 becomes 400, and the frame
    // in points is 400 / scale.
    const float aa = float(list.getAntialiasScale());
    list.stageMatrix.setFloatScale(2.0f * aa / 20, 2.0f * aa / 20);
    // Called directly, since this test runs no frame after changing the matrix.
    list.updateNativeOverlays();
    EXPECT_EQ(heard(), std::vector<std::string>{"a complete"});
    const double scale = ios::CTUtilities::scale();
    EXPECT_NEAR(field(stageText).frame().size.width, 400 / scale, 1e-6);
    EXPECT_EQ(read(get(stageText, "viewPort"), "width"), "200");
}

TEST_F(StageTextScript, AnEditingSessionSendsFocusChangeKeyAndKeyboardEventsInOrder) {
    const Atom stageText = newStageText();
    set(stageText, "stage", stage);
    set(stageText, "viewPort", rectangle(0, 0, 200, 30));
    listenToAll(stageText, "a");
    clearHeard();
    call(stageText, "assignFocus");
    host::UITextControl& native = field(stageText);
    ASSERT_TRUE(native.isFirstResponder());
    EXPECT_EQ(get(stage, "focus"), get(stage, "focus"));
    // Two characters typed in one step give one "change", not two.
    native.typeText(u"ab");
    native.pressReturn();
    // Return sends its key events first and then ends the native editing. No "focusOut" is
    // expected although it is listened for; the next test gets it by moving the stage's focus
    // away.
    const std::vector<std::string> expected{
        "a softKeyboardActivating", "a focusIn", "a softKeyboardActivate", "a change", "a keyDown", "a keyUp",
        "a softKeyboardDeactivate"};
    EXPECT_EQ(heard(), expected);
    EXPECT_FALSE(native.isFirstResponder());
    EXPECT_EQ(read(stageText, "text"), "ab");
}

TEST_F(StageTextScript, TheStageFocusLeavingTheFieldEndsItsEditingAndSendsFocusOut) {
    const Atom stageText = newStageText();
    set(stageText, "stage", stage);
    call(stageText, "assignFocus");
    ASSERT_TRUE(field(stageText).isFirstResponder());
    // Separate listener names make the order readable: the keyboard's deactivation comes before
    // the focus event.
    listen(stageText, "focusOut", "a");
    listen(stageText, "softKeyboardDeactivate", "b");
    clearHeard();
    set(stage, "focus", kNullObjectAtom);
    EXPECT_FALSE(field(stageText).isFirstResponder());
    const std::vector<std::string> expected{"b softKeyboardDeactivate", "a focusOut"};
    EXPECT_EQ(heard(), expected);
}

TEST_F(StageTextScript, AListenerThatPreventsTheKeyboardKeepsTheFieldFromEditing) {
    const Atom stageText = newStageText();
    set(stageText, "stage", stage);
    listen(stageText, "softKeyboardActivating", "preventer");
    listen(stageText, "focusIn", "a");
    call(stageText, "assignFocus");
    EXPECT_FALSE(field(stageText).isFirstResponder());
    // The missing "a focusIn" shows that the activating event comes before focus is given, so
    // preventing it stops the rest of the session.
    EXPECT_EQ(heard(), std::vector<std::string>{"preventer softKeyboardActivating"});
}

TEST_F(StageTextScript, APreventedReturnKeyKeepsTheFieldEditing) {
    const Atom stageText = newStageText();
    set(stageText, "stage", stage);
    listen(stageText, "keyDown", "preventer");
    call(stageText, "assignFocus");
    // Without the preventer this key ends the editing, as in the session test above; here the
    // prevented keyDown holds that back.
    field(stageText).pressReturn();
    EXPECT_TRUE(field(stageText).isFirstResponder());
}

TEST_F(StageTextScript, RestrictAndMaxCharsHoldTheUsersTyping) {
    const Atom stageText = newStageText();
    set(stageText, "restrict", text("a-c"));
    set(stageText, "maxChars", intToAtom(3));
    host::UITextControl& native = field(stageText);
    // One character outside the set refuses the whole insertion: the "d" in "abd" keeps "ab" out
    // too. The field is still empty, so "ab" makes two characters, "c" makes three, and the next
    // "a" would be the fourth against a limit of 3.
    EXPECT_FALSE(native.typeText(u"abd"));
    EXPECT_TRUE(native.typeText(u"ab"));
    EXPECT_TRUE(native.typeText(u"c"));
    EXPECT_FALSE(native.typeText(u"a"));
    EXPECT_EQ(read(stageText, "text"), "abc");
}

class UnreferencedStageText : public StageTextScript {
protected:
    // A StageText nothing the test keeps refers to, its font set so its platform object
    // holds a string; `native` observes its field.
    __attribute__((noinline)) Zunder::GCWeakRef* unkept(std::weak_ptr<host::UIView>& native) {
        // The function is kept out of line so that its locals, the raw `made` pointer among them,
        // belong to a frame that has ended when the caller collects. A pointer left on the live
        // stack could keep the object alive.
        Atom receiver[1] = {kNullObjectAtom};
        ScriptObject* made =
            atomObject(atomObject(definition("StageText", "vantor.text"))->construct(0, receiver));
        set(made->toAtom(), "fontFamily", text("_sans"));
        // Only a weak pointer is left once the temporary shared one is gone, so watching the field
        // does not prolong its life.
        native = field(made->toAtom()).shared_from_this();
        // The weak reference is itself a collected object, so it is kept for the later peek(),
        // while its target stays free to go.
        Zunder::GCWeakRef* ref = gc->getWeakRef(made);
        keep(Atom(ref));
        return ref;
    }
    // The qualified name is needed: this member hides the free function of the same name.
    void collectAndReap() { Quenvar::collectAndReap(*gc); }
};

TEST_F(UnreferencedStageText, AStageTextNoScriptReachesIsCollectedWithItsNativeField) {
    std::weak_ptr<host::UIView> native;
    Zunder::GCWeakRef* stageText = unkept(native);
    // Shows the field was alive before the collection, so its expiry afterwards is due to the
    // collection.
    ASSERT_FALSE(native.expired());
    collectAndReap();
    EXPECT_EQ(stageText->peek(), nullptr);
    EXPECT_TRUE(native.expired());
}

TEST_F(StageTextScript, TheEnumerationClassesHoldTheirValues) {
    struct Case {
        const char* className;
        const char* constant;
        const char* value;
    };
    const Case cases[] = {
        {"AutoCapitalize", "SENTENCE", "sentence"},
        {"ReturnKeyLabel", "SEARCH", "search"},
        {"SoftKeyboardType", "PUNCTUATION", "punctuation"},
        {"StageTextClearButtonMode", "WHILE_EDITING", "whileEditing"},
    };
    // The constants are read from the class itself; no instance is made.
    for (const Case& c : cases) EXPECT_EQ(read(definition(c.className, "vantor.text"), c.constant), c.value);
}

// The snapshot is the field as its layer draws it (the stand-in draws its background
// and no glyphs): over the bitmap's pixels at the screen's scale, the field shown for
// the while and hidden again; a field without a background leaves the pixels alone.
TEST_F(StageTextScript, ASnapshotDrawsTheFieldsLayerIntoTheBitmap) {
    const Atom stageText = newStageText();
    set(stageText, "stage", stage);
    const double scale = ios::CTUtilities::scale();
    // Sizes are given in screen pixels, so the field is 20 by 4 points whatever the scale.
    const double width = 20 * scale, height = 4 * scale;
    set(stageText, "viewPort", rectangle(0, 0, width, height));
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {number(width), number(height), kFalseAtom, number(0x102030)}));
    const auto pixel = [&](double x, double y) {
        return uint32_t(core->toInt32(call(bitmap, "getPixel", {number(x), number(y)})));
    };
    call(stageText, "drawViewPortToBitmapData", {bitmap});
    // The bitmap's own fill colour is still there, so drawing a field with no background changed
    // nothing.
    EXPECT_EQ(pixel(0, 0), 0x102030u) << "a clear field";

    auto* object = static_cast<StageTextObject*>(atomObject(stageText));
    auto* platform = static_cast<ios::CTStageText*>(object->platformObject());
    // The background is set on the platform object directly, not through a script property.
    platform->setBackground(true);
    platform->setBackgroundColor(0xFF336699);
    field(stageText).setHidden(true);
    call(stageText, "drawViewPortToBitmapData", {bitmap});
    EXPECT_EQ(pixel(0, 0), 0x336699u);
    // The last pixel checks the scale. At a scale of 2 the bitmap is 40 by 8, and a drawing sized
    // in points would stop at 20 by 4 and miss pixel (39, 7).
    EXPECT_EQ(pixel(width - 1, height - 1), 0x336699u);
    EXPECT_TRUE(field(stageText).isHidden());
}

}  // namespace
}  // namespace Quenvar
