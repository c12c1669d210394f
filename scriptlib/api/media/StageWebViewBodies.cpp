// The compiled bodies of StageWebView and its hidden StageWebViewImpl.
//
// The impl stands for the native web view on the stage: it keeps keyboard focus changes
// from moving the focus off itself, takes the focus back when it moved to one of its own
// children, tells the native view when the focus leaves for anything else, and hands the
// device keys Back, Menu and Search on to the stage. Its key listeners run before every
// other listener on it.

#include <climits>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/display/DisplayObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventObject.h"
#include "api/media/StageWebViewImplObject.h"
#include "api/media/StageWebViewObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/api/events/NativeViewListeners.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace StageWebView = vantor_media_StageWebView;
namespace WebImpl = vantor_media_StageWebViewImpl;
namespace Dispatcher = vantor_events_EventDispatcher;

using eventBodies::eventOf;
using eventBodies::listen;

// ----- StageWebView

Atom vantor_media_StageWebView_iinit(StageWebViewObject* self, bool p_useNative, MethodEnv* env) {
    StageWebView::constructBase(self, nullptr, env);
    StageWebView::instance::call_init(self, p_useNative);
    return kUndefinedAtom;
}

// ----- StageWebViewImpl

Atom vantor_media_StageWebViewImpl_iinit(StageWebViewImplObject* self, MethodEnv* env) {
    WebImpl::constructBase(self, env);
    vantor_display_InteractiveObject::instance::call_set_focusRect(self, kFalseAtom);
    vantor_display_InteractiveObject::instance::call_set_tabIndex(self, -1);
    vantor_display_InteractiveObject::instance::call_set_tabEnabled(self, true);
    listen(env, self, strings::keyFocusChange, multinames::onKeyFocusChange, 0);
    listen(env, self, strings::focusOut, multinames::onFocusOut, 0);
    listen(env, self, strings::keyDown, multinames::onKeyDown, INT_MAX);
    listen(env, self, strings::keyUp, multinames::onKeyUp, INT_MAX);
    return kUndefinedAtom;
}

Atom vantor_media_StageWebViewImpl_instance_onKeyFocusChange(StageWebViewImplObject*, ScriptObject* p_event,
                                                             MethodEnv* env) {
    vantor_events_Event::instance::call_preventDefault(eventOf(env, p_event));
    return kUndefinedAtom;
}

Atom vantor_media_StageWebViewImpl_instance_onFocusOut(StageWebViewImplObject* self, ScriptObject* p_event,
                                                       MethodEnv* env) {
    auto* event = eventOf(env, p_event);
    ScriptObject* related = vantor_events_FocusEvent::instance::call_get_relatedObject(event);
    if (related && vantor_display_DisplayObjectContainer::instance::call_contains(
                       self, static_cast<DisplayObject*>(related))) {
        if (ScriptObject* stage = vantor_display_DisplayObject::instance::call_get_stage(self))
            vantor_display_Stage::instance::call_set_focus(static_cast<StageObject*>(stage), self);
        return kUndefinedAtom;
    }
    WebImpl::instance::call_onNativeFocusOut(self);
    return kUndefinedAtom;
}

Atom vantor_media_StageWebViewImpl_instance_onKeyDown(StageWebViewImplObject* self, ScriptObject* p_event,
                                                      MethodEnv* env) {
    eventBodies::forwardDeviceKeyDown(env, self, p_event);
    return kUndefinedAtom;
}

Atom vantor_media_StageWebViewImpl_instance_onKeyUp(StageWebViewImplObject* self, ScriptObject* p_event,
                                                    MethodEnv* env) {
    eventBodies::forwardDeviceKeyUp(env, self, p_event);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
