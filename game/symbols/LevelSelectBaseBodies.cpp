// The bodies of levelselect_base, the score table's hole selectors. myData is read by
// name (a class object missing is TypeError 1009), SFX through its record, for the
// hover sound all selectors throttle together. The bubble
// is looked up by name on `check` at each use, so a missing one is TypeError 1010
// there; a missing named child is 1009 at the step that touches it, with the steps
// before it done.

#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.text.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/text/TextFieldObject.h"
#include "game/symbols/SymbolBodySupport.h"
#include "levelselect_baseCalls.h"
#include "levelselect_baseCode.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace abcblock::levelselect_base::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;

namespace {

namespace Selector = levelselect_base::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace Dispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;

// Unwraps a named child for the display calls below. A null child raises the error at this point;
// the cast itself is unchecked, so callers must pass display objects only.
DisplayObject* displayed(MethodEnv* env, ScriptObject* object) {
    return static_cast<DisplayObject*>(nonNull(env, object));
}

// The lookup runs afresh on each call and nothing is cached, so the result is whatever `check`
// holds at that moment.
Atom bubbleOf(MethodEnv* env, ScriptObject* self) {
    return gamesymbols::namedChild(env, Selector::get_check(self), multinames::bubble);
}

// `check.bubble.gotoAndStop(frame)`, by name.
void bubbleTo(MethodEnv* env, MethodFrame* frame, ScriptObject* self, int32_t number) {
    const Multiname gotoAndStop = bodies::poolName(env, multinames::gotoAndStop);
    // The receiver takes the first place in the array, so the count of 2 below covers the bubble
    // and one real argument, the frame number.
    Atom arguments[] = {bubbleOf(env, self), intToAtom(number)};
    aotCallProperty(frame, &gotoAndStop, 2, arguments);
}

}  // namespace

// Leaves the selector closed, with `check` and `disc` hidden, and adds the pointer listeners last,
// so a child missing at an earlier step means that no listener was added.
Atom levelselect_base_iinit(MovieClipObject* self, MethodEnv* env) {
    Selector::storeSlotDefaults(self, env);
    levelselect_base::constructBase(self, env);
    abcblock::Api::vantor_display_Sprite::instance::call_set_useHandCursor(self, true);
    abcblock::Api::vantor_display_Sprite::instance::call_set_buttonMode(self, true);
    // With mouseEnabled off, the number is no pointer target of its own; the same holds for `disc`
    // below. `num` must be a text field, since it is cast to one further down.
    abcblock::Api::vantor_display_InteractiveObject::instance::call_set_mouseEnabled(
        static_cast<InteractiveObject*>(displayed(env, Selector::get_num(self))), false);
    Display::call_set_visible(displayed(env, Selector::get_check(self)), false);
    abcblock::Api::vantor_display_InteractiveObject::instance::call_set_mouseEnabled(
        static_cast<InteractiveObject*>(displayed(env, Selector::get_disc(self))), false);
    // Hidden at scale 0.2 is the resting state of `disc`; Hide goes back to the same values, so
    // the two places must change together.
    Display::call_set_visible(displayed(env, Selector::get_disc(self)), false);
    Display::call_set_scaleX(displayed(env, Selector::get_disc(self)), 0.2);
    Display::call_set_scaleY(displayed(env, Selector::get_disc(self)), 0.2);
    abcblock::Api::vantor_text_TextField::instance::call_set_embedFonts(
        static_cast<TextFieldObject*>(nonNull(env, Selector::get_num(self))), true);
    // The closing true makes the listener weak: the registration alone does not keep its handler
    // alive.
    Dispatcher::call_addEventListener(
        self, bodies::poolString(env, strings::mouseOver),
        gamesymbols::boundMethod(env, self, multinames::private_levelselect_base_Over), false, 0, true);
    Dispatcher::call_addEventListener(
        self, bodies::poolString(env, strings::mouseOut),
        gamesymbols::boundMethod(env, self, multinames::private_levelselect_base_Out), false, 0, true);
    return kUndefinedAtom;
}

// Undoes the constructor's two registrations. Removal matches on event type, handler and capture
// flag, so all three must stay equal to those used there. An open bubble is left as it is.
Atom levelselect_base_instance_RemoveListeners(MovieClipObject* self, MethodEnv* env) {
    Dispatcher::call_removeEventListener(
        self, bodies::poolString(env, strings::mouseOver),
        gamesymbols::boundMethod(env, self, multinames::private_levelselect_base_Over), false);
    Dispatcher::call_removeEventListener(
        self, bodies::poolString(env, strings::mouseOut),
        gamesymbols::boundMethod(env, self, multinames::private_levelselect_base_Out), false);
    return kUndefinedAtom;
}

