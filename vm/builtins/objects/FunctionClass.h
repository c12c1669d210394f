#pragma once
// The class object of Function. Made while the core script creates its classes, after
// Object and Class; its constructor completes the links between the root objects:
// Function.prototype is an empty function that delegates to Object.prototype, the
// global object delegates to Object.prototype and the Object class object to the Class
// prototype. Until then the global object has no delegate.
//
// Called or constructed, it gives a new empty function; with any argument it raises
// EvalError 1066 (no function is made from text).

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FunctionObject;

class FunctionClass : public ClassClosure {
public:
    explicit FunctionClass(VTable* classVTable);

    // As construct.
    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // A new function that does nothing, made by the script static `createEmptyFunction`
    // with this class as receiver; Error 1001 when the class has no such method.
    FunctionObject* createEmptyFunction();
    // The same through any Function class object; null when it is null or has no such
    // method.
    static ScriptObject* newEmptyFunction(ScriptObject* functionClass);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Function::statics::Slots m_slots;
};

}  // namespace Quenvar
