/*
 * Calls method environments with native-typed argument words and finds the environments that
 * compiled bodies call. Both rest-argument calls share one template, which joins receiver,
 * declared arguments and rest atoms into one contiguous block; they differ only in the entry type
 * they call through. The lookups read a VTable directly or hand the calling frame to the AOT
 * support functions.
 */
#include "vm/exec/TypedCalls.h"

#include <algorithm>

#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/Invocation.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::TypedCalls {

namespace {

// The block of a call with rest arguments: on the stack when it is small, else in the
// collector's scratch memory, which the collector scans like the stack.
template <class Result, class Entry>
Result withRest(MethodEnv* env, const uint64_t* words, uint32_t declared, const Atom* rest,
                uint32_t restCount, Entry entry) {
    constexpr uint32_t kStackWords = 16;
    uint64_t stackWords[kStackWords];
    // The extra word is the receiver, which argc leaves out: with declared 2 and restCount 3 the
    // block has 6 words and the entry gets 5.
    const uint32_t count = declared + 1 + restCount;
    // Declared at function scope, not beside the push, so it still lives while the entry reads a
    // scratch block.
    Zunder::GC::ScratchMarker marker;
    uint64_t* block =
        count <= kStackWords
            ? stackWords
            : static_cast<uint64_t*>(env->core()->gc->pushScratch(sizeof(uint64_t) * count, marker));
    std::copy(words, words + declared + 1, block);
    std::copy(rest, rest + restCount, block + declared + 1);
    return entry(env, int32_t(declared + restCount), block);
}

}  // namespace

uint64_t callWithRest(MethodEnv* env, const uint64_t* words, uint32_t declared, const Atom* rest,
                      uint32_t restCount) {
    return withRest<uint64_t>(env, words, declared, rest, restCount, env->entry);
}

double callDoubleWithRest(MethodEnv* env, const uint64_t* words, uint32_t declared, const Atom* rest,
                          uint32_t restCount) {
    // The entry is stored under the type that returns a word, so it must be cast for the result to
    // be read as a double.
    return withRest<double>(env, words, declared, rest, restCount,
                            MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry));
}

MethodEnv* virtualMethod(ScriptObject* receiver, uint32_t dispatchIndex) {
    return receiver->vtable()->methodEnv(dispatchIndex);
}

ScriptObject* boundMethod(ScriptObject* receiver, uint32_t dispatchIndex) {
    MethodEnv* env = virtualMethod(receiver, dispatchIndex);
    MethodClosureClass* closures = MethodClosureClass::of(env->toplevel());
    // Without the closure class no value can be built; the use of closures below relies on this
    // throw not returning.
    if (!closures)
        env->toplevel()->throwError(ErrorId::MethodNotImplemented, env->core()->methodNameOf(env->method()));
    return closures->create(env, receiver->toAtom());
}

MethodEnv* interfaceMethod(MethodFrame* frame, const CompiledBlockRecord* record, uint32_t methodIndex,
                           ScriptObject* receiver) {
    MethodEnv* caller = aotEnvOf(frame);
    if (!receiver) aotThrowNullReferenceError(caller);
    // The index counts in the pool the running core made for the record, so the record is mapped
    // to that pool first.
    PoolObject* pool = caller->core()->poolForRecord(record);
    return aotResolveInterfaceMethod(frame, pool->methods.get(methodIndex), receiver);
}

MethodEnv* numberMethod(MethodFrame* frame, uint32_t dispatchIndex) {
    return aotNumberMethodEnv(frame, dispatchIndex);
}
MethodEnv* stringMethod(MethodFrame* frame, uint32_t dispatchIndex) {
    return aotStringMethodEnv(frame, dispatchIndex);
}
MethodEnv* namespaceMethod(MethodFrame* frame, uint32_t dispatchIndex) {
    return aotNamespaceMethodEnv(frame, dispatchIndex);
}

MethodEnv* baseConstructor(MethodEnv* env) {
    // Starts from the running constructor's own VTable, not the receiver's, so chained
    // constructors climb one class at a time. The type must have a base.
    return env->vtable()->base()->init();
}

String* poolString(MethodEnv* env, uint32_t index) {
    return aotGetPoolString(env->method()->pool(), index);
}

void storeDeclaredSlotDefaults(MethodEnv* env, ScriptObject* receiver) {
    initSlotDefaults(env, receiver);
}

}  // namespace Quenvar::TypedCalls
