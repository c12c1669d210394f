#include "exec/TypedCalls.h"

#include "abc/PoolObject.h"
#include "abc/VTable.h"
#include "exec/AotSupport.h"
#include "exec/Invocation.h"
#include "methods/MethodInfo.h"
#include "runtime/ScriptObject.h"

namespace Quenvar::TypedCalls {

MethodEnv* virtualMethod(ScriptObject* receiver, uint32_t dispatchIndex) {
    return receiver->vtable()->methodEnv(dispatchIndex);
}

MethodEnv* interfaceMethod(MethodFrame* frame, uint32_t methodIndex, ScriptObject* receiver) {
    MethodEnv* caller = aotEnvOf(frame);
    if (!receiver) aotThrowNullReferenceError(caller);
    return aotResolveInterfaceMethod(frame, caller->method()->pool()->methods.get(methodIndex), receiver);
}

MethodEnv* baseConstructor(MethodEnv* env) { return env->vtable()->base()->init(); }

String* poolString(MethodEnv* env, uint32_t index) { return aotGetPoolString(env->method()->pool(), index); }

void storeDeclaredSlotDefaults(MethodEnv* env, ScriptObject* receiver) { initSlotDefaults(env, receiver); }

}  // namespace Quenvar::TypedCalls
