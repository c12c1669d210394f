#pragma once
// Operations on script values that both the interpreter and compiled code perform.
//
// Most come in two forms that differ only in where the toplevel comes from: given
// directly, or taken from a method environment (the toplevel of its scope chain's
// VTable). Every error is raised as a script exception and does not return.
//
// argv arrays follow the atom calling convention: argv[0] is the receiver slot and
// argv[1..argc] the arguments. They are the caller's operand slots, and the
// operations may overwrite argv[0] as described.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/abc/Binding.h"
#include "vm/core/Atom.h"
#include "vm/exec/DomainMemoryOperations.h"

namespace Quenvar {

class AbcEnv;
class AvmCore;
class MethodEnv;
class MethodFrame;
class Multiname;
class ScriptObject;
class Toplevel;
class Traits;
class VTable;

// The interpreter's add operator. Two integers add in the full integer payload and
// fall back to a double only outside it; two numbers add as doubles; a string or a Date
// on either side concatenates; two E4X values make a list of both; anything else is
// converted to primitives first.
Atom interpAdd(AvmCore* core, Atom a, Atom b);

// ----- calls and construction through bindings

// Calls the property `name` of `base`, whose binding in the type of `vtable` (the
// base's VTable) is `binding`:
//   method              the base goes into argv[0] and the method runs;
//   slot                the slot's value is called; one that is no object is TypeError 1006;
//   getter (and setter) the getter runs on the base and its result is called (1006 for
//                       a result that is no object);
//   setter only         ReferenceError 1077 naming the property and the type;
//   none                an object's own callProperty; for a primitive, the name is read
//                       from its prototype and called (1006 for anything but an object).
// TypeError 1006 always names "value", whatever was called.
Atom callproperty(Toplevel* toplevel, Atom base, const Multiname* name, int argc, Atom* argv, VTable* vtable,
                  Binding binding);

// Constructs the property `name` of the base in argv[0], bound in the type of `vtable`:
//   method              TypeError 1064 naming the method;
//   slot                a class or function value is constructed. Other values: code of
//                       content versions before 2 gets TypeError 1115 naming the property;
//                       newer code gets TypeError 1007 for null and constructs any other
//                       object through its own construct operation;
//   getter (and setter) the getter's result is constructed; 1007 when it is no object;
//   setter only         ReferenceError 1077;
//   none                the base object, or a primitive's prototype, replaces argv[0]
//                       and the value of the name on it is constructed (1007 when it is
//                       no object).
Atom constructprop(Toplevel* toplevel, const Multiname* name, int argc, Atom* argv, VTable* vtable);

// The binding `Toplevel::getBindingInTraits` answers: kNoBinding for a null type or a
// name that is an attribute, runtime-qualified or lacks a name or namespace; TypeError
// 1008 when a namespace set finds more than one binding.
Binding getBinding(Toplevel* toplevel, Traits* type, const Multiname* name);

// ----- types

// The VTable a value's bindings are looked up in: an object's own, the instance VTable
// of String, Namespace, Boolean or Number for primitives (null while that class does not
// exist). Unlike `Toplevel::toVTable`, undefined raises TypeError 1010 and null TypeError
// 1009.
VTable* toVTable(Toplevel* toplevel, Atom value);
VTable* toVTable(MethodEnv* env, Atom value);

// The factory's `applyTypeArgs` with the type arguments in argv[1..argc]; TypeError 1127
// when the factory is no object.
Atom applytype(Toplevel* toplevel, Atom factory, int argc, Atom* argv);
Atom applytype(MethodEnv* env, Atom factory, int argc, Atom* argv);

// TypeError 1006 naming "value".
[[noreturn]] void throwNotAFunction(MethodEnv* env);

// ----- definitions by name, with the block's cache

// One entry of a block environment's definition cache: the global object of the script
// that defines the block's multiname with the entry's index, null until found.
using DefinitionCacheSlot = Zunder::RCMember<ScriptObject>;

// The cache entry of multiname `index` of `abcEnv`'s block (below the pool's multiname
// count).
DefinitionCacheSlot* definitionCacheSlot(AbcEnv* abcEnv, uint32_t index);

// Finds the global object defining the multiname of `slot` through the environment
// running in `frame` (running the defining script's initializer the first time; the
// lookup's ReferenceErrors otherwise), stores it into the slot and answers it. The slot
// must be an entry of that environment's block cache.
ScriptObject* aotFinddef(DefinitionCacheSlot* slot, MethodFrame* frame);
// The slot's global object, found by aotFinddef while the slot is empty.
inline ScriptObject* finddefCached(DefinitionCacheSlot* slot, MethodFrame* frame) {
    if (ScriptObject* global = slot->get()) return global;
    return aotFinddef(slot, frame);
}
// The global object defining multiname `multinameIndex` of the block running in `env`,
// through that block's definition cache: found (as aotFinddef finds it) and stored the
// first time, read from the cache after that.
ScriptObject* finddefCached(MethodEnv* env, uint32_t multinameIndex);

// ----- coercion (`Toplevel::coerce` converts to any type)

// Null and undefined pass; any other value must be an object of `type` or a subtype,
// else TypeError 1034.
void aotCoerceObject(MethodEnv* env, Atom value, Traits* type);
// Null, undefined and namespaces pass; anything else is TypeError 1034 naming Namespace.
void aotCoerceNamespace(MethodEnv* env, Atom value);
// TypeError 1034 "Type Coercion failed: cannot convert %1 to %2." for the value and type.
[[noreturn]] void throwCoerceError(MethodEnv* env, Atom value, Traits* type);

}  // namespace Quenvar
