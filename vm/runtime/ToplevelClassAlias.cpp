// The class-alias registry and the script objects registered for shared native
// objects.

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/String.h"
#include "vm/core/WeakValueAtomHashtable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A collected object other than a script value as a key or value of an atom table:
// tag 7 is traced as a pointer and never counted.
Atom pointerAtom(const void* pointer) {
    // The tag shares a word with the address, so the object must be 8-byte aligned: its low three
    // bits have to be zero for the pointer to come back intact.
    return reinterpret_cast<Atom>(pointer) | kAtomTagDouble;
}

// A native address as an integer atom: never traced, never counted.
Atom nativeKey(const void* native) {
    // The shift makes room for the three tag bits: address 0x1000 becomes 0x8000 plus the integer
    // tag.
    return (Atom(reinterpret_cast<uintptr_t>(native)) << 3) | kAtomTagInteger;
}

}  // namespace

DomainEnv* Toplevel::getCallerDomainEnv() {
    // The result is null when no code context is active, and both the lookup and the registration
    // below handle that case.
    CodeContext* context = m_core->codeContext();
    return context ? context->domainEnv() : nullptr;
}

WeakValueAtomHashtable* Toplevel::aliasTable(Atom alias, bool create) {
    const Atom found = m_aliases->get(alias);
    // The second test refuses a bare tag with no address behind it, so a non-null table is
    // answered here.
    if (isDoubleAtom(found) && found > kAtomTagMask)
        return static_cast<WeakValueAtomHashtable*>(atomPtr(found));
    if (!create) return nullptr;
    Zunder::GC* gc = m_core->gc;
    auto* table = new (gc) WeakValueAtomHashtable(gc, 2);
    m_aliases->add(alias, pointerAtom(table), this);
    return table;
}

// Two levels are searched: the alias's own table, keyed by domain environment, and then the
// toplevel-wide map. The key is the atom of the string, so callers intern the alias first to make
// equal texts meet in one entry.
ScriptObject* Toplevel::findClassByAlias(String* alias, bool strict) {
    const Atom key = stringToAtom(alias);
    DomainEnv* env = getCallerDomainEnv();
    if (WeakValueAtomHashtable* table = env ? aliasTable(key, false) : nullptr) {
        // Chain order decides between several registrations: the first environment that yields an
        // object wins.
        for (uint32_t i = 0, count = env->chainCount(); i < count; ++i) {
            const Atom found = table->get(pointerAtom(env->domainEnvAt(i)));
            if (isObjectAtom(found)) return atomObject(found);
        }
    }
    // Without running code the toplevel's registration is the only scope there is, so
    // a strict lookup sees it too and a new registration replaces it cleanly.
    if (strict && env) return nullptr;
    const Atom found = m_aliasClasses->get(key);
    return isObjectAtom(found) ? atomObject(found) : nullptr;
}

String* Toplevel::getAliasFromClass(Traits* instanceType) {
    // A null type, or one without a registered alias, gives the empty string rather than null.
    const Atom found = instanceType ? m_classToAlias.get(pointerAtom(instanceType)) : kUndefinedAtom;
    return isStringAtom(found) ? atomString(found) : m_core->emptyString;
}

ScriptObject* Toplevel::getClassFromAlias(String* alias) {
    // This lookup does not throw: a null or unknown alias falls back to the Object class, whereas
    // getClassByAlias raises an error.
    ScriptObject* found = alias ? findClassByAlias(m_core->internString(alias), false) : nullptr;
    return found ? found : objectClass();
}

void Toplevel::registerClassAlias(ScriptObject* global, String* aliasName, ScriptObject* classValue) {
    Toplevel* toplevel = global->toplevel();
    AvmCore* core = toplevel->core();
    // The code after these checks uses the pointers directly, so it relies on the throw helpers
    // not returning.
    if (!classValue) toplevel->throwNullArgumentError("classObject");
    if (!aliasName) toplevel->throwNullArgumentError("aliasName");
    if (aliasName->length() == 0) toplevel->throwArgumentError(ErrorId::EmptyStringParameter, "aliasName");
    ClassClosure* classObject = classValue->asClassClosure();
    if (!classObject)
        toplevel->throwTypeError(ErrorId::TypeCoercionFailed, core->atomToErrorString(classValue->toAtom()),
                                 core->internStringLatin1("Class"));
    String* alias = core->internString(aliasName);
    const Atom key = stringToAtom(alias);
    // The replaced class loses its reverse entry first. Once the tables below are overwritten,
    // this lookup would find the new class instead of the old one.
    if (ScriptObject* previous = toplevel->findClassByAlias(alias, true))
        if (ClassClosure* previousClass = previous->asClassClosure())
            toplevel->m_classToAlias.remove(pointerAtom(previousClass->traits()->instanceTraits()));
    WeakValueAtomHashtable* table = toplevel->aliasTable(key, true);
    // Keying by the caller's environment lets two domains bind one alias to different classes.
    if (DomainEnv* env = toplevel->getCallerDomainEnv())
        table->add(pointerAtom(env), classObject->toAtom(), toplevel);
    // The toplevel-wide entry is overwritten on each registration, so a non-strict lookup that
    // misses in its domain chain gets the latest class.
    toplevel->m_aliasClasses->add(key, classObject->toAtom(), toplevel);
    // The reverse map is keyed by the instance type, which is what getAliasFromClass receives.
    if (Traits* instanceType = classObject->traits()->instanceTraits())
        toplevel->m_classToAlias.add(pointerAtom(instanceType), key, toplevel);
}

ClassClosure* Toplevel::getClassByAlias(ScriptObject* global, String* aliasName) {
    Toplevel* toplevel = global->toplevel();
    AvmCore* core = toplevel->core();
    if (!aliasName) toplevel->throwNullArgumentError("aliasName");
    if (aliasName->length() == 0) toplevel->throwArgumentError(ErrorId::EmptyStringParameter, "aliasName");
    String* alias = core->internString(aliasName);
    ScriptObject* found = toplevel->findClassByAlias(alias, false);
    if (ClassClosure* classObject = found ? found->asClassClosure() : nullptr) return classObject;
    // Control ends in this throw, both for an unknown alias and for a registered object that is
    // not a class closure.
    toplevel->throwReferenceError(ErrorId::ClassNotFound, alias);
}

// ----- objects by native identity

const char Toplevel::kWorkerClassKey = 0;

ScriptObject* Toplevel::getSharedObject(const void* native) {
    const Atom found = m_sharedObjects->get(nativeKey(native));
    return isObjectAtom(found) ? atomObject(found) : nullptr;
}

ScriptObject* Toplevel::getOrAddSharedObject(const void* native, ScriptObject* object) {
    // The first object registered for an address stays; callers must go on with the returned
    // object, which may not be the one they passed.
    if (ScriptObject* found = getSharedObject(native)) return found;
    // A null object is not stored, so a later call can still register one for this address.
    if (object) m_sharedObjects->add(nativeKey(native), object->toAtom(), this);
    return object;
}

}  // namespace Quenvar
