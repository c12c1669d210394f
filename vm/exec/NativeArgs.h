#pragma once
// What the generated argument thunks of native methods are made of.
//
// A native method is called in the unboxed convention: its environment, the number of
// arguments without the receiver, and a block of 8-byte slots (the receiver, each
// declared parameter in its native form, then every extra argument as its atom). The
// caller fills only the arguments actually passed, so a thunk reads each optional
// parameter that was left out from the default its signature holds, converted to the
// parameter's native form. The generated thunk of a method is one call of its handler
// with one `NativeArgs` read per parameter; the handler's result goes back as a 64-bit
// word (`word`), or as a double for Number results.
//
// Native forms: `*` and Object as the atom (Object carries null and undefined as the
// null object atom), Boolean as 0/1, int and uint as 32-bit integers, Number as a
// double, String, Namespace and objects as pointers (null for null).
//
// The compiled methods of a block are called through invokers of the same make: the
// invocation entry has filled every parameter and made the rest or arguments array, so
// an invoker reads every slot as given and takes the array's elements separately.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vm/core/Atom.h"

namespace Quenvar {

class MethodEnv;
class Namespace;
class ScriptObject;
class String;

class NativeArgs {
public:
    NativeArgs(MethodEnv* env, int32_t argc, const uint64_t* args) : m_env(env), m_argc(argc), m_args(args) {}

    // The receiver in the native form the handler takes.
    template <class T>
    T receiver() const {
        if constexpr (std::is_same_v<T, double>)
            return slotDouble(0);
        else if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(reinterpret_cast<void*>(m_args[0]));
        else
            return T(m_args[0]);
    }

    // Declared parameter `index` (1 = the first), or its default when it was left out.
    Atom atom(uint32_t index) const { return passed(index) ? Atom(m_args[index]) : defaultAtom(index); }
    Atom object(uint32_t index) const {
        const Atom value = atom(index);
        return isNullOrUndefinedAtom(value) ? kNullObjectAtom : value;
    }
    bool boolean(uint32_t index) const {
        return passed(index) ? int32_t(m_args[index]) != 0 : defaultBoolean(index);
    }
    int32_t integer(uint32_t index) const {
        return passed(index) ? int32_t(m_args[index]) : defaultInteger(index);
    }
    uint32_t uinteger(uint32_t index) const {
        return passed(index) ? uint32_t(m_args[index]) : uint32_t(defaultInteger(index));
    }
    double number(uint32_t index) const { return passed(index) ? slotDouble(index) : defaultNumber(index); }
    String* string(uint32_t index) const {
        return passed(index) ? reinterpret_cast<String*>(m_args[index]) : defaultString(index);
    }
    Namespace* ns(uint32_t index) const {
        return passed(index) ? reinterpret_cast<Namespace*>(m_args[index]) : defaultNamespace(index);
    }
    template <class T>
    T* pointer(uint32_t index) const {
        return static_cast<T*>(passed(index) ? reinterpret_cast<void*>(m_args[index])
                                             : defaultPointer(index));
    }

    // The extra arguments after `paramCount` declared parameters, as atoms.
    const Atom* rest(uint32_t paramCount) const {
        return reinterpret_cast<const Atom*>(m_args + 1 + paramCount);
    }
    uint32_t restCount(uint32_t paramCount) const {
        return m_argc > int32_t(paramCount) ? uint32_t(m_argc) - paramCount : 0;
    }

    // A handler's result as the 64-bit word the convention returns.
    static uint64_t word(bool value) { return value ? 1 : 0; }
    static uint64_t word(int32_t value) { return uint64_t(int64_t(value)); }
    static uint64_t word(uint32_t value) { return value; }
    static uint64_t word(Atom value) { return value; }
    template <class T>
    static uint64_t word(T* value) {
        return reinterpret_cast<uint64_t>(value);
    }

    // The thunks of native methods whose handlers are not written yet: they raise
    // Error 1001 "The method %1 is not implemented." with the method's name.
    [[noreturn]] static uint64_t notImplemented(MethodEnv* env, int32_t argc, const uint64_t* args);
    [[noreturn]] static double notImplementedDouble(MethodEnv* env, int32_t argc, const uint64_t* args);

private:
    bool passed(uint32_t index) const { return int32_t(index) <= m_argc; }
    double slotDouble(uint32_t index) const {
        double value;
        std::memcpy(&value, &m_args[index], sizeof value);
        return value;
    }
    // The signature's default of a parameter that was left out, in the parameter's
    // native form; a parameter without one cannot be left out once the argument count
    // is checked.
    Atom defaultAtom(uint32_t index) const;
    void* defaultPointer(uint32_t index) const;
    bool defaultBoolean(uint32_t index) const;
    int32_t defaultInteger(uint32_t index) const;
    double defaultNumber(uint32_t index) const;
    String* defaultString(uint32_t index) const;
    Namespace* defaultNamespace(uint32_t index) const;

    MethodEnv* m_env;
    int32_t m_argc;
    const uint64_t* m_args;
};

// The signatures of the functions a native-method row and a block's invoker table
// hold; both are kept as untyped pointers there.
using NativeThunk = uint64_t (*)(MethodEnv* env, int32_t argc, const uint64_t* args);
using NativeDoubleThunk = double (*)(MethodEnv* env, int32_t argc, const uint64_t* args);
using CompiledInvoker = uint64_t (*)(MethodEnv* env, int32_t argc, const uint64_t* args, const Atom* rest,
                                     uint32_t restCount);
using CompiledDoubleInvoker = double (*)(MethodEnv* env, int32_t argc, const uint64_t* args, const Atom* rest,
                                         uint32_t restCount);

}  // namespace Quenvar
