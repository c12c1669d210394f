/*
 * Turns a key's id or character into the key code and the character code that key events carry.
 * `getKeyCode` takes one of four routes: the special id table, number pad arithmetic, the
 * printable ASCII table, or the character itself. It stores the result, so changing `code`,
 * `isSpecial` or `numPad` afterwards has no effect unless the stored value is still -1. `charCode`
 * stores nothing and reads `code` anew at each call.
 */
#include "player/input/VantorKey.h"

namespace coreplayer {

namespace {

// The key codes of the special ids below 105 that have one (US layout), 0 for none.
int32_t specialKeyCode(int32_t id) {
    // The ids run in step with the codes, so one offset serves: 41 gives 112 and 55 gives 126.
    if (id >= 41 && id <= 55) return id + 71;  // F1 to F15
    // 59 gives 0x1000000 and 90 gives 0x100001F, far above the other codes returned here, so they
    // cannot collide.
    if (id >= 59 && id <= 90) return 0x1000000 + (id - 59);
    switch (id) {
        case 1:
            return 37;
        case 2:
            return 39;
        case 3:
            return 36;
        case 4:
            return 35;
        case 5:
            return 45;
        case 6:
            return 46;
        case 7:
            return 12;
        case 8:
            return 8;
        case 13:
            return 13;
        case 14:
            return 38;
        case 15:
            return 40;
        case 16:
            return 33;
        case 17:
            return 34;
        case 18:
            return 9;
        case 19:
            return 27;
        case 22:
            return 19;
        case 23:
            return 20;
        case 24:
            return 144;
        case 25:
            return 145;
        case 32:
            return 32;
        case 56:
            return 91;
        case 57:
            return 92;
        case 58:
            return 93;
        case 101:
            return 16;
        case 102:
            return 17;
        case 103:
            return 15;
        case 104:
            return 18;
        default:
            return VantorKey::kKeyCodeUnknown;
    }
}

// The printable ASCII characters' key codes, "!" to "~".
int32_t characterKeyCode(int32_t c) {
    // A key code names the key, not the character, so both cases of a letter share one: 'a' (97)
    // and 'A' both give 65.
    if (c >= 'a' && c <= 'z') return c - 'a' + 65;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    // Shifted characters give the code of their unshifted key: ')' gives 48, the code of '0', and
    // ':' gives 186 as ';' does.
    switch (c) {
        case ')':
            return 48;
        case '!':
            return 49;
        case '@':
            return 50;
        case '#':
            return 51;
        case '$':
            return 52;
        case '%':
            return 53;
        case '^':
            return 54;
        case '&':
            return 55;
        case '*':
            return 56;
        case '(':
            return 57;
        case ';':
        case ':':
            return 186;
        case '=':
        case '+':
            return 187;
        case ',':
        case '<':
            return 188;
        case '-':
        case '_':
            return 189;
        case '.':
        case '>':
            return 190;
        case '/':
        case '?':
            return 191;
        case '`':
        case '~':
            return 192;
        case '[':
        case '{':
            return 219;
        case '\\':
        case '|':
            return 220;
        case ']':
        case '}':
            return 221;
        case '\'':
        case '"':
            return 222;
        default:
            return c;
    }
}

}  // namespace

int32_t VantorKey::getKeyCode() {
    if (keyCode != kKeyCodeUnknown) return keyCode;
    if (isSpecial) {
        keyCode = specialKeyCode(code);
    } else if (numPad) {
        // Number pad keys get codes of their own: '5' (53) gives 101, while the same digit
        // elsewhere gives 53. '*' gives 106 and '/' gives 111. Other characters give 0, which is
        // cached like a real code because only -1 means unknown.
        if (code >= '0' && code <= '9')
            keyCode = code + 48;
        else if (code >= '*' && code <= '/')
            keyCode = code + 64;
        else
            keyCode = 0;
    } else if (code >= '!' && code <= '~') {
        keyCode = characterKeyCode(code);
    } else {
        // Characters outside "!" to "~", such as the blank or control characters, serve as their
        // own key code: 13 stays 13.
        keyCode = code;
    }
    return keyCode;
}

uint32_t VantorKey::charCode() const {
    if (!isSpecial) return uint32_t(code);
    switch (code) {
        case kDelete:
            return 127;
        case kBackspace:
            return 8;
        case kEnter:
            return 13;
        case kTab:
            return 9;
        case kEscape:
            return 27;
        case kSpace:
            return 32;
        default:
            return 0;
    }
}

}  // namespace coreplayer
