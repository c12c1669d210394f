// The view's keyboard entries: the gate a key passes, the player's copy of it, the
// KeyboardEvent the focused object (or the stage) gets, and the editing of the field
// with the text focus.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/system/ClipboardObject.h"
#include "api/text/TextFieldObject.h"
#include "base/platform/PlatformTimer.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/view/View.h"
#include "text/classic/RichEdit.h"
#include "vm/core/AvmCore.h"

namespace coreplayer {

namespace {

// Content from this version on ignores a key up that no key down is waiting for.
constexpr int32_t kFirstVersionPairingKeys = 8;

Quenvar::DisplayObject* keyTarget(DisplayList* list) {
    if (!list) return nullptr;
    SObject* node = list->focusedObject.get();
    if (!node) node = list->getRoot();
    return node ? node->getScriptObject() : nullptr;
}

// Sends the key event of `type` for the player's key state; true when the target got it.
// `prevented` says whether a listener prevented its default.
bool sendKeyEvent(CorePlayer& player, DisplayList* list, uint32_t type, bool cancelable, bool* prevented) {
    Quenvar::DisplayObject* target = keyTarget(list);
    if (!target) return false;
    VantorKey& key = player.keyState;
    Quenvar::ModifierKeys modifiers;
    modifiers.shiftKey = key.shiftDown;
    const bool wasPrevented = target->dispatchKeyboardEvent(
        target->core()->internStringLatin1(playerConstantStringTexts[type]), true, cancelable, key.charCode(),
        uint32_t(key.getKeyCode()), uint32_t(key.location), modifiers);
    if (prevented) *prevented = wasPrevented;
    return true;
}

// Edit commands and text input reach scripts from this version on.
constexpr int32_t kFirstVersionWithTextInput = 10;
// Special keys that never count as handled when they give no text.
constexpr int32_t kUnhandledSpecials[] = {0x4D, 0x51};

bool isUnhandledSpecial(int32_t code) {
    return std::find(std::begin(kUnhandledSpecials), std::end(kUnhandledSpecials), code) !=
           std::end(kUnhandledSpecials);
}

// The event type an edit command key sends, null for any other key.
const char* editCommandType(const VantorKey& key) {
    if (!key.isSpecial) return nullptr;
    switch (key.code) {
        case VantorKey::kClear:
            return "clear";
        case VantorKey::kCut:
            return "cut";
        case VantorKey::kCopy:
            return "copy";
        case VantorKey::kPaste:
            return "paste";
        case VantorKey::kSelectAll:
            return "selectAll";
        default:
            return nullptr;
    }
}

// Opens the general clipboard to reads for the length of a "paste" event's dispatch,
// however the dispatch ends.
class PasteReadWindow {
public:
    PasteReadWindow(CorePlayer& player, bool pasting) : m_player(pasting ? &player : nullptr) {
        if (m_player)
            m_player->pasteDeadline =
                int64_t(Zunder::platformTimerMillis()) + Quenvar::ClipboardObject::kPasteReadWindowMs;
    }
    ~PasteReadWindow() {
        if (m_player) m_player->pasteDeadline = -1;
    }
    PasteReadWindow(const PasteReadWindow&) = delete;
    PasteReadWindow& operator=(const PasteReadWindow&) = delete;

private:
    CorePlayer* m_player;
};

// The character a key types, or none: a character key's own unless it types nothing;
// of the special keys (and the silent ones) only enter, as a carriage return, and space.
std::optional<uint32_t> typedCharacter(const VantorKey& key) {
    if (!key.isSpecial && !key.noTextInput) return key.code == VantorKey::kTab ? '\t' : uint32_t(key.code);
    if (key.code == VantorKey::kEnter) return '\r';
    if (key.code == VantorKey::kSpace) return ' ';
    return std::nullopt;
}

// One character in UTF-16; a value past the last code point is the replacement character.
std::u16string utf16Of(uint32_t character) {
    if (character > 0x10FFFF) return u"\uFFFD";
    if (character < 0x10000) return std::u16string(1, char16_t(character));
    const uint32_t above = character - 0x10000;
    return {char16_t(0xD800 + (above >> 10)), char16_t(0xDC00 + (above & 0x3FF))};
}

// From this version Enter sends "change" even when it left the text as it was.
constexpr int32_t kFirstVersionChangingOnEnter = 9;

// The field with the text focus edits by the key: its own edits send "change" when they
// change the text; Enter from version 9 sends it when they do not. The field is redrawn.
bool editFocusedField(DisplayList& list, const VantorKey& key, int32_t version) {
    SObject* field = list.liveFocusedTextField();
    textclassic::RichEdit* edit = field->ensureRichEdit();
    if (!edit) return false;
    const std::u16string before = edit->text();
    if (!edit->processKey(key)) return false;
    field = list.liveFocusedTextField();
    edit = field ? field->richEdit() : nullptr;
    if (!edit) return true;
    if (version >= kFirstVersionChangingOnEnter && key.code == VantorKey::kEnter && edit->text() == before) {
        if (auto* object = dynamic_cast<Quenvar::TextFieldObject*>(field->getScriptObject()))
            object->dispatchChange();
    }
    field->setDirty(SObject::kDirty);
    list.reportCaret();
    return true;
}

// Content below this version finds the focus again after any key press of it.
constexpr int32_t kFirstVersionRefreshingOnlyTabObjects = 9;

std::optional<DisplayList::FocusDirection> arrowDirection(const VantorKey& key) {
    if (!key.isSpecial) return std::nullopt;
    switch (key.code) {
        case VantorKey::kUp:
            return DisplayList::FocusDirection::kUp;
        case VantorKey::kDown:
            return DisplayList::FocusDirection::kDown;
        case VantorKey::kRight:
            return DisplayList::FocusDirection::kRight;
        case VantorKey::kLeft:
            return DisplayList::FocusDirection::kLeft;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool View::onKeyDown(VantorKey* key, bool* outPrevented) {
    if (outPrevented) *outPrevented = true;
    keyDownPrevented = false;
    ++keysDown;
    if (!key || player->isPaused() || player->scriptsSuspended || player->checkResourceLimitStop())
        return false;
    bool result = false;
    player->userActionInProgress = key->isEnterCode();
    enterPlayer(*player, [&] {
        player->keyState = *key;
        player->keyState.isDown = true;
        savedKeyLocation = player->keyState.location;
        player->keyEventFlags = CorePlayer::kKeyDownDispatching;
        result = sendKeyEvent(*player, display.get(), kKeyDownString, true, &keyDownPrevented);
        player->keyEventFlags &= uint8_t(~CorePlayer::kKeyDownDispatching);
    });
    player->userActionInProgress = false;
    if (outPrevented) *outPrevented = keyDownPrevented;
    return result;
}

bool View::onKeyUp(VantorKey* key) {
    if (!key) return false;
    if (player->getEffectiveSwfVersion() >= kFirstVersionPairingKeys && keysDown == 0) return false;
    if (keysDown > 0) --keysDown;
    if (player->isPaused() || player->scriptsSuspended || player->checkResourceLimitStop()) return false;
    bool result = false;
    player->userActionInProgress = true;
    enterPlayer(*player, [&] {
        player->keyState = *key;
        player->keyState.isDown = false;
        player->keyState.location = savedKeyLocation;
        result = sendKeyEvent(*player, display.get(), kKeyUpString, false, nullptr);
    });
    player->userActionInProgress = false;
    return result;
}

// Newer content sends the focused object (unless it is a text field) an edit command
// key's event; Tab and Shift+Tab then move the focus; a field with the text focus then
// edits by the key; else, without a focused object nothing takes the key, and with one
// newer content sends it the typed character as "textInput". A prevented edit command
// or text input, and a focus step, consume the key.
bool View::onKeyPress(VantorKey* key, bool force, int32_t* outResult) {
    if (keyDownPrevented) {
        keyDownPrevented = false;
        if (!force) return false;
    }
    if (outResult) *outResult = 0;
    if (!key || player->isPaused() || player->scriptsSuspended || player->checkResourceLimitStop())
        return false;
    bool result = false;
    enterPlayer(*player, [&] {
        DisplayList* list = display.get();
        SObject* focus = list ? list->focusedObject.get() : nullptr;
        // A text field takes its edit commands as keys.
        Quenvar::DisplayObject* target =
            focus && !View::isEditText(focus) ? focus->getScriptObject() : nullptr;
        const int32_t version = player->getEffectiveSwfVersion();
        const char* command =
            target && version >= kFirstVersionWithTextInput ? editCommandType(*key) : nullptr;
        if (command) {
            PasteReadWindow pasteWindow(*player, key->code == VantorKey::kPaste);
            result = target->dispatchPlainEvent(target->core()->internStringLatin1(command), true, true);
            return;
        }
        if (handleFocusKey(*key, outResult)) {
            result = true;
            return;
        }
        if (list && list->liveFocusedTextField()) {
            result = editFocusedField(*list, *key, version);
            return;
        }
        // The focus step's listeners may have moved the focus or removed the target.
        focus = list ? list->focusedObject.get() : nullptr;
        target = focus ? focus->getScriptObject() : nullptr;
        const bool takesText = target && version >= kFirstVersionWithTextInput;
        if (!takesText) return;
        Quenvar::AvmCore* core = target->core();
        const std::optional<uint32_t> typed = typedCharacter(*key);
        if (!typed) {
            const bool unhandled = key->noTextInput || isUnhandledSpecial(key->code);
            result = !unhandled;
            return;
        }
        const std::u16string text = utf16Of(*typed);
        result = target->dispatchTextEvent(core->internStringLatin1("textInput"), true, true,
                                           core->newStringUTF16(text.data(), int32_t(text.size())));
    });
    return result;
}

// Tab steps the focus along the tab order (Shift+Tab backwards), starting from the
// focus a deactivation saved when none is held, and saves the focus it leaves. While an
// object holds the tab focus and shows its rectangle, the arrows move the focus to the
// neighbour their way, Enter and Space press it, and the other keys are swallowed. A
// focus a key down's script assigned skips all of this once. The answer is whether an
// object holds the tab focus then.
bool View::handleFocusKey(const VantorKey& key, int32_t* outResult) {
    if (outResult) *outResult = 0;
    if (player->keyEventFlags & CorePlayer::kFocusAssignedByScript) {
        player->keyEventFlags = 0;
        return true;
    }
    DisplayList* list = display.get();
    if (!list) return false;
    if (key.isSpecial && key.code == VantorKey::kTab) {
        if (!list->focusRectOwner) {
            list->focusRectOwner = player->savedFocusRectObject;
            list->focusRectBounds = player->savedFocusRectBounds;
        }
        saveTabFocus();
        list->tabToNext(key.shiftDown, outResult);
        return list->focusRectOwner.get() != nullptr;
    }
    if (!list->focusRectOwner || list->liveFocusedTextField() || list->focusRect.isEmpty() ||
        (key.isSpecial && isUnhandledSpecial(key.code)))
        return false;
    saveTabFocus();
    if (const std::optional<DisplayList::FocusDirection> direction = arrowDirection(key)) {
        list->moveFocusInDirection(*direction);
    } else if (key.code == VantorKey::kEnter || key.code == VantorKey::kSpace) {
        const int32_t version = player->getEffectiveSwfVersion();
        if (!list->pressTabFocus() && list->focusedObject && version >= kFirstVersionWithTextInput)
            return false;
        SObject* focus = list->focusRectOwner.get();
        if (version < kFirstVersionRefreshingOnlyTabObjects ||
            (focus && DisplayList::isTabEnabled(focus, nullptr)))
            list->refreshTabFocus();
        return true;
    }
    return list->focusRectOwner.get() != nullptr;
}

void View::saveTabFocus() {
    player->savedFocusRectObject = display->focusRectOwner;
    player->savedFocusRectBounds = display->focusRectBounds;
}

}  // namespace coreplayer
