#pragma once
// The class object of Object. It makes the plain objects the whole engine creates, and
// holds the statics the script half of Object calls with its receiver passed
// explicitly. Object.prototype, made by the constructor, ends every prototype chain.
//
// Called or constructed with a value that is neither null nor undefined, Object gives
// that value back as it is (primitives are not wrapped); otherwise a new plain object.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class ObjectClass : public ClassClosure {
public:
    explicit ObjectClass(VTable* classVTable);

    // A new plain object of the Object type whose delegate is Object.prototype.
    ScriptObject* construct();
    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // Once the Class prototype exists (the Function class object calls this when it is
    // made): `global` delegates to Object.prototype, this class object to Class's
    // prototype.
    void initPrototype(ScriptObject* global);

    // ----- natives of the script half; `o` is the receiver, a null name means "null"
    bool _hasOwnProperty(Atom o, String* name);
    bool _propertyIsEnumerable(Atom o, String* name);
    void _setPropertyIsEnumerable(Atom o, String* name, bool enumerable);
    bool _isPrototypeOf(Atom o, Atom value);
    String* _toString(Atom o);

private:
    String* propertyName(String* name);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Object::statics::Slots m_slots;
};

}  // namespace Quenvar
