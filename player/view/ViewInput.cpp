// The view's mouse, touch and gesture entries: the gate each input passes before the
// player's dispatch sees it, and the drags kept in step with the pointer and the finger.

#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/input/PointerInput.h"
#include "player/input/TouchPointState.h"
#include "player/view/View.h"
#include "text/classic/RichEdit.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

bool insideInclusive(const Zunder::SRECT& rect, Zunder::SPOINT point) {
    return rect.xmin <= point.x && point.x <= rect.xmax && rect.ymin <= point.y && point.y <= rect.ymax;
}

// Runs `work` in a player entry nested in the platform's; false when it did not run.
template <class Work>
bool inEntry(CorePlayer& player, Work&& work) {
    bool result = false;
    if (enterPlayer(player, [&] { result = work(); }) != EntryOutcome::Ran) return false;
    return result;
}

void setButtonHeld(CorePlayer& player, bool held) {
    if (CoreGlobals* globals = player.globals()) globals->mouseButtonDown = held;
}

// Offers the pointer to the field with the text focus; true when it used it.
bool focusedFieldTakes(DisplayList& list, Zunder::SPOINT point, textclassic::RichEdit::PointerKind kind,
                       int32_t clickCount) {
    SObject* field = list.liveFocusedTextField();
    return field && field->richEdit() && field->trackTextFieldPointer(point, kind, clickCount);
}

}  // namespace

void View::recordPointer(Zunder::SPOINT point) {
    player->mousePosition = point;
    player->mouseButtonState = player->pressTracked ? CorePlayer::kButtonDown : CorePlayer::kButtonUp;
    Zunder::SPOINT stage;
    if (player->viewToStageTwips(point, stage)) {
        player->mouseX = stage.x;
        player->mouseY = stage.y;
    }
}

bool View::onMouseMove(int32_t x, int32_t y, bool force, bool relative) {
    if (notifyListeners(PointerEvent::kMouseMove, x, y)) return false;
    const Zunder::SPOINT point{x, y};
    if (!player->takesInput(true)) return false;
    if (!force && point.x == player->mousePosition.x && point.y == player->mousePosition.y) return false;
    DisplayList* list = display.get();
    if (!list) return false;
    recordPointer(point);
    bool result = false;
    Zunder::SRECT content;
    getContentRect(&content);
    list->updateLinkHover(point, player->pressTracked);
    if (insideInclusive(content, point) && player->dragObject) result = player->updateDrag(point);
    const int32_t kind = relative ? CorePlayer::kRelativeMove : CorePlayer::kMouseMoved;
    if (focusedFieldTakes(*list, point, textclassic::RichEdit::kMove, 0)) {
        player->dispatchMouseEvent(list, kind, x, y, 0, nullptr);
        return true;
    }
    result |= trackButtons(point, player->pressTracked);
    result |= player->dispatchMouseEvent(list, kind, x, y, 0, nullptr);
    return result;
}

bool View::onMouseDown(int32_t x, int32_t y, int32_t clickCount) {
    if (player->checkResourceLimitStop()) return false;
    return inEntry(*player, [&] {
        if (notifyListeners(PointerEvent::kMouseDown, x, y) || player->isPaused()) return false;
        const Zunder::SPOINT point = mouseLocked ? Zunder::SPOINT{0, 0} : Zunder::SPOINT{x, y};
        bool result = false;
        DisplayList* list = display.get();
        if (!player->scriptsSuspended) {
            player->pressTracked = true;
            player->pressPosition = point;
            if (player->movieLoaded && list) {
                recordPointer(point);
                list->updateLinkHover(point, true);
                result = trackButtons(point, true, clickCount);
                result |= player->dispatchMouseEvent(list, CorePlayer::kPrimaryDown, point.x, point.y,
                                                     clickCount, nullptr);
            }
        }
        setButtonHeld(*player, true);
        return result;
    });
}

bool View::onMouseUp(int32_t x, int32_t y, int32_t clickCount) {
    if (player->checkResourceLimitStop()) return false;
    return inEntry(*player, [&] {
        client->releaseMouse();
        if (notifyListeners(PointerEvent::kMouseUp, x, y) || player->isPaused()) return false;
        const Zunder::SPOINT point = mouseLocked ? Zunder::SPOINT{0, 0} : Zunder::SPOINT{x, y};
        player->userActionInProgress = true;
        bool result = false;
        DisplayList* list = display.get();
        if (player->pressTracked) {
            player->pressTracked = false;
            if (player->movieLoaded && list) {
                recordPointer(point);
                if (player->dragObject) player->updateDrag(point);
                SObject* hit = list->hitTestInput(point);
                if (focusedFieldTakes(*list, point, textclassic::RichEdit::kRelease, clickCount)) {
                    requestSoftKeyboard(list->liveFocusedTextField());
                    player->dispatchMouseEvent(list, CorePlayer::kPrimaryUp, point.x, point.y, clickCount,
                                               nullptr);
                    result = true;
                } else {
                    result = trackButtons(point, false);
                    result |= player->dispatchMouseEvent(list, CorePlayer::kPrimaryUp, point.x, point.y,
                                                         clickCount, nullptr);
                    followSoftKeyboard(*list, hit);
                }
            }
        }
        setButtonHeld(*player, false);
        player->userActionInProgress = false;
        return result;
    });
}

// An editable field asks the client for the keyboard.
void View::requestSoftKeyboard(SObject* field) {
    textclassic::RichEdit* edit = field ? field->richEdit() : nullptr;
    if (edit && !edit->isReadOnly()) client->activateSoftKeyboard(true);
}

// After a release no field took: a tap on the editable field with the text focus keeps
// the keyboard up; a tap on a focused object that asks for one shows it; anything else
// hides it.
void View::followSoftKeyboard(DisplayList& list, SObject* hit) {
    if (!client->hasSoftKeyboard()) return;
    SObject* field = list.liveFocusedTextField();
    textclassic::RichEdit* edit = field ? field->richEdit() : nullptr;
    if (edit && !edit->isReadOnly()) {
        if (hit == field) requestSoftKeyboard(field);
        return;
    }
    SObject* focus = list.focusedObject.get();
    auto* interactive = dynamic_cast<Quenvar::InteractiveObject*>(focus ? focus->getScriptObject() : nullptr);
    if (interactive && interactive->get_needsSoftKeyboard() && hit == focus) {
        client->activateSoftKeyboard(true);
        return;
    }
    client->deactivateSoftKeyboard();
}

bool View::onDoubleClick(int32_t x, int32_t y, int32_t clickCount) {
    if (player->checkResourceLimitStop()) return false;
    return inEntry(*player, [&] {
        client->releaseMouse();
        if (player->isPaused()) return false;
        player->userActionInProgress = true;
        bool result = false;
        DisplayList* list = display.get();
        if (player->movieLoaded && list) {
            const Zunder::SPOINT point{x, y};
            if (player->dragObject) player->updateDrag(point);
            SObject* hit = list->mouseTargetAt(point);
            if (isEditText(hit) &&
                focusedFieldTakes(*list, point, textclassic::RichEdit::kPress, clickCount)) {
                if (clickCount == 2)
                    player->dispatchMouseEvent(list, CorePlayer::kPlatformDoubleClick, x, y, 2, nullptr);
                setButtonHeld(*player, false);
                player->userActionInProgress = false;
                return true;
            }
            if (clickCount == 2)
                result = player->dispatchMouseEvent(list, CorePlayer::kPlatformDoubleClick, x, y, 2, nullptr);
        }
        setButtonHeld(*player, false);
        player->userActionInProgress = false;
        return result;
    });
}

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
