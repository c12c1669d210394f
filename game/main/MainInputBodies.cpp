// The input handlers of the game's document class. They only record: the primary
// finger as mouseb with its press point and time, every touch point in the touch table
// (records [id, previous x, previous y, latest x, latest y] from index 1, in the order
// the touches began), and the keys in the key table. The frame loop reads them.

#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/events/GestureEventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/TouchEventObject.h"
#include "game/main/MainBodySupport.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;

namespace {

// myData.mb, which the symbols' own scripts read.
void mirrorButton(MethodFrame* frame, MethodEnv* env, int32_t value) {
    setProperty(frame, env, multinames::mb, globalValue(env, multinames::myData), intToAtom(value));
}

// Whether entry `index` of the touch table is present and belongs to touch `id`.
bool touchMatches(MethodFrame* frame, ScriptObject* table, int32_t index, int32_t id) {
    // The scans run up to touchfingermax however few touches are down, so an empty slot has to be
    // turned away here before its entry 0 is read as an id.
    const Atom record = entry(frame, objectAtom(table), index);
    if (isNullOrUndefinedAtom(record)) return false;
    return aotEquals(frame, entry(frame, record, 0), intToAtom(id));
}

// The key table's entry whose code is `code`, or undefined when there is none.
Atom keyEntry(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, int32_t code) {
    auto* keys = static_cast<ArrayObject*>(present(env, Self::get_private_keyArray(self)));
    // Pairs are [code, down] and start at index 0, unlike the touch table. Should a code appear
    // twice, only its first pair is ever read or written.
    for (uint32_t i = 0; i < keys->getLength(); ++i) {
        const Atom pair = entry(frame, keys->toAtom(), int32_t(i));
        if (aotEquals(frame, entry(frame, pair, 0), intToAtom(code))) return pair;
    }
    return kUndefinedAtom;
}

// Shared by both key handlers. It overwrites entry 1 of an existing pair and never adds one, so
// the pairs already in the key table decide which keys are tracked; an event for another key
// changes nothing.
void setKey(MovieClipObject* self, ScriptObject* event, MethodEnv* env, bool down) {
    MethodFrameScope scope(env->core(), env);
    const uint32_t code = abcblock::Api::vantor_events_KeyboardEvent::instance::call_get_keyCode(
        static_cast<KeyboardEventObject*>(present(env, event)));
    // The event's code is unsigned but keyEntry compares signed numbers. A code above 2147483647
    // would turn negative in the cast, so it is dropped first.
    if (code > 0x7FFFFFFF) return;
    const Atom pair = keyEntry(scope.frame(), self, env, int32_t(code));
    if (!isNullOrUndefinedAtom(pair)) setEntry(scope.frame(), pair, 1, down ? kTrueAtom : kFalseAtom);
}

}  // namespace

Atom Main_instance_private_MouseDown(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Self::set_private_mouseb(self, 1);
    mirrorButton(scope.frame(), env, 1);
    // Keeps the value syncTimer has at the press; the time held so far is the later syncTimer
    // minus this.
    Self::set_private_aimstopwatch(self, Self::get_private_syncTimer(self));
    Self::set_private_xfirsttouch(self, aotDoubleToInt(Display::call_get_mouseX(self)));
    Self::set_private_yfirsttouch(self, aotDoubleToInt(Display::call_get_mouseY(self)));
    return kUndefinedAtom;
}

// Untouch leaves mousehold alone, so it is cleared here. The second touch and the zoom also call
// Untouch, and they end the press with mousehold unchanged.
Atom Main_instance_private_MouseUp(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::call_private_Untouch(self);
    Self::set_private_mousehold(self, 0);
    return kUndefinedAtom;
}

Atom Main_instance_private_Untouch(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Self::set_private_mouseb(self, 0);
    mirrorButton(scope.frame(), env, 0);
    auto* notice = static_cast<DisplayObject*>(present(env, Self::get_private_fingernotice(self)));
    // The two gesture callers have already set aim to 0, so for aim this test matters only on
    // MouseUp. fingerscale depends on it for all three callers.
    if (abcblock::Api::vantor_display_DisplayObject::instance::call_get_visible(notice)) {
        Self::set_private_aim(self, 0);
        Self::set_private_fingerscale(self, 0);
    }
    return kUndefinedAtom;
}

// Plays ball02 from a frame label made of a fixed prefix and the powerup number: a powerup of 3
// gives the prefix followed by "3". The clip therefore needs a label for each value powerup can
// take.
Atom Main_instance_private_Ballpower(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom ball =
        property(frame, env, multinames::ball02, objectAtom(present(env, Self::get_private_masked(self))));
    String* label = aotConcatStrings(frame, bodies::poolString(env, strings::powerup),
                                     env->core()->intToString(Self::get_private_powerup(self)));
    const Multiname play = bodies::poolName(env, multinames::gotoAndPlay);
    // The receiver takes the first slot, so the count of 2 passed below means one real argument.
    Atom arguments[] = {ball, stringToAtom(label)};
    aotCallProperty(frame, &play, 2, arguments);
    return kUndefinedAtom;
}

