// The property helpers of compiled code. Names whose value is only known at run time
// are made into a plain name first; dictionary objects keep object keys as objects, so
// their own atom operations take such a key unchanged.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vm/abc/AbcEnv.h"
#include "vm/abc/PropertySiteCache.h"
#include "vm/abc/Traits.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/exec/AotPropertySites.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// An object key of a dictionary is a key in its own right, not the text of the object.
bool isDictionaryWithObjectKey(AvmCore* core, Atom object, Atom name) {
    return isObjectAtom(name) && core->isDictionary(object);
}

}  // namespace

MethodEnv* aotEnvOf(MethodFrame* frame) {
    MethodEnv* env = frame->env();
    // A frame without an environment ends the process here, so the helpers use the result without
    // testing it.
    if (!env) __builtin_trap();
    return env;
}

void aotMakeRuntimeName(AvmCore* core, const Multiname* given, Atom name, Multiname& out) {
    // The given name is shared and constant, so the work is done on a copy. A name that is no
    // QName keeps the namespaces of the given one and only has its text filled in.
    out = *given;
    if (ScriptObject* qname = core->asQName(name)) {
        const Atom uri = Atom(core->objectModel->qnameUri(qname));
        // A QName whose URI is not known stands for every namespace.
        Namespace* ns =
            isStringAtom(uri)
                ? core->internNamespace(core->newNamespaceForURI(atomString(uri), Namespace::kPublic))
                : nullptr;
        // Replaces the flags as a whole: the runtime marks of the given name disappear and only
        // its attribute bit is carried over. The QName's namespace then takes the place of the
        // given set.
        out.setFlags(Multiname::kQName | (given->isAttribute() ? Multiname::kAttribute : 0));
        out.setNamespace(ns);
        out.setName(core->objectModel->qnameLocalName(qname));
        return;
    }
    out.setName(core->internAtom(name));
    // The name is now known, so the mark has to go, or a lookup would still take it for one that
    // is missing.
    out.setRuntimeName(false);
}

void aotCheckDeleteOperand(MethodFrame* frame, Atom name) {
    MethodEnv* env = aotEnvOf(frame);
    AvmCore* core = env->core();
    // An XMLList cannot serve as the name of a property to delete. This has to run on the raw
    // operand, before it is turned into a name.
    if (core->asXMLList(name)) {
        Toplevel* toplevel = env->toplevel();
        toplevel->throwTypeError(ErrorId::DeleteNotSupportedOnType,
                                 core->traitsToErrorString(toplevel->toTraits(name)));
    }
}

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom object) {
    Toplevel* toplevel = aotEnvOf(frame)->toplevel();
    return toplevel->getproperty(object, name, toplevel->toVTable(object));
}

Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object) {
    MethodEnv* env = aotEnvOf(frame);
    AvmCore* core = env->core();
    // Must come before the name is made: interning would reduce the key to its text, and two
    // different objects with the same text would share one entry.
    if (isDictionaryWithObjectKey(core, object, nameValue))
        return atomObject(object)->getAtomProperty(nameValue);
    Multiname runtimeName;
    aotMakeRuntimeName(core, name, nameValue, runtimeName);
    Toplevel* toplevel = env->toplevel();
    return toplevel->getproperty(object, &runtimeName, toplevel->toVTable(object));
}

Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom ns, Atom object) {
    Toplevel* toplevel = aotEnvOf(frame)->toplevel();
    // The check protects the unboxing below, which takes the atom for a namespace.
    if (!isNamespaceAtom(ns)) toplevel->throwTypeError(ErrorId::IllegalNamespaceValue);
    Multiname qualified = *name;
    // The copy becomes a name in exactly one namespace. The runtime mark is cleared because the
    // namespace is now filled in; other parts, such as the name's text, stay as given.
    qualified.setRuntimeNamespace(false);
    qualified.setQName(true);
    qualified.setNamespace(atomNamespace(ns));
    return toplevel->getproperty(object, &qualified, toplevel->toVTable(object));
}

void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value) {
    Toplevel* toplevel = aotEnvOf(frame)->toplevel();
    toplevel->setproperty(object, name, value, toplevel->toVTable(object));
}

// ----- property sites

