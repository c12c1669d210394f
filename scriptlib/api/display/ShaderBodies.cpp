// The compiled bodies of the shader classes: the constructors, and Shader's byteCode
// setter, which makes a ShaderData of the byte code.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCode.h"
#include "api/ApiClassLookup.h"
#include "api/display/shader/ShaderDataObject.h"
#include "api/display/shader/ShaderJobObject.h"
#include "api/display/shader/ShaderObject.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_display_Shader_iinit(ShaderObject* self, ScriptObject* p_code, MethodEnv* env) {
    vantor_display_Shader::constructBase(self, env);
    if (p_code) vantor_display_Shader::instance::call_set_byteCode(self, p_code);
    return kUndefinedAtom;
}

// A null byte code reaches the ShaderData, which refuses it; `data` then stays.
Atom vantor_display_Shader_instance_set_byteCode(ShaderObject* self, ScriptObject* p_value, MethodEnv* env) {
    ScriptObject* data =
        constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_display_ShaderData::classIndex,
                            {p_value ? p_value->toAtom() : kNullObjectAtom});
    vantor_display_Shader::instance::call_set_data(self, static_cast<ShaderDataObject*>(data));
    return kUndefinedAtom;
}

Atom vantor_display_ShaderData_iinit(ShaderDataObject* self, ScriptObject* p_byteCode, MethodEnv* env) {
    vantor_display_ShaderData::constructBase(self, env);
    vantor_display_ShaderData::instance::call_private_setByteCode_(self, p_byteCode);
    return kUndefinedAtom;
}

// The shader is set when given and the target when it converts to true; the size always.
Atom vantor_display_ShaderJob_iinit(ShaderJobObject* self, ShaderObject* p_shader, Atom p_target,
                                    int32_t p_width, int32_t p_height, MethodEnv* env) {
    namespace Instance = vantor_display_ShaderJob::instance;
    vantor_display_ShaderJob::constructBase(self, nullptr, env);
    if (p_shader) Instance::call_set_shader(self, p_shader);
    if (AvmCore::toBoolean(p_target)) Instance::call_set_target(self, p_target);
    Instance::call_set_width(self, p_width);
    Instance::call_set_height(self, p_height);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
