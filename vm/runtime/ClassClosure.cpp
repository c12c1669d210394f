#include "vm/runtime/ClassClosure.h"

#include <cassert>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Restriction flags of a native-class row start here.
constexpr uint16_t kFirstRestrictionFlag = Traits::kNativeRestriction1;

// The class object of Object, when it exists.
ClassClosure* objectClassOf(Toplevel* toplevel) {
    ScriptObject* objectClass = toplevel->builtinClass(Toplevel::kObjectClass);
    return objectClass ? objectClass->asClassClosure() : nullptr;
}

// A class object made by the default creator inherits the procedure of its base
// class's object, the innermost class in the scope of its instance initializer whose
// instances the base VTable describes (the class itself is not in that scope yet).
ClassClosure::CreateInstanceProc defaultCreateInstanceProc(VTable* classVTable) {
    VTable* instances = classVTable->ivtable();
    if (!instances || !instances->base() || !instances->init()) return &ClassClosure::createScriptObjectProc;
    ScopeChain* scope = instances->init()->scope();
    for (uint32_t i = scope ? scope->getSize() : 0; i-- > 0;) {
        const Atom entry = scope->getScope(i);
        ClassClosure* base = isObjectAtom(entry) ? atomObject(entry)->asClassClosure() : nullptr;
        if (base && base->ivtable() == instances->base()) return base->createInstanceProc();
    }
    return &ClassClosure::createScriptObjectProc;
}

}  // namespace

// An inherited trampoline stands for the base class's own procedure.
ClassClosure::ClassClosure(VTable* classVTable) : ScriptObject(classVTable, nullptr) {
    VTable* instances = classVTable->ivtable();
    CreateInstanceProc inherited =
        instances ? instances->createInstanceProc : &VTable::createInstanceWithoutProcedure;
    if (isTrampoline(inherited)) inherited = defaultCreateInstanceProc(classVTable);
    m_createInstanceProc = chooseCreateInstanceProc(inherited);
    assert(!isTrampoline(m_createInstanceProc));
    installTrampoline();
}

ClassClosure::ClassClosure(VTable* classVTable, CreateInstanceProc createInstanceProc)
    : ScriptObject(classVTable, nullptr), m_createInstanceProc(createInstanceProc) {
    assert(!isTrampoline(m_createInstanceProc));
    installTrampoline();
}

ClassClosure::~ClassClosure() = default;

bool ClassClosure::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_prototype);
    return false;
}

size_t ClassClosure::bytesUsed() const {
    return ScriptObject::bytesUsed() + vtable()->bytesUsed();
}

// The first instance goes through createInstanceFirstTime, which settles the prototype
// and then installs the class's own procedure.
void ClassClosure::installTrampoline() {
    if (VTable* instances = ivtable()) instances->createInstanceProc = &createInstanceFirstTime;
}

// The instances' type, from the class type or, for a class made without one, from the
// instance table.
Traits* ClassClosure::instanceType() const {
    if (Traits* type = traits()->instanceTraits()) return type;
    VTable* instances = ivtable();
    return instances ? instances->traits() : nullptr;
}

// The Array procedures belong to the Array class; until it provides them every
// procedure a class inherits is kept, except that a subclass from another block of a
// restricted native class can never be instantiated.
ClassClosure::CreateInstanceProc ClassClosure::chooseCreateInstanceProc(CreateInstanceProc inherited) const {
    Traits* type = instanceType();
    Traits* base = type ? type->base() : nullptr;
    if (base && (base->flags() & ~uint16_t(kFirstRestrictionFlag - 1)) && base->pool() != type->pool())
        return &cantInstantiateCreateInstanceProc;
    return inherited;
}

// ----- the prototype

void ClassClosure::setPrototypePtr(ScriptObject* prototype) {
    m_prototype = prototype;
    if (!prototype) installTrampoline();
}

Atom ClassClosure::get_prototype() {
    ScriptObject* prototype = m_prototype;
    return prototype ? prototype->toAtom() : kUndefinedAtom;
}

// null and undefined clear the prototype; any other primitive is TypeError.
void ClassClosure::set_prototype(Atom value) {
    if (isNullOrUndefinedAtom(value)) return setPrototypePtr(nullptr);
    if (!isObjectAtom(value)) toplevel()->throwTypeError(ErrorId::PrototypeNotVanillaObject);
    setPrototypePtr(atomObject(value));
}

// A new Object as the class's prototype.
void ClassClosure::createVanillaPrototype() {
    ClassClosure* objectClass = objectClassOf(toplevel());
    // The Object class makes its own prototype before any other class exists.
    if (!objectClass) return;
    Atom receiver[1] = {kNullObjectAtom};
    const Atom made = objectClass->construct(0, receiver);
    setPrototypePtr(isObjectAtom(made) ? atomObject(made) : nullptr);
}

