#pragma once
// One key as the platform or an edit command hands it to the view's keyboard entries:
// a character, or a special key's id when `isSpecial` is set, with the modifiers the
// platform saw. The key code the key events carry is worked out once and cached in
// `keyCode`; -1 means not yet worked out, and a special id without a key code stays -1
// so that it is looked up again. `flag2`, `flag3` and `flag6` are the platform's and
// are passed on unread.

#include <cstdint>

namespace coreplayer {

struct SecurityContext;

struct VantorKey {
    // Special key ids the player itself reads.
    enum Special : int32_t {
        kLeft = 1,
        kRight = 2,
        kDelete = 6,
        kClear = 7,
        kBackspace = 8,
        kCut = 9,
        kCopy = 10,
        kPaste = 11,
        kSelectAll = 12,
        kEnter = 13,
        kUp = 14,
        kDown = 15,
        kTab = 18,
        kEscape = 19,
        kSpace = 32,
    };
    static constexpr int32_t kKeyCodeUnknown = -1;

    VantorKey() = default;
    VantorKey(int32_t code, bool isSpecial, bool shiftDown, bool flag2, bool flag3, bool noTextInput,
              bool numPad, bool flag6, bool isDown, int32_t location)
        : code(code),
          isSpecial(isSpecial),
          shiftDown(shiftDown),
          flag2(flag2),
          flag3(flag3),
          noTextInput(noTextInput),
          numPad(numPad),
          flag6(flag6),
          isDown(isDown),
          location(location) {}

    int32_t getKeyCode();
    // The character code the key events carry: the character itself, or for a special
    // key the control character it stands for (0 for most).
    uint32_t charCode() const;
    // Enter, special or not: a user action while it goes down.
    bool isEnterCode() const { return code == kEnter; }

    int32_t code = 0;
    int32_t keyCode = kKeyCodeUnknown;
    bool isSpecial = false;
    bool shiftDown = false;
    bool flag2 = false;
    bool flag3 = false;
    bool noTextInput = false;
    bool numPad = false;
    bool flag6 = false;
    bool isDown = false;
    int32_t location = 0;
    // The security context of the content the key went to, the player's own; null while
    // no key event recorded one.
    SecurityContext* securityContext = nullptr;
};

}  // namespace coreplayer
