// The compiled bodies of ExtensionContext: creation refuses a missing extension id
// before any native work, `call` packs its further arguments into an Array for the
// native call, and the context's script value is refused once the context is disposed.

#include "ApiCode.h"
#include "api/external/ExtensionContextClass.h"
#include "api/external/ExtensionContextObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

void refuseWhenDisposed(ExtensionContextObject* self, MethodEnv* env) {
    if (self->_disposed())
        env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::ExtensionContextDisposed);
}

}  // namespace

ExtensionContextObject* vantor_external_ExtensionContext_statics_createExtensionContext(
    ExtensionContextClass* self, ::Quenvar::String* p_extensionID, ::Quenvar::String* p_contextType,
    MethodEnv* env) {
    if (!p_extensionID) env->toplevel()->throwArgumentError(ErrorId::InvalidParam, "extensionID");
    return self->_createExtensionContext(p_extensionID, p_contextType);
}

Atom vantor_external_ExtensionContext_instance_call(ExtensionContextObject* self,
                                                    ::Quenvar::String* p_functionName, const Atom* rest,
                                                    uint32_t restCount, MethodEnv* env) {
    ArrayObject* arguments = ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
    return self->_call(p_functionName, arguments);
}

Atom vantor_external_ExtensionContext_instance_get_actionScriptData(ExtensionContextObject* self,
                                                                    MethodEnv* env) {
    refuseWhenDisposed(self, env);
    return self->getActionScriptData();
}

Atom vantor_external_ExtensionContext_instance_set_actionScriptData(ExtensionContextObject* self,
                                                                    Atom p_value, MethodEnv* env) {
    refuseWhenDisposed(self, env);
    self->setActionScriptData(p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