// The prototype's constructor, not enumerable, is the class.
void ClassClosure::linkPrototype() {
    ScriptObject* prototype = m_prototype;
    if (!prototype) return;
    const Atom name = stringToAtom(core()->constructorString);
    prototype->setAtomProperty(name, toAtom());
    prototype->setAtomPropertyIsEnumerable(name, false);
}

// ----- instances

// A class that has no prototype by its first instance takes Object's prototype as its
// own.
ScriptObject* ClassClosure::createInstanceFirstTime(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    if (!self->m_prototype) self->m_prototype = self->toplevel()->objectPrototype();
    self->ivtable()->createInstanceProc = self->m_createInstanceProc;
    return self->m_createInstanceProc(self);
}

Atom ClassClosure::construct(int argc, Atom* argv) {
    VTable* instances = ivtable();
    if (!instances) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    return constructWithProc(instances->createInstanceProc, argc, argv);
}

// Makes the instance with the given procedure and runs the instance initializer with it
// as the receiver in argv[0].
Atom ClassClosure::constructWithProc(CreateInstanceProc createInstanceProc, int argc, Atom* argv) {
    VTable* instances = ivtable();
    if (!instances) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    ScriptObject* instance = createInstanceProc(this);
    const Atom atom = instance->toAtom();
    argv[0] = atom;
    if (MethodEnv* init = instances->init()) invokeMethodEnv(toplevel(), init, argc, argv);
    return atom;
}

// An instance constructed without arguments; ArgumentError 2012 when construction does
// not give an object.
ScriptObject* ClassClosure::newInstance() {
    Atom receiver[1] = {kNullObjectAtom};
    const Atom made = construct(0, receiver);
    if (!isObjectAtom(made))
        toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                       core()->traitsToErrorString(instanceType()));
    return atomObject(made);
}

ScriptObject* ClassClosure::createScriptObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    VTable* instances = self->ivtable();
    const size_t total = instances->traits()->totalSize();
    const size_t extra = total > sizeof(ScriptObject) ? total - sizeof(ScriptObject) : 0;
    return new (Zunder::GC::gcOf(self), extra) ScriptObject(instances, self->m_prototype);
}

ScriptObject* ClassClosure::cantInstantiateCreateInstanceProc(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    self->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                         self->core()->traitsToErrorString(self->instanceType()));
}

// The class object of a class without a native creator: room for the class's slots,
// the inherited instance procedure, and a new prototype.
ClassClosure* ClassClosure::createClassClosure(VTable* classVTable) {
    Traits* type = classVTable->traits();
    const size_t slotArea =
        type->totalSize() > type->instanceSize() ? type->totalSize() - type->instanceSize() : 0;
    const CreateInstanceProc proc = defaultCreateInstanceProc(classVTable);
    auto* made = new (Zunder::GC::gcOf(classVTable), slotArea) ClassClosure(classVTable, proc);
    made->createVanillaPrototype();
    return made;
}

// ----- types

// Calling a class converts its one argument to the class's type.
Atom ClassClosure::call(int argc, Atom* argv) {
    if (argc != 1)
        toplevel()->throwArgumentError(ErrorId::CoercionArgumentCountMismatch, core()->intToString(argc));
    return coerce(argv[1]);
}

// A value whose atom kind is already of the builtin type passes unchanged; anything
// else goes through the toplevel's coercion.
Atom ClassClosure::coerce(Atom value) {
    Traits* type = instanceType();
    if (!type) return value;
    const uint32_t kind = type->builtinType();
    if (kind < 32 && ((atomTypeBits[atomTag(value)] >> kind) & 1)) return value;
    return toplevel()->coerce(value, type);
}

bool ClassClosure::isType(Atom value) {
    return core()->istype(value, instanceType());
}

Atom ClassClosure::asType(Atom value) {
    return isType(value) ? value : kNullObjectAtom;
}

void ClassClosure::throwError(int errorId, String* a1, String* a2, String* a3) {
    core()->throwErrorV(this, errorId, a1, a2, a3);
}

String* ClassClosure::toClassString() {
    Traits* type = instanceType();
    StringBuffer buffer(core());
    buffer.writeCString("[class ");
    if (type && type->name()) buffer.writeString(type->name());
    buffer.writeChar(']');
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(buffer.length()));
}

void ClassClosure::printDebug(PrintWriter& writer) {
    if (traits()->name()) {
        traits()->print(writer);
        return;
    }
    writer.writeCString("CC{}@").writeHex(uint64_t(reinterpret_cast<uintptr_t>(this)));
}

}  // namespace Quenvar
