// The compiled bodies of StageText, its init options and the hidden StageTextImpl.
//
// The impl stands for the native field on the stage: it keeps keyboard focus changes
// from moving the focus off itself, hands the device keys Back, Menu and Search on to the
// stage (a stage listener that cancels one cancels the key the impl received), and passes
// focus loss and its own soft-keyboard events to the native field. Its key listeners run
// before every other listener on it.

#include <climits>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.text.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/events/SoftKeyboardEventObject.h"
#include "api/text/StageTextImplObject.h"
#include "api/text/StageTextInitOptionsObject.h"
#include "api/text/StageTextObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/api/events/NativeViewListeners.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace StageText = vantor_text_StageText;
namespace TextImpl = vantor_text_StageTextImpl;
namespace Event = vantor_events_Event;
namespace Dispatcher = vantor_events_EventDispatcher;

using eventBodies::eventOf;
using eventBodies::listen;

// ----- StageTextInitOptions

Atom vantor_text_StageTextInitOptions_iinit(StageTextInitOptionsObject* self, bool p_multiline,
                                            MethodEnv* env) {
    vantor_text_StageTextInitOptions::constructBase(self, env);
    vantor_text_StageTextInitOptions::instance::call_set_multiline(self, p_multiline);
    return kUndefinedAtom;
}

// ----- StageText

Atom vantor_text_StageText_iinit(StageTextObject* self, StageTextInitOptionsObject* p_initOptions,
                                 MethodEnv* env) {
    StageTextInitOptionsObject* options = p_initOptions;
    if (!options)
        options = static_cast<StageTextInitOptionsObject*>(constructBlockClass(
            env->toplevel(), ClassBlock::Api, vantor_text_StageTextInitOptions::classIndex, {kFalseAtom}));
    StageText::constructBase(self, nullptr, env);
    StageText::instance::call_init(self, options);
    return kUndefinedAtom;
}

// ----- StageTextImpl

