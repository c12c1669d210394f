/*
 * Translates between the cursor names scripts use and the player's cursor codes through one table.
 * A choice passes the support check, then the null check, then the table search, and only a match
 * stores a code and updates the views. Reading a name searches the same table by code and may
 * itself write to the player, when the stored code has no row.
 */
#include "api/ui/MouseCursorController.h"

#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "vm/core/String.h"

namespace coreplayer {

namespace {

struct CursorName {
    const char* name;
    uint32_t code;
};
// In the order a name is matched.
constexpr CursorName kCursorNames[] = {
    {"arrow", CorePlayer::kCursorArrow}, {"button", CorePlayer::kCursorButton},
    {"hand", CorePlayer::kCursorHand},   {"ibeam", CorePlayer::kCursorIBeam},
    {"auto", CorePlayer::kCursorAuto},
};

void updateCursorOf(DisplayList* list) {
    // Both a null list and a list without a view are passed over.
    if (View* view = list ? list->view.get() : nullptr) view->updateCursor();
}

}  // namespace

bool MouseCursorController::supportsCursor() {
    return player && player->supportsCursor();
}

MouseCursorController::Choice MouseCursorController::setCursor(Quenvar::String* name) {
    if (!supportsCursor()) return Choice::kIgnored;
    if (!name) return Choice::kNullName;
    for (const CursorName& row : kCursorNames) {
        if (!name->equalsLatin1(row.name)) continue;
        player->cursorCode = row.code;
        updateCursorOf(&player->displayList);
        DisplayListIterator lists(player->displayListManager, false);
        while (DisplayList* list = lists.next()) updateCursorOf(list);
        return Choice::kChosen;
    }
    return Choice::kUnknownName;
}

const char* MouseCursorController::cursorName() {
    if (!supportsCursor()) return nullptr;
    for (const CursorName& row : kCursorNames)
        if (row.code == player->cursorCode) return row.name;
    // The stored code is replaced too, so the next read finds the auto row; no view is updated
    // here.
    player->cursorCode = CorePlayer::kCursorAuto;
    return "auto";
}

}  // namespace coreplayer