namespace {

// The key a name has in dynamic tables when no interning is needed to find it: its
// integer index, or its own string when that is interned; 0 otherwise.
Atom siteKeyOf(String* name) {
    // The name "12" gives the integer key 12, and an interned "foo" gives its own string atom. A
    // string that is not interned has no key to compare by identity, so the result is 0 and
    // `fillSiteOfType` leaves the record alone.
    if (const Atom index = name->toUInt28Atom()) return index;
    return name->isInterned() ? stringToAtom(name) : 0;
}

// The type a record of `name` may take from `object`: that of a base script object of a
// resolved dynamic type with an inline table, when the name is a public simple name;
// null otherwise. With no binding of the name in that type, every step of the full
// lookup is fixed by the type.
VTable* siteTypeOf(const Multiname* name, Atom object) {
    if (!isObjectAtom(object)) return nullptr;
    ScriptObject* target = atomObject(object);
    // The C++ type must match exactly, because a subclass may override property access, and a
    // record would go past that override.
    if (!target || &typeid(*target) != &typeid(ScriptObject)) return nullptr;
    VTable* vtable = target->vtable();
    Traits* type = vtable->traits();
    // A table offset of 0 means the type has no inline table to read through the record.
    if (!type->isResolved() || !type->isDynamic() || type->isDictionary() || !type->dynamicTableOffset())
        return nullptr;
    return ScriptObject::isPublicSimpleName(name) ? vtable : nullptr;
}

void fillSiteOfType(PropertySite* site, VTable* vtable) {
    if (const Atom key = siteKeyOf(site->name()->getName()))
        site->fill(vtable, key, vtable->traits()->dynamicTableOffset());
}

// After a full lookup of the site's name on `object`: the record takes the object's
// type when the object qualifies and the name has no binding there.
void fillSite(MethodEnv* env, PropertySite* site, Atom object) {
    VTable* vtable = siteTypeOf(site->name(), object);
    if (vtable &&
        bindingKind(env->toplevel()->getBindingInTraits(vtable->traits(), site->name())) == kBindNone)
        fillSiteOfType(site, vtable);
}

}  // namespace

PropertySite* aotPropertySite(MethodEnv* env, uint32_t multinameIndex) {
    AbcEnv* abcEnv = env->abcEnv();
    PropertySiteCache* sites = abcEnv ? abcEnv->propertySites() : nullptr;
    // Compiled code passes the index as a constant, so a wrong one cannot be answered with a
    // script error. The message goes out and the process stops before memory outside the cache is
    // touched.
    if (!sites || multinameIndex >= sites->count()) {
        std::fprintf(stderr, "aotPropertySite: %u is no multiname of the running block\n", multinameIndex);
        std::abort();
    }
    return sites->site(multinameIndex);
}

// Leaves out the binding lookup that `fillSite` does, so the caller must already know that the
// name has no binding in the object's type.
void fillSiteOfUnboundName(PropertySite* site, Atom object) {
    if (VTable* vtable = siteTypeOf(site->name(), object)) fillSiteOfType(site, vtable);
}

Atom siteDelegateValue(const PropertySite* site, ScriptObject* object) {
    Atom value = kUndefinedAtom;
    // Starts at the delegate and not at the object itself, whose own table the caller has to try
    // first. Objects without a dynamic table are passed over, the nearest match wins, and
    // undefined is the answer when the chain ends.
    for (ScriptObject* o = object->getDelegate(); o; o = o->getDelegate())
        if (o->hasDynamicTable() && o->findDynamicProperty(site->key(), value)) break;
    return value;
}

Atom aotGetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object) {
    const Atom value = aotGetProperty(frame, site->name(), object);
    // The record is filled after the lookup, so a lookup that throws leaves it as it was. The
    // object may not qualify, and then each access takes this slow path.
    fillSite(aotEnvOf(frame), site, object);
    return value;
}

void aotSetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object, Atom value) {
    aotSetProperty(frame, site->name(), object, value);
    fillSite(aotEnvOf(frame), site, object);
}

Atom aotGetPropertyPastSlot(MethodFrame* frame, PropertySite* site, Atom object) {
    // Has no value until the site read succeeds, so it may be returned only in that case.
    Atom value;
    if (readThroughSite(site, object, value)) return value;
    return aotGetPropertyThroughLookup(frame, site, object);
}

void aotSetPropertyPastSlot(MethodFrame* frame, PropertySite* site, Atom object, Atom value) {
    // A record that does not fit the object writes nothing through the site, and the full lookup
    // does the store and then tries to refill the record.
    if (!writeThroughSite(site, object, value)) aotSetPropertyThroughLookup(frame, site, object, value);
}

void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object, Atom value) {
    MethodEnv* env = aotEnvOf(frame);
    AvmCore* core = env->core();
    // The same order as for reading: an object key has to reach the dictionary before it is
    // reduced to text, or a later read by the object would not find the value.
    if (isDictionaryWithObjectKey(core, object, nameValue)) {
        atomObject(object)->setAtomProperty(nameValue, value);
        return;
    }
    Multiname runtimeName;
    aotMakeRuntimeName(core, name, nameValue, runtimeName);
    Toplevel* toplevel = env->toplevel();
    toplevel->setproperty(object, &runtimeName, value, toplevel->toVTable(object));
}

