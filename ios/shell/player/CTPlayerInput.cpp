/*
 * Carries mouse, touch and gesture input from the platform to the player's view. Each handler
 * first checks that a view with a player exists, then dispatches inside enterPlayer; without them
 * the event is dropped. Mouse entries also depend on the player's mapTouchToMouse, while touches
 * and gestures depend on whether that kind of input is live.
 */
#include <cstdint>

#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/input/PointerInput.h"
#include "player/input/TouchPointState.h"
#include "player/view/View.h"
#include "vm/exec/SaturatingConversions.h"

namespace ios {

using coreplayer::GestureEventData;
using coreplayer::View;

// Asking also records the modes in the player's globals when these exist, so setInputMode
// refreshes that record too, except for kInputNone, which skips the query.
uint32_t CTPlayer::getSupportedInputModes() {
    if (globals()) globals()->supportedInputModes = kSupportedInputModes;
    return kSupportedInputModes;
}

// Modes are bit masks, and one bit in common with the supported set is enough to be accepted. A
// refused mode leaves inputMode as it was.
bool CTPlayer::setInputMode(uint8_t mode) {
    if (mode != kInputNone && !(mode & getSupportedInputModes())) return false;
    inputMode = mode;
    return true;
}

int32_t CTPlayer::getMaxTouchPoints() {
    return host::UIDevice::currentDevice().userInterfaceIdiom() == host::UIDevice::kUserInterfaceIdiomPad
               ? kPadTouchPoints
               : kPhoneTouchPoints;
}

View* CTPlayer::inputView() const {
    return displayList.view.get();
}

// The view's mouse entries: a press moves the pointer there first, forced, so the press
// lands where the finger is even when the pointer already was there.
void CTPlayer::handleMouse(int32_t kind, double x, double y) {
    View* view = inputView();
    if (!view || !view->player) return;
    const int32_t px = Quenvar::saturatingInt32(x), py = Quenvar::saturatingInt32(y);
    enterPlayer(*view->player, [&] {
        // The switch is read inside the entry, right before dispatch, so it reflects the player's
        // state at that moment.
        if (!view->player->mapTouchToMouse) return;
        switch (kind) {
            case kMouseDown:
                view->onMouseMove(px, py, true, false);
                view->onMouseDown(px, py, 1);
                break;
            case kMouseUp:
                view->onMouseUp(px, py, 1);
                break;
            case kMouseMove:
                view->onMouseMove(px, py, false, false);
                break;
            default:
                break;
        }
    });
}

void CTPlayer::handleDoubleClick(double x, double y) {
    View* view = inputView();
    if (!view || !view->player) return;
    const int32_t px = Quenvar::saturatingInt32(x), py = Quenvar::saturatingInt32(y);
    enterPlayer(*view->player, [&] {
        if (view->player->mapTouchToMouse) view->onDoubleClick(px, py, 2);
    });
}

void CTPlayer::handleTouch(const coreplayer::TouchEventData& touch) {
    View* view = inputView();
    if (!view || !view->player || !touchInputLive()) return;
    enterPlayer(*view->player, [&] { view->onTouch(&touch); });
}

// A begun gesture (begin or all phases) finds its target again; its updates and its end
// keep the one it began on.
void CTPlayer::handleGesture(GestureEventData& gesture) {
    View* view = inputView();
    if (!view || !view->player || !gestureInputLive()) return;
    // Begin is tested first, so a phase with both begin and end bits counts as newly begun. A
    // phase with none of these bits keeps the continuing value the caller set.
    if (gesture.phase & (GestureEventData::kBegin | GestureEventData::kAll))
        gesture.continuing = 0;
    else if (gesture.phase & (GestureEventData::kUpdate | GestureEventData::kEnd))
        gesture.continuing = 1;
    enterPlayer(*view->player, [&] { view->onGesture(&gesture); });
}

}  // namespace ios