Atom vantor_text_StageTextImpl_iinit(StageTextImplObject* self, MethodEnv* env) {
    TextImpl::constructBase(self, env);
    vantor_display_InteractiveObject::instance::call_set_focusRect(self, kFalseAtom);
    vantor_display_InteractiveObject::instance::call_set_tabIndex(self, -1);
    vantor_display_InteractiveObject::instance::call_set_tabEnabled(self, true);
    listen(env, self, strings::keyFocusChange, multinames::onKeyFocusChange, 0);
    listen(env, self, strings::keyDown, multinames::onKeyDown, INT_MAX);
    listen(env, self, strings::keyUp, multinames::onKeyUp, INT_MAX);
    TextImpl::instance::call_addMyListeners(self);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_onKeyFocusChange(StageTextImplObject*, ScriptObject* p_event,
                                                         MethodEnv* env) {
    Event::instance::call_preventDefault(eventOf(env, p_event));
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_onKeyDown(StageTextImplObject* self, ScriptObject* p_event,
                                                  MethodEnv* env) {
    eventBodies::forwardDeviceKeyDown(env, self, p_event);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_onKeyUp(StageTextImplObject* self, ScriptObject* p_event,
                                                MethodEnv* env) {
    eventBodies::forwardDeviceKeyUp(env, self, p_event);
    return kUndefinedAtom;
}

// The stage is read without a check: off stage this fails with TypeError 1009, which the
// native caller drops.
Atom vantor_text_StageTextImpl_instance_addFullScreenListeners(StageTextImplObject* self, MethodEnv* env) {
    ScriptObject* stage = vantor_display_DisplayObject::instance::call_get_stage(self);
    if (!stage) env->throwNullOrUndefinedError(kNullObjectAtom);
    const Atom listener = eventBodies::getProperty(env, self->toAtom(), multinames::onFullScreenEvent);
    Dispatcher::instance::call_addEventListener(static_cast<EventDispatcherObject*>(stage),
                                                bodies::poolString(env, strings::fullScreen),
                                                atomObject(listener), false, 0, false);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_removeFullScreenListeners(StageTextImplObject* self, MethodEnv* env) {
    ScriptObject* stage = vantor_display_DisplayObject::instance::call_get_stage(self);
    if (!stage) env->throwNullOrUndefinedError(kNullObjectAtom);
    const Atom listener = eventBodies::getProperty(env, self->toAtom(), multinames::onFullScreenEvent);
    Dispatcher::instance::call_removeEventListener(static_cast<EventDispatcherObject*>(stage),
                                                   bodies::poolString(env, strings::fullScreen),
                                                   atomObject(listener), false);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_onFullScreenEvent(StageTextImplObject* self, ScriptObject*,
                                                          MethodEnv*) {
    TextImpl::instance::call_onNativeDisplayStateChangeForStage(self);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_instance_focusOutHandler(StageTextImplObject* self, ScriptObject* p_event,
                                                        MethodEnv* env) {
    Event::instance::call_stopImmediatePropagation(eventOf(env, p_event));
    TextImpl::instance::call_onNativeFocusOut(self);
    return kUndefinedAtom;
}

// "focusOut" to focusOutHandler, and the impl's own soft-keyboard events, each stopped
// where it is and handed to the native field, through closures over the impl.
Atom vantor_text_StageTextImpl_instance_addMyListeners(StageTextImplObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    TextImpl::activation::addMyListeners::set_impl(activation, self);
    listen(env, self, strings::focusOut, multinames::focusOutHandler, 0);
    struct Row {
        uint32_t type;
        uint32_t closure;
    };
    const Row rows[] = {
        {strings::softKeyboardActivate, TextImpl::closure::addMyListeners_onSoftKeyboardActivate},
        {strings::softKeyboardActivating, TextImpl::closure::addMyListeners_onSoftKeyboardActivating},
        {strings::softKeyboardDeactivate, TextImpl::closure::addMyListeners_onSoftKeyboardDeactivate},
    };
    for (const Row& row : rows)
        Dispatcher::instance::call_addEventListener(self, bodies::poolString(env, row.type),
                                                    bodies::closureOver(env, row.closure, self, activation),
                                                    false, 0, false);
    return kUndefinedAtom;
}

namespace {

// The impl a closure of addMyListeners was made over.
StageTextImplObject* closureImpl(MethodEnv* env) {
    ScriptObject* activation = bodies::activationOf(env);
    return static_cast<StageTextImplObject*>(TextImpl::activation::addMyListeners::get_impl(activation));
}

}  // namespace

Atom vantor_text_StageTextImpl_closure_addMyListeners_onSoftKeyboardActivate(Atom, ScriptObject* p_event,
                                                                             MethodEnv* env) {
    Event::instance::call_stopImmediatePropagation(eventOf(env, p_event));
    TextImpl::instance::call_onNativeSoftKeyboardActivate(closureImpl(env));
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_closure_addMyListeners_onSoftKeyboardActivating(Atom, ScriptObject* p_event,
                                                                               MethodEnv* env) {
    EventObject* event = eventOf(env, p_event);
    Event::instance::call_stopImmediatePropagation(event);
    if (TextImpl::instance::call_onNativeSoftKeyboardActivating(closureImpl(env)))
        Event::instance::call_preventDefault(event);
    return kUndefinedAtom;
}

Atom vantor_text_StageTextImpl_closure_addMyListeners_onSoftKeyboardDeactivate(Atom, ScriptObject* p_event,
                                                                               MethodEnv* env) {
    auto* event = static_cast<SoftKeyboardEventObject*>(eventOf(env, p_event));
    Event::instance::call_stopImmediatePropagation(event);
    TextImpl::instance::call_onNativeSoftKeyboardDeactivate(
        closureImpl(env), vantor_events_SoftKeyboardEvent::instance::call_get_triggerType(event));
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
