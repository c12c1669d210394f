// The bodies of medalselect_base, the medal selectors. The bubble and its two text
// fields are looked up by name (`check.bubble.title`, `check.bubble.detail`), so a
// missing one is TypeError 1010 where it is used; a missing named child, or a selector
// without a parent, is 1009. myData is read by name, SFX through its record.

#include <cstdint>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/symbols/SymbolBodySupport.h"
#include "medalselect_baseCalls.h"
#include "medalselect_baseCode.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::medalselect_base::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;

namespace {

namespace Selector = medalselect_base::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace Dispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;

// Checks a named child for null before use. The cast to a display object is not checked, so the
// caller answers for the type.
DisplayObject* shownPart(MethodEnv* env, ScriptObject* object) {
    return static_cast<DisplayObject*>(nonNull(env, object));
}

// Starts from `check` each time, so the text fields and the scaling below act on the bubble that
// is there now.
Atom bubbleOf(MethodEnv* env, ScriptObject* self) {
    return gamesymbols::namedChild(env, Selector::get_check(self), multinames::bubble);
}

// `check.bubble.<field>`, looked up by name.
Atom bubbleField(MethodEnv* env, ScriptObject* self, uint32_t field) {
    return gamesymbols::namedChild(env, bubbleOf(env, self), field);
}

// Walks the whole path from `check` to the field on each call, then writes `text` by name, so the
// field needs no particular native type here.
void setFieldText(MethodEnv* env, ScriptObject* self, uint32_t field, String* text) {
    eventBodies::setProperty(env, bubbleField(env, self, field), multinames::text, stringToAtom(text));
}

// Holds string pool ids, not strings; Bubble turns them into text through poolString when it needs
// them.
struct MedalTexts {
    uint32_t title;
    uint32_t detail;
};

// The bubble's texts of medals 1 to 16.
const MedalTexts kMedalTexts[] = {
    {strings::title1, strings::detail1},   {strings::title2, strings::detail2},
    {strings::title3, strings::detail3},   {strings::title4, strings::detail4},
    {strings::title5, strings::detail5},   {strings::title6, strings::detail6},
    {strings::title7, strings::detail7},   {strings::title8, strings::detail8},
    {strings::title9, strings::detail9},   {strings::title10, strings::detail10},
    {strings::title11, strings::detail11}, {strings::title12, strings::detail12},
    {strings::title13, strings::detail13}, {strings::title14, strings::detail14},
    {strings::title15, strings::detail15}, {strings::title16, strings::detail16},
};

}  // namespace

// Prepares a closed bubble and listens on `zone`, not on the selector. The listeners come last, so
// a missing bubble or text field fails before either is added.
Atom medalselect_base_iinit(MovieClipObject* self, MethodEnv* env) {
    Selector::storeSlotDefaults(self, env);
    medalselect_base::constructBase(self, env);
    // Recorded before Over can enlarge the selector. Out restores exactly these values, so a scale
    // set from outside after construction is lost at the next Out that acts.
    Selector::set_xs(self, Display::call_get_scaleX(self));
    Selector::set_ys(self, Display::call_get_scaleY(self));
    abcblock::Api::vantor_display_Sprite::instance::call_set_buttonMode(self, false);
    abcblock::Api::vantor_display_Sprite::instance::call_set_useHandCursor(self, false);
    auto* check = static_cast<ContainerObject*>(shownPart(env, Selector::get_check(self)));
    // `check` and its contents ignore the pointer. Otherwise a bubble opening under the pointer
    // could take it from `zone`, whose mouseOut would close the bubble again.
    abcblock::Api::vantor_display_InteractiveObject::instance::call_set_mouseEnabled(check, false);
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_set_mouseChildren(check, false);
    Display::call_set_visible(check, false);
    eventBodies::setProperty(env, bubbleField(env, self, multinames::title), multinames::embedFonts,
                             kTrueAtom);
    eventBodies::setProperty(env, bubbleField(env, self, multinames::detail), multinames::embedFonts,
                             kTrueAtom);
    auto* zone = static_cast<DisplayObject*>(shownPart(env, Selector::get_zone(self)));
    // The handler is bound to the selector although `zone` sends the event, so Over and Out
    // receive the selector as self. The registration is weak.
    Dispatcher::call_addEventListener(
        zone, bodies::poolString(env, strings::mouseOver),
        gamesymbols::boundMethod(env, self, multinames::private_medalselect_base_Over), false, 0, true);
    Dispatcher::call_addEventListener(
        zone, bodies::poolString(env, strings::mouseOut),
        gamesymbols::boundMethod(env, self, multinames::private_medalselect_base_Out), false, 0, true);
    return kUndefinedAtom;
}

