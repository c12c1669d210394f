#include "vm/builtins/objects/VectorClass.h"

#include <cassert>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/numbers/IntClass.h"
#include "vm/builtins/numbers/NumberClass.h"
#include "vm/builtins/numbers/UIntClass.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Vectors are made only by their classes' construct operations; the generic path
// cannot lay one out.
ScriptObject* cantInstantiateVector(ScriptObject* classObject) {
    classObject->toplevel()->throwTypeError(ErrorId::CorruptAbc);
}

ClassClosure* builtinClassClosure(Toplevel* toplevel, int classId) {
    ScriptObject* made = toplevel->builtinClass(classId);
    return made ? made->asClassClosure() : nullptr;
}

Traits* instanceTypeOfClass(Toplevel* toplevel, int classId) {
    ClassClosure* made = builtinClassClosure(toplevel, classId);
    return made && made->ivtable() ? made->ivtable()->traits() : nullptr;
}

}  // namespace

// ----- TypedVectorClass

template <class Kind>
TypedVectorClass<Kind>::TypedVectorClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateVector) {
    createVanillaPrototype();
}

template <class Kind>
bool TypedVectorClass<Kind>::gcTrace(Zunder::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_elementType);
    return false;
}

template <class Kind>
void TypedVectorClass<Kind>::registerBuiltin() {
    Toplevel* toplevel = this->toplevel();
    if (ClassManifest* manifest = toplevel->classManifest()) manifest->setClass(Kind::kClassId, this);
}

template <class Kind>
typename TypedVectorClass<Kind>::Object* TypedVectorClass<Kind>::newVector(uint32_t length, bool fixed) {
    VTable* instances = ivtable();
    const size_t total = instances->traits()->totalSize();
    assert(total >= sizeof(Object) && "the type is laid out for a vector instance");
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    auto* vector = new (gc, total - sizeof(Object)) Object(instances, prototypePtr());
    vector->setVectorClass(this);
    if (length != 0) vector->setLength(length);
    vector->set_fixed(fixed);
    return vector;
}

template <class Kind>
Atom TypedVectorClass<Kind>::construct(int argc, Atom* argv) {
    uint32_t length = 0;
    bool fixed = false;
    if (argc >= 1) length = uint32_t(core()->toInt32(argv[1]));
    if (argc >= 2) fixed = AvmCore::toBoolean(argv[2]);
    if (argc >= 3) ivtable()->init()->argcError(argc);
    return newVector(length, fixed)->toAtom();
}

template <class Kind>
Atom TypedVectorClass<Kind>::call(int argc, Atom* argv) {
    if (argc != 1)
        toplevel()->throwArgumentError(ErrorId::CoercionArgumentCountMismatch, core()->intToString(argc));
    const Atom value = argv[1];
    Traits* type = ivtable()->traits();
    if (core()->istype(value, type)) return value;
    if (!isObjectAtom(value) || value == kNullObjectAtom)
        toplevel()->throwTypeError(ErrorId::TypeCoercionFailed, core()->atomToErrorString(value),
                                   core()->traitsToErrorString(type));
    ScriptObject* source = atomObject(value);
    return newVectorFromObject(source, source->getLengthProperty());
}

template <class Kind>
Atom TypedVectorClass<Kind>::newVectorFromObject(ScriptObject* source, uint32_t count) {
    Object* vector = newVector();
    vector->spliceFromObject(0, count, 0, source, 0);
    return vector->toAtom();
}

template <class Kind>
bool TypedVectorClass<Kind>::_every(Atom o, ScriptObject* callback, Atom thisObject) {
    return ArrayClass::of(toplevel())->_every(o, callback, thisObject);
}

template <class Kind>
bool TypedVectorClass<Kind>::_some(Atom o, ScriptObject* callback, Atom thisObject) {
    return ArrayClass::of(toplevel())->_some(o, callback, thisObject);
}

template <class Kind>
void TypedVectorClass<Kind>::_forEach(Atom o, ScriptObject* callback, Atom thisObject) {
    ArrayClass::of(toplevel())->_forEach(o, callback, thisObject);
}

template <class Kind>
Atom TypedVectorClass<Kind>::_sort(Atom o, ScriptObject* args) {
    return ArrayClass::of(toplevel())->_sort(o, args ? args->asArray() : nullptr);
}

template class TypedVectorClass<IntVectorKind>;
template class TypedVectorClass<UIntVectorKind>;
template class TypedVectorClass<DoubleVectorKind>;
template class TypedVectorClass<ObjectVectorKind>;

IntVectorClass::IntVectorClass(VTable* classVTable) : TypedVectorClass(classVTable) {
    registerBuiltin();
    setElementType(instanceTypeOfClass(toplevel(), IntClass::kClassId));
}

