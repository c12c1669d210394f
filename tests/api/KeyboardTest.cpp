// The keyboard's script classes: the key codes, names and characters of Keyboard, the
// constants of KeyLocation and KeyboardType, and Keyboard's natives as the device
// answers them, with the access rule for the last key pressed.

#include <string>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/String.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;

// Reads the constants and natives of the keyboard classes as script does and compares them with
// fixed values. Constants are fetched by name from the class objects, as numbers or as text. The
// last test works differently: it sets the content recorded for the last key in the player's key
// state, then calls isAccessible inside a method frame that stands for the calling movie.
class KeyboardTest : public PlayerStageWorld<> {
protected:
    Atom keyboard() { return definition("Keyboard", "vantor.ui"); }
    // A missing constant reads as undefined, which converts to NaN; NaN equals nothing, so the
    // check fails instead of passing as 0.
    double numberOf(Atom owner, const char* name) { return core->toNumber(get(owner, name)); }
    // Copies the string unit by unit, so a private-use character such as U+F700 is compared as one
    // UTF-16 unit.
    std::u16string utf16Of(Atom value) {
        const String* string = core->convertToString(value);
        std::u16string units;
        for (int32_t i = 0; i < string->length(); ++i) units += string->charAt(i);
        return units;
    }
    SecurityContext* remoteContext(const char* url) {
        return player->securityContexts.getContextInSandbox(url, 30, true, SecurityContext::kRemote);
    }
};

TEST_F(KeyboardTest, TheKeyCodesHoldTheirValues) {
    struct Case {
        const char* name;
        double value;
    };
    // Function keys run in sequence: F1 is 112, so F15 is 112 + 14 = 126. The last four codes lie
    // far above the one-byte range: RED is 16777216, or 0x1000000, and PLAY_PAUSE is 32 past it.
    const Case cases[] = {
        {"NUMBER_0", 48},
        {"NUMBER_9", 57},
        {"A", 65},
        {"Z", 90},
        {"SEMICOLON", 186},
        {"BACKQUOTE", 192},
        {"LEFTBRACKET", 219},
        {"QUOTE", 222},
        {"ALTERNATE", 18},
        {"BACKSPACE", 8},
        {"CAPS_LOCK", 20},
        {"COMMAND", 15},
        {"CONTROL", 17},
        {"DELETE", 46},
        {"DOWN", 40},
        {"LEFT", 37},
        {"UP", 38},
        {"RIGHT", 39},
        {"END", 35},
        {"HOME", 36},
        {"ENTER", 13},
        {"ESCAPE", 27},
        {"F1", 112},
        {"F15", 126},
        {"INSERT", 45},
        {"NUMPAD", 21},
        {"NUMPAD_0", 96},
        {"NUMPAD_9", 105},
        {"NUMPAD_MULTIPLY", 106},
        {"NUMPAD_ADD", 107},
        {"NUMPAD_ENTER", 108},
        {"NUMPAD_SUBTRACT", 109},
        {"NUMPAD_DECIMAL", 110},
        {"NUMPAD_DIVIDE", 111},
        {"PAGE_UP", 33},
        {"PAGE_DOWN", 34},
        {"SHIFT", 16},
        {"SPACE", 32},
        {"TAB", 9},
        {"RED", 16777216},
        {"CHANNEL_UP", 16777220},
        {"SEARCH", 16777247},
        {"PLAY_PAUSE", 16777248},
    };
    const Atom owner = keyboard();
    for (const Case& c : cases) EXPECT_EQ(numberOf(owner, c.name), c.value) << c.name;
    EXPECT_TRUE(isUndefinedAtom(get(owner, "F16"))) << "function keys past F15 have no key code";
}

