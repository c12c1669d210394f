#pragma once
// What the generated typed helpers of a block stand on: a call of a method environment
// in the unboxed convention with native-typed words, the three ways a compiled body
// finds the environment it calls (a dispatch index of the receiver's VTable, an
// interface method of the calling block, the base class's constructor), and a method
// of the receiver read as a value (its bound closure).
//
// A call's words are the receiver and each declared argument in its native form:
// Booleans 0 or 1, int sign-extended, uint, a double's bits, atoms and pointers as they
// are. The result comes back the same way, or as a double for Number results.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace Quenvar {

class MethodFrame;
struct CompiledBlockRecord;
class ScriptObject;
class String;

namespace TypedCalls {

inline uint64_t word(bool value) {
    return value ? 1 : 0;
}
inline uint64_t word(int32_t value) {
    return uint64_t(int64_t(value));
}
inline uint64_t word(uint32_t value) {
    return value;
}
inline uint64_t word(double value) {
    return std::bit_cast<uint64_t>(value);
}
inline uint64_t word(Atom value) {
    return value;
}
template <class T>
uint64_t word(T* value) {
    return uint64_t(reinterpret_cast<uintptr_t>(value));
}

template <class T>
T result(uint64_t word) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(word));
    else if constexpr (std::is_same_v<T, bool>)
        return word != 0;
    else
        return T(word);
}

inline uint64_t call(MethodEnv* env, int32_t argc, const uint64_t* words) {
    return env->entry(env, argc, words);
}
inline double callDouble(MethodEnv* env, int32_t argc, const uint64_t* words) {
    return MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry)(env, argc, words);
}

// The same for a method with rest arguments: `words` holds the receiver and the
// `declared` parameters, the rest atoms follow them in the block.
uint64_t callWithRest(MethodEnv* env, const uint64_t* words, uint32_t declared, const Atom* rest,
                      uint32_t restCount);
double callDoubleWithRest(MethodEnv* env, const uint64_t* words, uint32_t declared, const Atom* rest,
                          uint32_t restCount);

// The environment at `dispatchIndex` of the receiver's VTable.
MethodEnv* virtualMethod(ScriptObject* receiver, uint32_t dispatchIndex);
// The method at `dispatchIndex` of the receiver's VTable read as a value: the closure
// bound to the receiver that reading the method by name gives (the same one each time
// while it lives).
ScriptObject* boundMethod(ScriptObject* receiver, uint32_t dispatchIndex);
// The receiver's implementation of interface method `methodIndex` of the block of
// `record`, as the running core loaded it (TypeError 1009 for a null receiver).
MethodEnv* interfaceMethod(MethodFrame* frame, const CompiledBlockRecord* record, uint32_t methodIndex,
                           ScriptObject* receiver);
// The environment at `dispatchIndex` of the Number, String or Namespace methods, for a
// receiver that is a value.
MethodEnv* numberMethod(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* stringMethod(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* namespaceMethod(MethodFrame* frame, uint32_t dispatchIndex);
// From a constructor's environment: the constructor of the base class.
MethodEnv* baseConstructor(MethodEnv* env);
// String `index` of the pool of the running method.
String* poolString(MethodEnv* env, uint32_t index);
// The VM's walk over the declared slot defaults of the initializer's type.
void storeDeclaredSlotDefaults(MethodEnv* env, ScriptObject* receiver);

}  // namespace TypedCalls

}  // namespace Quenvar