UIntVectorClass::UIntVectorClass(VTable* classVTable) : TypedVectorClass(classVTable) {
    registerBuiltin();
    setElementType(instanceTypeOfClass(toplevel(), UIntClass::kClassId));
}

DoubleVectorClass::DoubleVectorClass(VTable* classVTable) : TypedVectorClass(classVTable) {
    registerBuiltin();
    setElementType(instanceTypeOfClass(toplevel(), NumberClass::kClassId));
}

ObjectVectorClass::ObjectVectorClass(VTable* classVTable) : TypedVectorClass(classVTable) {
    // A specialised class finds the slot taken and gets its element type from its maker.
    registerBuiltin();
    setElementType(instanceTypeOfClass(toplevel(), Toplevel::kObjectClass));
}

// ----- VectorClass

VectorClass::VectorClass(VTable* classVTable) : ClassClosure(classVTable) {
    createVanillaPrototype();
}

VectorClass* VectorClass::of(Toplevel* toplevel) {
    return static_cast<VectorClass*>(builtinClassClosure(toplevel, kClassId));
}

Atom VectorClass::construct(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::InstantiationOfNonConstructor);
}

Atom VectorClass::applyTypeArgs(int argc, Atom* argv) {
    Toplevel* toplevel = this->toplevel();
    if (argc != 1)
        toplevel->throwTypeError(ErrorId::TypeParameterCountMismatch, ivtable()->traits()->name(),
                                 core()->intToString(1), core()->intToString(argc));
    const Atom argument = argv[0];
    if (argument == kNullObjectAtom) return getTypedVectorClass(nullptr)->toAtom();
    if (!isObjectAtom(argument)) toplevel->throwVerifyError(ErrorId::CorruptAbc);
    return getTypedVectorClass(atomObject(argument))->toAtom();
}

String* VectorClass::makeVectorClassName(AvmCore* core, Traits* elementType) {
    // The name the core gives the type when bytecode names Vector.<T>.
    PoolObject* pool = elementType->pool() ? elementType->pool() : core->builtinPool;
    return pool->vectorParameterName(elementType);
}

ClassClosure* VectorClass::getTypedVectorClass(ScriptObject* elementClass) {
    Toplevel* toplevel = this->toplevel();
    if (!elementClass) return builtinClassClosure(toplevel, ObjectVectorKind::kClassId);
    if (elementClass == toplevel->builtinClass(IntClass::kClassId))
        return builtinClassClosure(toplevel, IntVectorKind::kClassId);
    if (elementClass == toplevel->builtinClass(UIntClass::kClassId))
        return builtinClassClosure(toplevel, UIntVectorKind::kClassId);
    if (elementClass == toplevel->builtinClass(NumberClass::kClassId))
        return builtinClassClosure(toplevel, DoubleVectorKind::kClassId);

    Traits* elementType = elementClass->vtable()->traits()->instanceTraits();
    if (!elementType || !elementClass->asClassClosure()) toplevel->throwVerifyError(ErrorId::CorruptAbc);
    PoolObject* pool = elementType->pool() ? elementType->pool() : traits()->pool();
    Domain* domain = pool->domain;
    if (domain)
        if (ScriptObject* cached = domain->getParameterizedType(elementClass))
            return cached->asClassClosure();

    auto* objectVectors =
        static_cast<ObjectVectorClass*>(builtinClassClosure(toplevel, ObjectVectorKind::kClassId));
    String* name = makeVectorClassName(core(), elementType);
    VTable* classVTable = vtable()->newParameterizedVTable(elementType, name);
    classVTable->ivtable()->createInstanceProc = &cantInstantiateVector;
    Traits* classType = classVTable->traits();
    const size_t slotArea = classType->totalSize() > classType->instanceSize()
                                ? classType->totalSize() - classType->instanceSize()
                                : 0;
    auto* made = new (Zunder::GC::gcOf(this), slotArea) ObjectVectorClass(classVTable);
    made->setElementType(elementType);
    if (ClassClosure* classClass = builtinClassClosure(toplevel, Toplevel::kClassClass))
        made->setDelegate(classClass->prototypePtr());
    made->setPrototypePtr(objectVectors->prototypePtr());
    if (domain) domain->addParameterizedType(elementClass, made);
    return made;
}

ScriptObject* VectorClass::newVector(ScriptObject* elementClass, uint32_t length) {
    ClassClosure* vectorClass = getTypedVectorClass(elementClass);
    Atom argv[2] = {kNullObjectAtom, uintToAtom(length)};
    return atomObject(vectorClass->construct(1, argv));
}

}  // namespace Quenvar
