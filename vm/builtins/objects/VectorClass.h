#pragma once
// The class objects of the Vector family: the generic `Vector`, whose one job is type
// application (`Vector.<T>`), and the typed classes, one per element kind. Every
// `Vector.<T>` for a class T other than int, uint and Number is an ObjectVectorClass
// made on demand, with its own element type, and cached weakly per element class in the
// domain of the element type's pool.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ArrayObject;
class String;
class Traits;

template <class Kind>
class TypedVectorClass : public ClassClosure {
public:
    using Object = typename Kind::Object;

    explicit TypedVectorClass(VTable* classVTable);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // `Vector.<T>(value)`: the value itself when it is already such a vector, else a new
    // vector of its elements.
    Atom call(int argc, Atom* argv) override;
    // `new Vector.<T>(length, fixed)`.
    Atom construct(int argc, Atom* argv) override;

    // A new vector of `length` default elements.
    Object* newVector(uint32_t length = 0, bool fixed = false);
    Atom newVectorFromObject(ScriptObject* source, uint32_t count);

    Traits* elementType() const { return m_elementType; }
    void setElementType(Traits* type) { m_elementType = type; }

    // ----- static natives, shared by the four kinds: the Array algorithms on o
    bool _every(Atom o, ScriptObject* callback, Atom thisObject);
    bool _some(Atom o, ScriptObject* callback, Atom thisObject);
    void _forEach(Atom o, ScriptObject* callback, Atom thisObject);
    Atom _sort(Atom o, ScriptObject* args);

protected:
    // Stores the class in its builtin slot when that is still empty.
    void registerBuiltin();

private:
    Zunder::GCMember<Traits> m_elementType;
};

extern template class TypedVectorClass<IntVectorKind>;
extern template class TypedVectorClass<UIntVectorKind>;
extern template class TypedVectorClass<DoubleVectorKind>;
extern template class TypedVectorClass<ObjectVectorKind>;

class IntVectorClass final : public TypedVectorClass<IntVectorKind> {
public:
    explicit IntVectorClass(VTable* classVTable);
};
class UIntVectorClass final : public TypedVectorClass<UIntVectorKind> {
public:
    explicit UIntVectorClass(VTable* classVTable);
};
class DoubleVectorClass final : public TypedVectorClass<DoubleVectorKind> {
public:
    explicit DoubleVectorClass(VTable* classVTable);
};
// `Vector.<*>` and every specialised `Vector.<T>`.
class ObjectVectorClass final : public TypedVectorClass<ObjectVectorKind> {
public:
    explicit ObjectVectorClass(VTable* classVTable);
};

class VectorClass final : public ClassClosure {
public:
    static constexpr int kClassId = 10;

    explicit VectorClass(VTable* classVTable);

    // TypeError 1007: only a type application can be constructed.
    Atom construct(int argc, Atom* argv) override;
    Atom applyTypeArgs(int argc, Atom* argv) override;

    // The vector class of element class `elementClass`; null gives `Vector.<*>`.
    ClassClosure* getTypedVectorClass(ScriptObject* elementClass);
    static String* makeVectorClassName(AvmCore* core, Traits* elementType);
    // A new vector of `length` default elements, not fixed.
    ScriptObject* newVector(ScriptObject* elementClass, uint32_t length = 0);

    static VectorClass* of(Toplevel* toplevel);
};

}  // namespace Quenvar
