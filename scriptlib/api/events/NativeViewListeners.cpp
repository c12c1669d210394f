#include "scriptlib/api/events/NativeViewListeners.h"

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/methods/MethodEnv.h"

namespace Quenvar::eventBodies {

namespace {

namespace Api = abcblock::Api;

constexpr uint32_t kBackKey = 16777238;
constexpr uint32_t kMenuKey = 16777234;
constexpr uint32_t kSearchKey = 16777247;

KeyboardEventObject* deviceKeyEvent(MethodEnv* env, ScriptObject* event) {
    if (!event) env->throwNullOrUndefinedError(kNullObjectAtom);
    auto* key = static_cast<KeyboardEventObject*>(event);
    const uint32_t code = Api::vantor_events_KeyboardEvent::instance::call_get_keyCode(key);
    return code == kBackKey || code == kMenuKey || code == kSearchKey ? key : nullptr;
}

}  // namespace

void listen(MethodEnv* env, EventDispatcherObject* self, uint32_t type, uint32_t method, int32_t priority) {
    const Atom listener = getProperty(env, self->toAtom(), method);
    Api::vantor_events_EventDispatcher::instance::call_addEventListener(
        self, bodies::poolString(env, type), atomObject(listener), false, priority, false);
}

EventObject* eventOf(MethodEnv* env, ScriptObject* event) {
    if (!event) env->throwNullOrUndefinedError(kNullObjectAtom);
    return static_cast<EventObject*>(event);
}

void forwardDeviceKeyDown(MethodEnv* env, DisplayObject* self, ScriptObject* event) {
    KeyboardEventObject* key = deviceKeyEvent(env, event);
    if (!key) return;
    if (ScriptObject* stage = Api::vantor_display_DisplayObject::instance::call_get_stage(self)) {
        const bool allowed = Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(
            static_cast<EventDispatcherObject*>(stage), key);
        Api::vantor_events_Event::instance::call_stopImmediatePropagation(key);
        if (allowed) return;
    } else {
        Api::vantor_events_Event::instance::call_stopImmediatePropagation(key);
    }
    Api::vantor_events_Event::instance::call_preventDefault(key);
}

void forwardDeviceKeyUp(MethodEnv* env, DisplayObject* self, ScriptObject* event) {
    KeyboardEventObject* key = deviceKeyEvent(env, event);
    if (!key) return;
    if (ScriptObject* stage = Api::vantor_display_DisplayObject::instance::call_get_stage(self))
        Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(
            static_cast<EventDispatcherObject*>(stage), key);
    Api::vantor_events_Event::instance::call_stopImmediatePropagation(key);
}

}  // namespace Quenvar::eventBodies
