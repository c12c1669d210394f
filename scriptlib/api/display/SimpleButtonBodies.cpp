// The compiled constructor of SimpleButton: the base makes the native object (and, for
// a button of a movie, its states), then every state given is set and the button shows
// its up state.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "api/display/SimpleButtonObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_display_SimpleButton_iinit(SimpleButtonObject* self, ScriptObject* p_upState,
                                       ScriptObject* p_overState, ScriptObject* p_downState,
                                       ScriptObject* p_hitTestState, MethodEnv* env) {
    namespace Button = vantor_display_SimpleButton;
    Button::constructBase(self, env);
    if (p_upState) Button::instance::call_set_upState(self, p_upState);
    if (p_overState) Button::instance::call_set_overState(self, p_overState);
    if (p_downState) Button::instance::call_set_downState(self, p_downState);
    if (p_hitTestState) Button::instance::call_set_hitTestState(self, p_hitTestState);
    Button::instance::call_private_updateButton_(self);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
