/*
 * Supplies the values of optional parameters that a native call left out, and raises Error 1001
 * for methods without a handler. Each typed reader starts from defaultAtom, which picks the
 * default out of the method's signature, and then converts that atom: the boolean, numeric and
 * string readers through AvmCore, the pointer and namespace readers by a tag test that gives null
 * for any other kind of atom.
 */
#include "vm/exec/NativeArgs.h"

#include <cstring>

#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

[[noreturn]] void raiseNotImplemented(MethodEnv* env) {
    AvmCore* core = env->core();
    ScopeChain* scope = env->scope();
    Toplevel* toplevel = scope && scope->vtable() ? scope->vtable()->toplevel() : nullptr;
    String* name = core->methodNameOf(env->method());
    if (toplevel) toplevel->throwError(ErrorId::MethodNotImplemented, name);
    // A method bound to no scope has no error classes to raise with: its message goes alone.
    core->throwAtom(stringToAtom(core->formatErrorMessageV(ErrorId::MethodNotImplemented, name)));
}

}  // namespace

Atom NativeArgs::defaultAtom(uint32_t index) const {
    MethodSignature* signature = m_env->method()->getMethodSignature();
    const uint32_t required = signature->requiredParamCount();
    // Defaults are stored for the optional parameters only, counted from 0. With 1 required
    // parameter out of 3, index 2 reads default 0 and index 3 reads default 1, while indexes 1 and
    // 4 have none and give undefined.
    if (index <= required || index > signature->paramCount()) return kUndefinedAtom;
    return signature->getDefaultValue(index - required - 1);
}

void* NativeArgs::defaultPointer(uint32_t index) const {
    // Only null suits an object parameter as its default.
    const Atom value = defaultAtom(index);
    return isObjectAtom(value) ? atomPtr(value) : nullptr;
}

bool NativeArgs::defaultBoolean(uint32_t index) const {
    return AvmCore::toBoolean(defaultAtom(index));
}

int32_t NativeArgs::defaultInteger(uint32_t index) const {
    // Also serves uinteger, which casts the result back: a default of 4294967295 becomes -1 here
    // and 4294967295 again after the cast.
    return m_env->core()->toInt32(defaultAtom(index));
}

double NativeArgs::defaultNumber(uint32_t index) const {
    return m_env->core()->toNumber(defaultAtom(index));
}

String* NativeArgs::defaultString(uint32_t index) const {
    return m_env->core()->coerceToString(defaultAtom(index));
}

Namespace* NativeArgs::defaultNamespace(uint32_t index) const {
    const Atom value = defaultAtom(index);
    return isNamespaceAtom(value) ? atomNamespace(value) : nullptr;
}

uint64_t NativeArgs::notImplemented(MethodEnv* env, int32_t, const uint64_t*) {
    raiseNotImplemented(env);
}

double NativeArgs::notImplementedDouble(MethodEnv* env, int32_t, const uint64_t*) {
    raiseNotImplemented(env);
}

}  // namespace Quenvar