void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value) {
    MethodEnv* env = aotEnvOf(frame);
    env->initproperty(object, name, value, env->toplevel()->toVTable(object));
}

void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object, Atom value) {
    MethodEnv* env = aotEnvOf(frame);
    Multiname runtimeName;
    aotMakeRuntimeName(env->core(), name, nameValue, runtimeName);
    env->initproperty(object, &runtimeName, value, env->toplevel()->toVTable(object));
}

bool aotDeletePropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object) {
    MethodEnv* env = aotEnvOf(frame);
    AvmCore* core = env->core();
    // Comes before the operand check, so an XMLList that is itself a dictionary key is deleted and
    // not refused.
    if (isDictionaryWithObjectKey(core, object, nameValue))
        return atomObject(object)->deleteAtomProperty(nameValue);
    aotCheckDeleteOperand(frame, nameValue);
    Multiname runtimeName;
    aotMakeRuntimeName(core, name, nameValue, runtimeName);
    return env->delproperty(object, &runtimeName) == kTrueAtom;
}

// ----- by index

Atom aotGetUintProperty(MethodFrame* frame, uint32_t index, Atom object) {
    return aotEnvOf(frame)->getpropertyUint(object, index);
}

Atom aotGetIntProperty(MethodFrame* frame, int32_t index, Atom object) {
    return aotEnvOf(frame)->getpropertyInt(object, index);
}

void aotSetUintProperty(MethodFrame* frame, uint32_t index, Atom object, Atom value) {
    aotEnvOf(frame)->setpropertyUint(object, index, value);
}

void aotSetIntProperty(MethodFrame* frame, int32_t index, Atom object, Atom value) {
    aotEnvOf(frame)->setpropertyInt(object, index, value);
}

Atom aotGetUintPropertyOfObject(MethodFrame* /*frame*/, uint32_t index, ScriptObject* object) {
    // Works on an unboxed object without a null test, so the caller must have made sure of the
    // receiver. The atom versions above leave that to the environment.
    return object->getUintProperty(index);
}

Atom aotGetIntPropertyOfObject(MethodFrame* frame, int32_t index, ScriptObject* object) {
    if (index >= 0) return object->getUintProperty(uint32_t(index));
    // A negative number is no array index. It is looked up under its text, so -1 finds the
    // property named "-1".
    return object->getAtomProperty(stringToAtom(aotEnvOf(frame)->core()->internInt(index)));
}

Atom aotGetDoublePropertyOfObject(MethodFrame* frame, double index, ScriptObject* object) {
    // The range test has to come before the cast, which is undefined in C++ for values outside
    // uint32. So 3.0 reads index 3, while 2.5 and 4294967296.0 are looked up by their text. NaN
    // fails the comparisons and is looked up by its text as well.
    if (index >= 0 && index <= 4294967295.0 && std::trunc(index) == index)
        return object->getUintProperty(uint32_t(index));
    return object->getAtomProperty(stringToAtom(aotEnvOf(frame)->core()->internDouble(index)));
}

void aotSetUintPropertyOfObject(MethodFrame* /*frame*/, uint32_t index, ScriptObject* object, Atom value) {
    object->setUintProperty(index, value);
}

void aotSetIntPropertyOfObject(MethodFrame* frame, int32_t index, ScriptObject* object, Atom value) {
    if (index >= 0) {
        object->setUintProperty(uint32_t(index), value);
        return;
    }
    // Must build the same key as `aotGetIntPropertyOfObject`, or a value stored under a negative
    // index would not be found again.
    object->setAtomProperty(stringToAtom(aotEnvOf(frame)->core()->internInt(index)), value);
}

// ----- super, descendants, lookup

Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom object) {
    return aotEnvOf(frame)->getsuper(object, name);
}

void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom object, Atom value) {
    aotEnvOf(frame)->setsuper(object, name, value);
}

Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom object) {
    if (isObjectAtom(object)) return atomObject(object)->getDescendants(name);
    MethodEnv* env = aotEnvOf(frame);
    // The throw does not return, so no value follows. The type comes from `aotTraitsOf` because it
    // also answers for null and undefined.
    env->toplevel()->throwTypeError(ErrorId::DescendantsNotSupported,
                                    env->core()->traitsToErrorString(aotTraitsOf(frame, object)));
}

Atom aotFindProperty(MethodFrame* /*frame*/, const Multiname* name, MethodEnv* env, int32_t withBase,
                     int32_t scopeCount, Atom* scopes) {
    // A negative base means that no `with` scope is active and is passed on as null. Otherwise it
    // is an index into the scope array: with a base of 2 the `with` scopes start at `scopes[2]`.
    Atom* withStart = withBase >= 0 ? scopes + withBase : nullptr;
    return env->findproperty(env->scope(), scopes, scopeCount, name, true, withStart);
}

}  // namespace Quenvar