Atom Main_instance_private_onTouchBegin(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    namespace Touch = abcblock::Api::vantor_events_TouchEvent::instance;
    auto* event = static_cast<TouchEventObject*>(present(env, p_event));
    // Raised before it serves as the index, so the first touch lands at 1 and the second at 2.
    Self::set_private_touchCount(self, Self::get_private_touchCount(self) + 1);
    const Atom x = number(env, Touch::call_get_stageX(event));
    const Atom y = number(env, Touch::call_get_stageY(event));
    // Previous and latest point start out equal, so a new touch shows no movement: id 7 at (120,
    // 80) is stored as [7, 120, 80, 120, 80].
    const Atom values[] = {intToAtom(Touch::call_get_touchPointID(event)), x, y, x, y};
    const Atom record = aotNewArray(scope.frame(), 5, values);
    setEntry(scope.frame(), objectAtom(present(env, Self::get_private_touch_array(self))),
             Self::get_private_touchCount(self), record);
    // Runs only as the count rises to 2; a third touch does not repeat it, nor does falling back
    // from 3. aim is cleared directly because Untouch clears it only while fingernotice is
    // visible.
    if (Self::get_private_touchCount(self) == 2) {
        Self::set_private_camease(self, 0.3);
        Self::set_private_aim(self, 0);
        Self::call_private_Untouch(self);
    }
    return kUndefinedAtom;
}

// Every matching record takes the latest point; the scan does not stop at the first.
Atom Main_instance_private_onTouchMove(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    namespace Touch = abcblock::Api::vantor_events_TouchEvent::instance;
    auto* event = static_cast<TouchEventObject*>(present(env, p_event));
    ScriptObject* table = present(env, Self::get_private_touch_array(self));
    for (int32_t i = 1; i <= Self::get_private_touchfingermax(self); ++i) {
        if (!touchMatches(scope.frame(), table, i, Touch::call_get_touchPointID(event))) continue;
        const Atom record = entry(scope.frame(), table->toAtom(), i);
        // Entries 1 and 2 stay as they are, so movement adds up across several events: [7, 120,
        // 80, 120, 80] moved to (130, 85) becomes [7, 120, 80, 130, 85], a shift of 10 and 5.
        setEntry(scope.frame(), record, 3, number(env, Touch::call_get_stageX(event)));
        setEntry(scope.frame(), record, 4, number(env, Touch::call_get_stageY(event)));
    }
    return kUndefinedAtom;
}

// The first matching record leaves the table, the later ones moving down; the count
// falls whether or not one matched.
Atom Main_instance_private_onTouchEnd(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    namespace Touch = abcblock::Api::vantor_events_TouchEvent::instance;
    auto* event = static_cast<TouchEventObject*>(present(env, p_event));
    auto* table = static_cast<ArrayObject*>(present(env, Self::get_private_touch_array(self)));
    for (int32_t i = 1; i <= Self::get_private_touchfingermax(self); ++i) {
        if (!touchMatches(scope.frame(), table, i, Touch::call_get_touchPointID(event))) continue;
        // Closing the gap keeps the records contiguous: with ids 7, 8 and 9 at 1 to 3, ending 8
        // leaves 7 and 9 at 1 and 2, the count drops to 2, and the next touch is written at 3.
        table->removeAt(i);
        break;
    }
    Self::set_private_touchCount(self, Self::get_private_touchCount(self) - 1);
    return kUndefinedAtom;
}

Atom Main_instance_private_checkKeysDown(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    setKey(self, p_event, env, true);
    return kUndefinedAtom;
}

Atom Main_instance_private_checkKeysUp(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    setKey(self, p_event, env, false);
    return kUndefinedAtom;
}

// A code with no pair reads as up. The answer is the state left by the last key event, so a press
// and release between two calls goes unnoticed.
bool Main_instance_private_isKeyDown(MovieClipObject* self, int32_t p_code, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Atom pair = keyEntry(scope.frame(), self, env, p_code);
    return !isNullOrUndefinedAtom(pair) && aotToBoolean(scope.frame(), entry(scope.frame(), pair, 1));
}

Atom Main_instance_private_onZoom(MovieClipObject* self, ScriptObject* p_event, MethodEnv* env) {
    auto* event = static_cast<TransformGestureEventObject*>(present(env, p_event));
    // Factors multiply from event to event: a target of 1 after scales of 1.1 and 1.2 is 1.32.
    // Only the horizontal scale counts, and no limit is applied here.
    Self::set_private_scaleoffset_targ(
        self, Self::get_private_scaleoffset_targ(self) *
                  abcblock::Api::vantor_events_TransformGestureEvent::instance::call_get_scaleX(event));
    Self::set_private_camease(self, 0.3);
    Self::set_private_aim(self, 0);
    Self::call_private_Untouch(self);
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