// Reads `zone` again, so it must still be the object the constructor listened on. It only removes
// the listeners: an enlarged selector keeps its size and its open bubble.
Atom medalselect_base_instance_RemoveListeners(MovieClipObject* self, MethodEnv* env) {
    auto* zone = static_cast<DisplayObject*>(shownPart(env, Selector::get_zone(self)));
    Dispatcher::call_removeEventListener(
        zone, bodies::poolString(env, strings::mouseOver),
        gamesymbols::boundMethod(env, self, multinames::private_medalselect_base_Over), false);
    Dispatcher::call_removeEventListener(
        zone, bodies::poolString(env, strings::mouseOut),
        gamesymbols::boundMethod(env, self, multinames::private_medalselect_base_Out), false);
    return kUndefinedAtom;
}

// Shows the bubble and fills in its texts. Over calls it for a selector that reacts to the
// pointer; with `mouse` false, Over and Out do nothing, so neither opens nor closes the bubble.
Atom medalselect_base_instance_Bubble(MovieClipObject* self, MethodEnv* env) {
    Display::call_set_visible(shownPart(env, Selector::get_check(self)), true);
    // A selector that ignores the pointer is not enlarged by Over, and its bubble is drawn at
    // 0.75. Nothing in these bodies sets that scale back.
    if (!Selector::get_mouse(self)) {
        eventBodies::setProperty(env, bubbleOf(env, self), multinames::scaleX,
                                 env->core()->doubleToAtom(0.75));
        eventBodies::setProperty(env, bubbleOf(env, self), multinames::scaleY,
                                 env->core()->doubleToAtom(0.75));
    }
    const int32_t medal = Selector::get_medal(self);
    // Guards the table index: medal 1 reads entry 0 and medal 16 entry 15. For another number the
    // bubble is already visible and keeps the texts it had.
    if (medal < 1 || medal > 16) return kUndefinedAtom;
    const MedalTexts& texts = kMedalTexts[medal - 1];
    setFieldText(env, self, multinames::title, bodies::poolString(env, texts.title));
    setFieldText(env, self, multinames::detail, bodies::poolString(env, texts.detail));
    return kUndefinedAtom;
}

// Enlarges the selector, brings it to the front and opens its bubble. The steps are not undone on
// failure: without a parent, it stops with the sound request made and the scale already changed.
Atom medalselect_base_instance_private_Over(MovieClipObject* self, ScriptObject* p_evt, MethodEnv* env) {
    if (!Selector::get_mouse(self)) return kUndefinedAtom;
    gamesymbols::playThrottledHover(
        env, {multinames::myData, multinames::hoverSnd, multinames::SFX, strings::hover});
    // An absolute scale, not a factor: a selector built at 0.5 also goes to 1.5, three times its
    // size.
    Display::call_set_scaleX(self, 1.5);
    Display::call_set_scaleY(self, Display::call_get_scaleX(self));
    auto* parent = nonNull(env, Display::call_get_parent(self));
    namespace Container = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
    // The last child is drawn on top, so siblings do not cover the enlarged selector; among 8
    // children it moves to index 7. Out does not restore the old order, so a sibling's index can
    // change for good.
    Container::call_setChildIndex(parent, self, Container::call_get_numChildren(parent) - 1);
    Selector::call_Bubble(self);
    auto* zone = shownPart(env, Selector::get_zone(self));
    // Shrinks the zone against the selector's growth. For a selector built at scale 1, the zone's
    // overall scale is 1.5 times 0.4, or 0.6, close to the 0.7 that Out gives it.
    Display::call_set_scaleX(zone, 0.4);
    Display::call_set_scaleY(zone, Display::call_get_scaleX(zone));
    return kUndefinedAtom;
}

// Reverses Over except for the child order. It tests `mouse` again, so if the flag is cleared
// between the two events, the selector stays enlarged and open.
Atom medalselect_base_instance_private_Out(MovieClipObject* self, ScriptObject* p_evt, MethodEnv* env) {
    if (!Selector::get_mouse(self)) return kUndefinedAtom;
    Display::call_set_visible(shownPart(env, Selector::get_check(self)), false);
    // Both axes are restored separately, because Over made them equal and the selector may have
    // been built with different ones.
    Display::call_set_scaleX(self, Selector::get_xs(self));
    Display::call_set_scaleY(self, Selector::get_ys(self));
    String* empty = env->core()->emptyString;
    // Emptied because Bubble writes no texts for a medal outside 1 to 16; such a bubble then opens
    // blank instead of showing old ones.
    setFieldText(env, self, multinames::title, empty);
    setFieldText(env, self, multinames::detail, empty);
    auto* zone = shownPart(env, Selector::get_zone(self));
    // A fixed value, not a recorded one: the constructor leaves the zone's scale alone, so 0.7
    // applies from the first Out that gets this far.
    Display::call_set_scaleX(zone, 0.7);
    Display::call_set_scaleY(zone, Display::call_get_scaleX(zone));
    return kUndefinedAtom;
}

}  // namespace abcblock::medalselect_base::code
