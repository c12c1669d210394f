/*
 * Turns platform touches, clicks and gestures into player input and answers which input modes and
 * how many touch points are offered. Each handler starts from the view on this player's display
 * list, drops the input when that view or its player is missing, and delivers inside `enterPlayer`
 * on the view's player.
 */
#include <cstdint>

#include "host/uikit/UIDevice.h"
#include "ios/shell/CTPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/TouchPointState.h"
#include "player/input/PointerInput.h"
#include "player/view/View.h"
#include "vm/exec/SaturatingConversions.h"

namespace ios {

using coreplayer::GestureEventData;
using coreplayer::View;

// Also publishes the modes in the globals, when they exist, so asking has a side effect.
uint32_t CTPlayer::getSupportedInputModes() {
    if (globals()) globals()->supportedInputModes = kSupportedInputModes;
    return kSupportedInputModes;
}

bool CTPlayer::setInputMode(uint8_t mode) {
    // One bit in common with the supported modes is enough, and the mode is then stored whole.
    // `kInputNone` shares no bit and needs its own test. A refused mode leaves `inputMode` as it
    // was.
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

void CTPlayer::handleMouse(int32_t kind, double x, double y) {
    View* view = inputView();
    if (!view || !view->player) return;
    coreplayer::CorePlayer& target = *view->player;
    // A plain cast of a double outside the int32 range is undefined in C++, hence the conversion
    // helper.
    const int32_t px = Quenvar::saturatingInt32(x), py = Quenvar::saturatingInt32(y);
    enterPlayer(target, [&] {
        if (!target.mapTouchToMouse) return;
        coreplayer::DisplayList* list = view->display.get();
        switch (kind) {
            case kMouseDown:
                // A finger has no hover, so a move to the same point goes first and the press
                // lands where the pointer already is.
                target.dispatchMouseEvent(list, kMouseMoved, px, py, kClickCountByTiming, nullptr);
                target.dispatchMouseEvent(list, kPrimaryDown, px, py, kClickCountByTiming, nullptr);
                break;
            case kMouseUp:
                target.dispatchMouseEvent(list, kPrimaryUp, px, py, kClickCountByTiming, nullptr);
                break;
            case kMouseMove:
                target.dispatchMouseEvent(list, kMouseMoved, px, py, kClickCountByTiming, nullptr);
                break;
            default:
                break;
        }
    });
}

void CTPlayer::handleDoubleClick(double x, double y) {
    View* view = inputView();
    if (!view || !view->player) return;
    coreplayer::CorePlayer& target = *view->player;
    const int32_t px = Quenvar::saturatingInt32(x), py = Quenvar::saturatingInt32(y);
    enterPlayer(target, [&] {
        // The click count is given outright as 2, not left to timing as in `handleMouse`, and
        // `mapTouchToMouse` is not consulted.
        target.dispatchMouseEvent(view->display.get(), kPlatformDoubleClick, px, py, 2, nullptr);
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
    // `continuing` is written into the caller's event. Begin and all are tested first, so a phase
    // carrying both begin and end counts as a new gesture; a phase with none of the four bits
    // keeps the value it came with.
    View* view = inputView();
    if (!view || !view->player || !gestureInputLive()) return;
    if (gesture.phase & (GestureEventData::kBegin | GestureEventData::kAll))
        gesture.continuing = 0;
    else if (gesture.phase & (GestureEventData::kUpdate | GestureEventData::kEnd))
        gesture.continuing = 1;
    enterPlayer(*view->player, [&] { view->onGesture(&gesture); });
}

}  // namespace ios