Atom levelselect_base_instance_private_Over(MovieClipObject* self, ScriptObject* p_evt, MethodEnv* env) {
    // Cleared first, so that ClickOutCheck leaves this selector alone while the pointer is on it.
    Selector::set_out(self, false);
    const Atom shared = gamesymbols::usableGlobal(env, multinames::myData);
    // lsel is shared by the selectors: writing this level here is what makes ClickOutCheck close
    // another one that is still open.
    eventBodies::setProperty(env, shared, multinames::lsel, intToAtom(Selector::get_level(self)));
    Selector::call_ShowSelection(self);
    return kUndefinedAtom;
}

// Opens the selector by swapping `pic` for `check`; Hide is the reverse. It changes neither `out`
// nor lsel, which Over sets before calling it.
Atom levelselect_base_instance_ShowSelection(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Display::call_set_visible(displayed(env, Selector::get_pic(self)), false);
    Display::call_set_visible(displayed(env, Selector::get_check(self)), true);
    gamesymbols::playThrottledHover(
        env, {multinames::myData, multinames::hoverSnd, multinames::SFX, strings::hover});
    namespace Clip = abcblock::Api::vantor_display_MovieClip::instance;
    // The selector's own frame picks the bubble's: 1 gives 3, 2 and 3 give 4, 4 gives 5. On a
    // later frame the bubble keeps the one it has, which is 1 after a Hide.
    if (Clip::call_get_currentFrame(self) == 1) {
        bubbleTo(env, scope.frame(), self, 3);
    } else if (Clip::call_get_currentFrame(self) == 2 || Clip::call_get_currentFrame(self) == 3) {
        bubbleTo(env, scope.frame(), self, 4);
    } else if (Clip::call_get_currentFrame(self) == 4) {
        bubbleTo(env, scope.frame(), self, 5);
    }
    return kUndefinedAtom;
}

// Closes at once only when the bubble is on frame 5, which ShowSelection picks for a selector on
// frame 4. With the bubble on 3 or 4 the selector stays open, and ClickOutCheck decides later.
Atom levelselect_base_instance_private_Out(MovieClipObject* self, ScriptObject* p_evt, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Selector::set_out(self, true);
    const Atom shown = eventBodies::getProperty(env, bubbleOf(env, self), multinames::currentFrame);
    if (aotEquals(scope.frame(), shown, intToAtom(5))) Selector::call_Hide(self);
    return kUndefinedAtom;
}

// Closes a selector that the pointer has left but whose bubble still shows. Say selector 3 was
// left open and the pointer moves onto selector 5: lsel becomes 5, so the next check on selector 3
// hides it even with mb at 0. While lsel is still 3, it stays open until mb is 1.
Atom levelselect_base_instance_ClickOutCheck(MovieClipObject* self, MethodEnv* env) {
    if (!Selector::get_out(self)) return kUndefinedAtom;
    if (!Display::call_get_visible(displayed(env, Selector::get_check(self)))) return kUndefinedAtom;
    const Atom shared = gamesymbols::usableGlobal(env, multinames::myData);
    AvmCore* core = env->core();
    const bool pressed = core->toInt32(eventBodies::getProperty(env, shared, multinames::mb)) == 1;
    if (pressed ||
        core->toInt32(eventBodies::getProperty(env, shared, multinames::lsel)) != Selector::get_level(self))
        Selector::call_Hide(self);
    return kUndefinedAtom;
}

// Returns the selector to its closed state; a second call changes nothing more. A missing bubble
// fails after `pic` and `check` are swapped, leaving `disc` and `confirm` as they were.
Atom levelselect_base_instance_Hide(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Display::call_set_visible(displayed(env, Selector::get_pic(self)), true);
    Display::call_set_visible(displayed(env, Selector::get_check(self)), false);
    // Back on frame 1 the bubble no longer meets the test for frame 5 in Out, so a later Out does
    // not hide it again.
    bubbleTo(env, scope.frame(), self, 1);
    Display::call_set_visible(displayed(env, Selector::get_disc(self)), false);
    Display::call_set_scaleX(displayed(env, Selector::get_disc(self)), 0.2);
    Display::call_set_scaleY(displayed(env, Selector::get_disc(self)), 0.2);
    Selector::set_confirm(self, false);
    return kUndefinedAtom;
}

}  // namespace abcblock::levelselect_base::code
