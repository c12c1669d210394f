#pragma once
// Steps the compiled bodies of the builtin classes share: making the functions a
// class initializer installs on its prototype, and hiding them from for-in.

#include <cstdint>
#include <initializer_list>

#include "vm/core/Atom.h"

namespace Quenvar {

class ArrayObject;
class ClassClosure;
class MethodEnv;
class Multiname;
class ScriptObject;
class String;
class Toplevel;

namespace bodies {

// String `index` of the running method's block (0 the empty string).
String* poolString(MethodEnv* env, uint32_t index);

// Multiname `index` of the running method's block, as the block holds it.
Multiname poolName(MethodEnv* env, uint32_t index);

// Multiname `index` of the running method's block, a namespace set with a runtime
// name, completed with `name`.
Multiname poolNameWith(MethodEnv* env, uint32_t index, String* name);

// A function closure of method `methodIndex` of the running method's block, over the
// running method's scope chain with `scope` pushed as its one local entry (a class
// initializer pushes its class object).
Atom newClosure(MethodEnv* env, uint32_t methodIndex, Atom scope);

// The class's `prototype` as a read of that property gives it: TypeError 1009 when
// it is null, 1010 when it is undefined.
ScriptObject* prototypeOf(MethodEnv* env, ClassClosure* classObject);

// What a constructor's call of its base constructor runs on a receiver that is a value
// (a number or a string): the initializer of the base of the constructor's instance
// type, Object's. Answers undefined.
Atom runBaseConstructor(MethodEnv* env, Atom receiver);

// Whether `receiver` is the prototype object of builtin class `classId`.
bool isPrototypeOf(MethodEnv* env, int classId, Atom receiver);

// A new Array of a method's rest arguments, in order.
ArrayObject* restArray(MethodEnv* env, const Atom* rest, uint32_t count);

// A new error of builtin class `classId` with `message` and id 0, thrown.
[[noreturn]] void throwWithMessage(MethodEnv* env, int classId, String* message);

// A new Object with no properties.
ScriptObject* newPlainObject(Toplevel* toplevel);

// Every name a for-in loop over `object` yields, in that order, made not enumerable.
void dontEnumPrototype(ScriptObject* object);

// The innermost scope of a closure: the activation of the method that made it.
ScriptObject* activationOf(MethodEnv* env);

// The scope entry below a closure's activation: the receiver of the method that made it.
ScriptObject* closureReceiver(MethodEnv* env);

// A closure of the running method over `self` and the method's activation.
ScriptObject* closureOver(MethodEnv* env, uint32_t closureIndex, ScriptObject* self,
                          ScriptObject* activation);

struct PrototypeFunction {
    uint32_t name;  // a string of the running method's block
    uint32_t methodIndex;
};
// What a class initializer does with its prototype functions: each is made by
// `newClosure` over the class object and stored on the prototype with an ordinary
// property write, in order; then the prototype's properties are hidden from for-in.
// A name given twice with one method index stores one function under both names.
void installPrototypeFunctions(MethodEnv* env, ClassClosure* classObject,
                               std::initializer_list<PrototypeFunction> functions);

}  // namespace bodies
}  // namespace Quenvar
