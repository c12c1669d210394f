// Security's compiled members: the proxy function that carries a call across a sandbox
// bridge. It keeps the function of the other side, the object that function runs on and
// two objects that stand for the two sides' toplevels; a call copies its arguments into
// the function's side, applies the function there and copies what it returns back to the
// calling side. An error the function throws passes on unchanged, so the result is
// copied only when the function returns.

#include "ApiCallsPackage.vantor.system.h"
#include "api/ApiClassLookup.h"
#include "api/system/SandboxBridge.h"
#include "api/system/SecurityClass.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Security = vantor_system_Security;
namespace Proxy = Security::activation::private_createSandboxBridgeProxyFunction;

ScriptObject* vantor_system_Security_statics_private_createSandboxBridgeProxyFunction(
    SecurityClass*, Atom p_targetFunction, Atom p_targetObject, Atom p_inputToplevel, Atom p_outputToplevel,
    MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    Proxy::set_targetFunction(activation, p_targetFunction);
    Proxy::set_targetObject(activation, p_targetObject);
    Proxy::set_inputToplevel(activation, p_inputToplevel);
    Proxy::set_outputToplevel(activation, p_outputToplevel);
    return atomObject(
        bodies::newClosure(env, Security::closure::private_createSandboxBridgeProxyFunction_callAcrossBridge,
                           activation->toAtom()));
}

// The Security class of the closure's own toplevel makes both copies. The function is
// applied as `Function.apply` would: the copies, in order, are its arguments.
Atom vantor_system_Security_closure_private_createSandboxBridgeProxyFunction_callAcrossBridge(
    Atom, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    ScriptObject* activation = bodies::activationOf(env);
    auto* security = static_cast<SecurityClass*>(apiClass(toplevel, Security::classIndex));
    ScriptObject* copies = Security::statics::call_internal_duplicateSandboxBridgeInputArguments(
        security, Proxy::get_inputToplevel(activation), bodies::restArray(env, rest, restCount));
    const Atom function = Proxy::get_targetFunction(activation);
    if (!isObjectAtom(function) || isNullAtom(function)) aotThrowNullReferenceError(env);
    const uint32_t count = copies ? copies->getLengthProperty() : 0;
    BridgeValueBuffer arguments(env->core()->gc, uint64_t(count) + 1);
    arguments.values()[0] = Proxy::get_targetObject(activation);
    for (uint32_t i = 0; i < count; ++i) arguments.values()[i + 1] = copies->getUintProperty(i);
    const Atom result = atomObject(function)->call(int32_t(count), arguments.values());
    return Security::statics::call_internal_duplicateSandboxBridgeOutputArgument(
        security, Proxy::get_outputToplevel(activation), result);
}

}  // namespace abcblock::Api::code
