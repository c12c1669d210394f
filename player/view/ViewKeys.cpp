// The view's keyboard entries: the gate a key passes, the player's copy of it, and the
// KeyboardEvent the focused object (or the stage) gets.

#include <cstdint>

#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerConstantStrings.h"
#include "player/core/PlayerEntry.h"
#include "player/input/VantorKey.h"
#include "player/view/View.h"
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
        result = sendKeyEvent(*player, display.get(), kKeyDownString, true, &keyDownPrevented);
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

}  // namespace coreplayer
