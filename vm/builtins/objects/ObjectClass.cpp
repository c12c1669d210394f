#include "vm/builtins/objects/ObjectClass.h"

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

bool isPrimitiveWithTraits(Atom value) {
    return isStringAtom(value) || isNamespaceAtom(value) || isBooleanAtom(value) || isNumberAtom(value);
}

// Whether `type` declares a trait `name` in the running code's public namespace.
bool declares(AvmCore* core, Traits* type, String* name) {
    if (!type) return false;
    const Binding binding = type->getTraitsBindings()->findBinding(name, core->findPublicNamespace());
    return binding != kNoBinding;
}

}  // namespace

// The root of the hierarchy inherits no procedure: its instances are plain objects, and
// so are those of every class made by the default creator over it.
ObjectClass::ObjectClass(VTable* classVTable)
    : ClassClosure(classVTable, &ClassClosure::createScriptObjectProc) {
    toplevel()->setBuiltinClass(Toplevel::kObjectClass, this);
    // No prototype exists yet, so Object.prototype gets no delegate.
    setPrototypePtr(construct());
}

ScriptObject* ObjectClass::construct() {
    VTable* instanceVTable = ivtable();
    Traits* type = instanceVTable->traits();
    const size_t extra =
        type->totalSize() > sizeof(ScriptObject) ? type->totalSize() - sizeof(ScriptObject) : 0;
    return new (Zunder::GC::gcOf(this), extra) ScriptObject(instanceVTable, prototypePtr());
}

Atom ObjectClass::call(int argc, Atom* argv) {
    if (argc >= 1 && !isNullOrUndefinedAtom(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom ObjectClass::construct(int argc, Atom* argv) {
    if (argc >= 1 && !isNullOrUndefinedAtom(argv[1])) return argv[1];
    return construct()->toAtom();
}

void ObjectClass::initPrototype(ScriptObject* global) {
    if (ScriptObject* classPrototype = toplevel()->builtinPrototype(Toplevel::kClassClass))
        setDelegate(classPrototype);
    if (global) global->setDelegate(prototypePtr());
}

String* ObjectClass::propertyName(String* name) {
    return name ? core()->internString(name) : core()->nullString;
}

bool ObjectClass::_hasOwnProperty(Atom o, String* name) {
    name = propertyName(name);
    if (isPrimitiveWithTraits(o)) return declares(core(), toplevel()->toTraits(o), name);
    if (!isObjectAtom(o)) return false;
    ScriptObject* object = atomObject(o);
    return declares(core(), object->traits(), name) || object->hasAtomProperty(stringToAtom(name));
}

bool ObjectClass::_propertyIsEnumerable(Atom o, String* name) {
    name = propertyName(name);
    if (isNamespaceAtom(o)) return name->equalsLatin1("uri") || name->equalsLatin1("prefix");
    if (!isObjectAtom(o)) return false;
    return atomObject(o)->getAtomPropertyIsEnumerable(stringToAtom(name));
}

void ObjectClass::_setPropertyIsEnumerable(Atom o, String* name, bool enumerable) {
    name = propertyName(name);
    if (!isObjectAtom(o)) {
        Multiname multiname(core()->findPublicNamespace(), name);
        toplevel()->throwReferenceError(ErrorId::CannotCreateProperty, &multiname, traits());
    }
    atomObject(o)->setAtomPropertyIsEnumerable(stringToAtom(name), enumerable);
}

bool ObjectClass::_isPrototypeOf(Atom o, Atom value) {
    if (isNullOrUndefinedAtom(value)) return false;
    for (ScriptObject* p = toplevel()->toPrototype(value); p; p = p->getDelegate())
        if (p->toAtom() == o) return true;
    return false;
}

String* ObjectClass::_toString(Atom o) {
    if (isObjectAtom(o)) return atomObject(o)->toObjectString();
    Traits* type = toplevel()->toTraits(o);
    AvmCore* c = core();
    return c->concatStrings(c->concatStrings(c->newStringLatin1("[object "), type->name()),
                            c->newStringLatin1("]"));
}

}  // namespace Quenvar
