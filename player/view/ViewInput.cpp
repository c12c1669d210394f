// The view's touch and gesture entries: the gate each record passes before the player's
// dispatch sees it, and the touch drag kept in step with the finger.

#include "display/list/DisplayList.h"
#include "player/CorePlayer.h"
#include "player/core/TouchPointState.h"
#include "player/input/PointerInput.h"
#include "player/view/View.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

bool insideInclusive(const Zunder::SRECT& rect, Zunder::SPOINT point) {
    return rect.xmin <= point.x && point.x <= rect.xmax && rect.ymin <= point.y && point.y <= rect.ymax;
}

}  // namespace

bool View::onTouch(const TouchEventData* data) {
    const uint8_t phases = data->stage;
    DisplayList* list = display.get();
    if (!(phases & TouchEventData::kAllPhases) || !list || list->touchListenerCount < 1) return false;
    const bool pureMove = phases == TouchEventData::kMove;
    if (!player->takesInput(pureMove)) return false;
    const Zunder::SPOINT point{Quenvar::saturatingInt32(data->x), Quenvar::saturatingInt32(data->y)};
    bool result = false;
    if (phases & TouchEventData::kEnd) {
        if (player->dragObject) player->updateTouchDrag(data->id, &point);
    } else if (pureMove) {
        Zunder::SRECT content;
        getContentRect(&content);
        if (insideInclusive(content, point)) result = player->updateTouchDrag(data->id, &point);
    }
    result |= player->dispatchTouchEvent(list, *data, nullptr);
    if (phases & (TouchEventData::kBegin | TouchEventData::kEnd)) client->releaseMouse();
    return result;
}

// Gestures, unlike touches, still go while the player's scripts are held.
bool View::onGesture(const GestureEventData* data) {
    DisplayList* list = display.get();
    if (!list || list->gestureListenerCount < 1 || !player->takesInput(false)) return false;
    const bool result = player->dispatchGestureEvent(list, *data, nullptr);
    client->releaseMouse();
    return result;
}

}  // namespace coreplayer
