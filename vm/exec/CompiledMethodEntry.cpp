#include "exec/CompiledMethodEntry.h"

#include "abc/CompiledBlockRecord.h"
#include "abc/PoolObject.h"
#include "exec/Invocation.h"
#include "exec/NativeArgs.h"
#include "methods/MethodEnv.h"
#include "methods/MethodInfo.h"

namespace Quenvar {

namespace {

// The record's invoker for the method of `env`; Error 1001 when the record has none.
const void* invokerOf(MethodEnv* env) {
    MethodInfo* method = env->method();
    const CompiledBlockRecord* record = method->pool() ? method->pool()->compiledRecord : nullptr;
    const int32_t index = method->methodId();
    if (!record || !record->invokers || index < 0 || uint64_t(index) >= record->methodCount ||
        !record->invokers[index])
        throwMethodNotImplemented(env);
    return record->invokers[index];
}

}  // namespace

uint64_t invokeCompiledMethod(MethodEnv* env, int32_t argc, const uint64_t* args) {
    checkArgumentCount(env, argc);
    const auto invoker = reinterpret_cast<CompiledInvoker>(invokerOf(env));
    return invoker(env, argc, args, nullptr, 0);
}

double invokeCompiledMethodForDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    checkArgumentCount(env, argc);
    const auto invoker = reinterpret_cast<CompiledDoubleInvoker>(invokerOf(env));
    return invoker(env, argc, args, nullptr, 0);
}

}  // namespace Quenvar
