/*
 * Works out which cursor a stage view should show, keeps it in the view's cursor field and returns
 * it. A script's choice comes first, then the button tracked for pointer 0, then the text state
 * that trackButtons stored just before calling here.
 */
#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"

namespace coreplayer {

namespace {

// The cursor a script's choice of `Mouse.cursor` stands for; auto chooses none.
int32_t chosenCursor(uint32_t code) {
    switch (code) {
        case CorePlayer::kCursorArrow:
            return View::kCursorArrow;
        case CorePlayer::kCursorButton:
        case CorePlayer::kCursorHand:
            return View::kCursorHand;
        case CorePlayer::kCursorIBeam:
            return View::kCursorIBeam;
        default:
            return View::kCursorHidden;
    }
}

bool showsHandOver(const SObject* target) {
    if (target->characterType != int32_t(CharacterType::Button) && !target->actsAsButton()) return false;
    auto* interactive = dynamic_cast<Quenvar::InteractiveObject*>(target->getScriptObject());
    using Legacy = Quenvar::InteractiveObject;
    // Only False takes the hand away; a target without an interactive script object keeps it.
    return !interactive || interactive->legacyBooleanProperty(Legacy::LegacyProperty::UseHandCursor) !=
                               Legacy::LegacyBoolean::False;
}

}  // namespace

bool View::canShowCursor() {
    return !mouseLocked && client->canShowCursor();
}

int32_t View::updateCursor() {
    const bool hidden = player->mouseHidden || mouseLocked;
    // Zero means no choice and falls through to tracking; any other value returns here, so neither
    // buttons nor text can override it.
    if (const int32_t chosen = chosenCursor(player->cursorCode)) {
        cursor = hidden ? kCursorHidden : chosen;
        return cursor;
    }
    DisplayList* list = display.get();
    SObject* target = list ? list->trackedButtonOf(0).button.get() : nullptr;
    // A destroyed button counts as none, so showsHandOver never queries it.
    if (target && target->destroyed) target = nullptr;
    if (hidden)
        cursor = kCursorHidden;
    else if (!target)
        cursor = list && !list->zoomRect.isEmpty() ? kCursorPan : kCursorArrow;
    else
        cursor = showsHandOver(target) ? kCursorHand : kCursorArrow;
    // The text under the pointer decides over a shown cursor; a hidden one stays hidden.
    if (hidden || !list) return cursor;
    // Must come after the button's choice, which it replaces: over a link with no button tracked,
    // the arrow set above becomes the hand.
    if (list->textCursorState == DisplayList::kOverLink)
        cursor = kCursorHand;
    else if (list->textCursorState == DisplayList::kOverSelectableText)
        cursor = isFullScreen() && !isFullScreenInteractive() ? kCursorArrow : kCursorIBeam;
    return cursor;
}

}  // namespace coreplayer