// Names and private-use characters of the function keys; the array holds the names, in
// their order, and may be changed.
TEST_F(KeyboardTest, KeyNamesAndCharactersFollowTheirOrder) {
    struct Case {
        const char* name;
        const char16_t* value;
    };
    // The STRING_ characters are consecutive: F1 is U+F704, so F35 is 34 further on at U+F726, and
    // INSERT follows at U+F727.
    const Case cases[] = {
        {"KEYNAME_UPARROW", u"Up"},          {"KEYNAME_F35", u"F35"},
        {"KEYNAME_PAGEUP", u"PgUp"},         {"KEYNAME_SYSTEM", u"Sys"},
        {"KEYNAME_EXECUTE", u"Exec"},        {"KEYNAME_MODESWITCH", u"ModeSw"},
        {"KEYNAME_PLAYPAUSE", u"PlayPause"}, {"STRING_UPARROW", u"\uF700"},
        {"STRING_RIGHTARROW", u"\uF703"},    {"STRING_F1", u"\uF704"},
        {"STRING_F35", u"\uF726"},           {"STRING_INSERT", u"\uF727"},
        {"STRING_MODESWITCH", u"\uF747"},
    };
    const Atom owner = keyboard();
    for (const Case& c : cases) EXPECT_EQ(utf16Of(get(owner, c.name)), c.value) << c.name;
    EXPECT_TRUE(isUndefinedAtom(get(owner, "STRING_PLAYPAUSE")));
    const Atom names = get(owner, "CharCodeStrings");
    // U+F700 to U+F747 are 72 characters; PlayPause has a name but no character, which makes 73
    // names.
    EXPECT_EQ(numberOf(names, "length"), 73);
    EXPECT_EQ(textOf(call(names, "join", {text(",")})).substr(0, 25), "Up,Down,Left,Right,F1,F2,");
    // pop takes the last name off the class's own array, so the full length has to be checked
    // before it.
    EXPECT_EQ(textOf(call(names, "pop")), "PlayPause");
    EXPECT_EQ(numberOf(names, "length"), 72) << "the array itself is mutable";
}

TEST_F(KeyboardTest, KeyLocationsAndKeyboardTypesHoldTheirValues) {
    const Atom location = definition("KeyLocation", "vantor.ui");
    // The values count up from 0 in the order listed, so STANDARD is 0 and D_PAD is 4; reordering
    // the names breaks the check.
    int32_t expected = 0;
    for (const char* name : {"STANDARD", "LEFT", "RIGHT", "NUM_PAD", "D_PAD"})
        EXPECT_EQ(numberOf(location, name), expected++) << name;
    const Atom type = definition("KeyboardType", "vantor.ui");
    EXPECT_EQ(textOf(get(type, "ALPHANUMERIC")), "alphanumeric");
    EXPECT_EQ(textOf(get(type, "KEYPAD")), "keypad");
    EXPECT_EQ(textOf(get(type, "NONE")), "none");
}

TEST_F(KeyboardTest, TheDeviceHasNoHardwareKeyboardStateAndAVirtualKeyboard) {
    const Atom owner = keyboard();
    EXPECT_EQ(get(owner, "capsLock"), kFalseAtom);
    EXPECT_EQ(get(owner, "numLock"), kFalseAtom);
    EXPECT_EQ(textOf(get(owner, "physicalKeyboardType")), "none");
    EXPECT_EQ(get(owner, "hasVirtualKeyboard"), kTrueAtom);
}

// Before any key was recorded everyone may read it; afterwards only code that may reach
// the content the key went to; without running code the question is an error.
TEST_F(KeyboardTest, TheLastKeyIsAccessibleToCodeThatMayReachItsContent) {
    const Atom owner = keyboard();
    // No method frame is open yet, so there is no calling content to judge, and the call raises a
    // SecurityError although no key has been recorded.
    const Raised outside = raised([&] { call(owner, "isAccessible"); });
    EXPECT_EQ(outside.classId, coreplayer::PlayerToplevel::kSecurityErrorClass);
    EXPECT_EQ(outside.errorId, coreplayer::PlayerErrorId::NoActiveSecurityContext);
    SecurityContext* keyContent = remoteContext("http://keys.example/movie.swf");
    SecurityContext* other = remoteContext("http://other.example/movie.swf");
    struct Case {
        SecurityContext* recorded;
        SecurityContext* caller;
        bool accessible;
    };
    const Case cases[] = {
        {nullptr, other, true},
        {keyContent, keyContent, true},
        {keyContent, other, false},
    };
    for (const Case& c : cases) {
        // Sets the recorded content directly, in place of a key press; null means that no key was
        // recorded.
        player->keyState.securityContext = c.recorded;
        // isAccessible judges the caller by the running frame. The frame lasts for one pass of the
        // loop, so each row asks as its own caller.
        MethodFrameScope frame(core, movieCodeContext(*this, *player, 30, c.caller));
        EXPECT_EQ(call(owner, "isAccessible"), boolToAtom(c.accessible))
            << (c.recorded ? "recorded" : "none recorded") << ", caller " << c.caller->url;
    }
    // The last row leaves keyContent recorded; clearing it returns the player to the state without
    // a recorded key.
    player->keyState.securityContext = nullptr;
}

}  // namespace
}  // namespace Quenvar
