/*
 * Turns the type of a value into a tree of script objects and arrays. chooseType maps the value to
 * its Traits, for the description as well as for the two name queries. Members come from one
 * merged table, filled from the root base down to the type and then from its interfaces, where a
 * later binding replaces an earlier one of the same name; what is left is filtered and described
 * one by one. Signatures are resolved before their parameter or return types are read. Parts that
 * were not asked for are still present, as null.
 */
#include "vm/builtins/describetype/TypeDescriber.h"

#include <algorithm>
#include <vector>

#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/TraitsMetadata.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Indexed by Key, so the entries must stay in the order of that enumeration.
constexpr const char* kKeyTexts[] = {
    "access",     "accessors", "API",      "*",          "bases",    "constructor", "declaredBy", "",
    "interfaces", "isDynamic", "isFinal",  "isStatic",   "key",      "metadata",    "method",     "methods",
    "name",       "native",    "optional", "parameters", "readonly", "readwrite",   "returnType", "traits",
    "type",       "uri",       "value",    "variables",  "writeonly"};

// Accepts -268435456 to 268435455. An integer atom outside this range is not reported as int by
// chooseType but gets whatever type the toplevel finds for it.
bool fitsIn29Bits(int64_t value) {
    return value >= -(int64_t(1) << 28) && value < (int64_t(1) << 28);
}

// Two namespaces name one member: the same object, or public-kind ones of one URI
// (the versions of a public namespace).
bool sameNamespace(const Namespace* a, const Namespace* b) {
    if (a == b) return true;
    // The URIs are compared by pointer: equal text matches only when it is the same String object,
    // as it is for interned strings.
    return a->getKind() == Namespace::kPublic && b->getKind() == Namespace::kPublic &&
           a->getURI() == b->getURI();
}

}  // namespace

// One binding of the merged name table, with the type whose bindings it was found in:
// its slot and method indices are that type's.
struct TypeDescriber::Member {
    String* name;
    Namespace* ns;
    Binding binding;
    Traits* owner;
};

// The bindings of a base chain and its interfaces, keyed by name and namespace, in the
// order they were first added. The names, namespaces and types it holds are reachable
// from the described type (its base chain and supertype list hold the types, their
// pools the names and namespaces) for the whole description, so this plain list needs
// no collector references of its own.
class TypeDescriber::MergedMembers {
public:
    void add(const Member& member) {
        for (Member& existing : m_members) {
            if (existing.name == member.name && sameNamespace(existing.ns, member.ns)) {
                // Replaced in place, so an overriding member keeps the position of the one it
                // overrides: with a and b from a base and a new a from the subclass, the order
                // stays a, b, and the entry for a now has the subclass as owner.
                existing = member;
                return;
            }
        }
        m_members.push_back(member);
    }
    const std::vector<Member>& members() const { return m_members; }

    // The type's own names in declaration order (slot, then method index order), except
    // those newer than `visibleRank`.
    void addOwnBindings(Traits* type, ApiVersionRank visibleRank) {
        NameBindingTable* names = type->getTraitsBindings()->names();
        if (!names) return;
        std::vector<Member> own;
        // Index 0 is both the start value and the end mark of the iteration.
        for (uint32_t index = names->nextIndex(0); index; index = names->nextIndex(index)) {
            if (names->apiVersionRankAt(index) > visibleRank) continue;
            own.push_back(
                Member{names->nameAt(index), names->namespaceAt(index), names->valueAt(index), type});
        }
        // One member bound under several namespaces lists the unnamed one first.
        std::sort(own.begin(), own.end(), [](const Member& a, const Member& b) {
            // The entries all come from one type, so their indices can be compared. Slots and
            // methods are numbered separately, which is why the slot test has to come before the
            // index test.
            const bool aSlot = isSlotBinding(a.binding), bSlot = isSlotBinding(b.binding);
            if (aSlot != bSlot) return aSlot;
            if (bindingIndex(a.binding) != bindingIndex(b.binding))
                return bindingIndex(a.binding) < bindingIndex(b.binding);
            const bool aUnnamed = a.ns->getURI()->isEmpty(), bUnnamed = b.ns->getURI()->isEmpty();
            if (aUnnamed != bUnnamed) return aUnnamed;
            return a.name == b.name ? false : bindingKind(a.binding) < bindingKind(b.binding);
        });
        // Added only once sorted, because the merged list keeps the order of first insertion.
        for (const Member& member : own) add(member);
    }

private:
    std::vector<Member> m_members;
};

TypeDescriber::TypeDescriber(Toplevel* toplevel) : m_toplevel(toplevel), m_core(toplevel->core()) {}

String* TypeDescriber::key(Key which) {
    // Interned on first use and then kept. Interning is also what lets appendMetadata compare
    // names with these keys by pointer.
    if (!m_keys[which]) m_keys[which] = m_core->internConstantStringLatin1(kKeyTexts[which]);
    return m_keys[which];
}

Atom TypeDescriber::keyAtom(Key which) {
    return stringToAtom(key(which));
}

ScriptObject* TypeDescriber::newObject() {
    return static_cast<ObjectClass*>(m_toplevel->objectClass())->construct();
}

ArrayObject* TypeDescriber::newArray() {
    return ArrayClass::of(m_toplevel)->newArray(0);
}

void TypeDescriber::put(ScriptObject* object, Key name, Atom value) {
    object->setAtomProperty(keyAtom(name), value);
}

// A null type means untyped and is named "*"; a type that has no display name gives null instead.
Atom TypeDescriber::nameOf(Traits* type) {
    if (!type) return keyAtom(kAny);
    String* name = type->displayName();
    return name ? stringToAtom(name) : kNullObjectAtom;
}

// Undefined, null and small integers are answered from the builtin table, which is indexed by type
// number less one; anything else is left to the toplevel.
Traits* TypeDescriber::chooseType(Atom value, uint32_t flags) {
    Traits* type;
    if (isUndefinedAtom(value))
        type = m_core->builtinTraits[kBuiltinTypeVoid - 1];
    else if (isNullAtom(value))
        type = m_core->builtinTraits[kBuiltinTypeNull - 1];
    else if (isIntegerAtom(value) && fitsIn29Bits(atomInteger(value)))
        type = m_core->builtinTraits[kBuiltinTypeInt - 1];
    else
        type = m_toplevel->toTraits(value);
    // Moves from a class object's type to the type of its instances. For a type without instance
    // traits the result is null, and describeTypeJSON then answers null.
    if (type && (flags & kUseItraits)) type = type->instanceTraits();
    return type;
}

String* TypeDescriber::getQualifiedClassName(Atom value) {
    // Flags of 0 keep a class object's own type; it is not swapped for its instance type here.
    Traits* type = chooseType(value, 0);
    return type ? type->displayName() : nullptr;
}

// A class object answers for its instance type; the base that is Class's instance type
// (the base of every class type) answers null.
String* TypeDescriber::getQualifiedSuperclassName(Atom value) {
    Traits* type = chooseType(value, 0);
    if (!type) return nullptr;
    if (Traits* instances = type->instanceTraits()) type = instances;
    Traits* base = type->base();
    if (!base) return nullptr;
    ScriptObject* classClass = m_toplevel->builtinClass(Toplevel::kClassClass);
    if (classClass && base == classClass->asClassClosure()->traits()->instanceTraits()) return nullptr;
    return base->displayName();
}

Atom TypeDescriber::describeTypeJSON(Atom value, uint32_t flags) {
    Traits* type = chooseType(value, flags);
    if (!type) return kNullObjectAtom;
    // Has to come before the bindings and slot types are read further down.
    type->resolve(m_toplevel);
    ScriptObject* description = newObject();
    put(description, kName, nameOf(type));
    put(description, kIsDynamic, boolToAtom(type->isDynamic()));
    put(description, kIsFinal, boolToAtom(type->isFinal()));
    // True when the type described is that of a class object. With kUseItraits, chooseType has
    // already moved on to the instance type, so the answer is about that one.
    put(description, kIsStatic, boolToAtom(type->instanceTraits() != nullptr));
    // Without kIncludeTraits the other include flags have no effect, since only describeTraits
    // reads them.
    put(description, kTraits, (flags & kIncludeTraits) ? describeTraits(type, flags) : kNullObjectAtom);
    return description->toAtom();
}

ArrayObject* TypeDescriber::describeBases(Traits* type) {
    ArrayObject* bases = newArray();
    // Nearest base first and without the type itself: for C extending B extending Object the list
    // is B, Object.
    for (Traits* base = type->base(); base; base = base->base())
        bases->setUintProperty(bases->getLength(), nameOf(base));
    return bases;
}

ArrayObject* TypeDescriber::describeInterfaces(Traits* type) {
    ArrayObject* interfaces = newArray();
    for (uint32_t i = 0; i < type->secondarySupertypeCount(); ++i) {
        Traits* supertype = type->secondarySupertype(i);
        // The supertype list can hold empty entries and types that are not interfaces. Appending
        // at the current length, not at `i`, keeps the array free of gaps.
        if (supertype && supertype->isInterface())
            interfaces->setUintProperty(interfaces->getLength(), nameOf(supertype));
    }
    return interfaces;
}

// The parameters of a method after its receiver, or null when it has none.
Atom TypeDescriber::describeParameters(MethodInfo* method) {
    method->resolveSignature(m_toplevel);
    MethodSignature* signature = method->getMethodSignature();
    if (signature->paramCount() == 0) return kNullObjectAtom;
    ArrayObject* parameters = newArray();
    // Parameter 0 is the receiver, so script parameters run from 1 to the count and are stored one
    // lower. With three parameters of which one is required, the first has `optional` false and
    // the other two true.
    for (uint32_t i = 1; i <= signature->paramCount(); ++i) {
        ScriptObject* parameter = newObject();
        put(parameter, kType, nameOf(signature->paramTraits(i)));
        put(parameter, kOptional, boolToAtom(i > signature->requiredParamCount()));
        parameters->setUintProperty(i - 1, parameter->toAtom());
    }
    return parameters->toAtom();
}

// Each entry of the list: {name, value: [{key, value}, ...]}, its items read as the
// block stores them, (key, value) pairs. The builtin block's own markers (Version,
// native, API) are not shown.
void TypeDescriber::appendMetadata(ArrayObject* list, PoolObject* pool, const uint8_t* position) {
    if (!pool || !position) return;
    const bool hideMarkers = pool == m_core->builtinPool;
    // `position` points at a count followed by that many entry indices. Each readU30 moves the
    // cursor it is given past the number it read.
    const uint32_t count = PoolObject::readU30(position);
    auto stringAt = [&](uint32_t index) {
        // A string index outside the pool reads as the empty string, so one bad index does not end
        // the description.
        return index < pool->stringCount ? pool->getString(index) : key(kEmpty);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entryIndex = PoolObject::readU30(position);
        // The index has been consumed already, so skipping an entry leaves `position` at the next
        // one.
        if (entryIndex >= pool->metadataCount || entryIndex >= pool->metadataNameOffsets.length()) continue;
        // The entry body lies elsewhere in the pool and is read with a cursor of its own: name,
        // item count, then the items. Leaving it early for a hidden marker therefore does not
        // disturb the outer list.
        const uint8_t* entry = pool->firstByte + pool->metadataNameOffsets.get(entryIndex);
        String* name = stringAt(PoolObject::readU30(entry));
        if (hideMarkers && (name == key(kApi) || name == key(kNative) ||
                            name == m_core->internConstantStringLatin1("Version")))
            continue;
        const uint32_t itemCount = PoolObject::readU30(entry);
        ArrayObject* items = newArray();
        for (uint32_t k = 0; k < itemCount; ++k) {
            ScriptObject* item = newObject();
            // Key and value must be read in this order, because both reads move the same cursor.
            put(item, kKey, stringToAtom(stringAt(PoolObject::readU30(entry))));
            put(item, kValue, stringToAtom(stringAt(PoolObject::readU30(entry))));
            items->setUintProperty(k, item->toAtom());
        }
        ScriptObject* described = newObject();
        put(described, kName, stringToAtom(name));
        put(described, kValue, items->toAtom());
        list->setUintProperty(list->getLength(), described->toAtom());
    }
}

// The metadata of a slot, a method, or an accessor's getter then setter; null when
// there is none or the flag is off.
Atom TypeDescriber::memberMetadata(const Member& member, uint32_t flags) {
    if (!(flags & kIncludeMetadata)) return kNullObjectAtom;
    // Looked up on the owner, not on the described type, because the binding's index counts in the
    // owner's tables.
    TraitsMetadata* metadata = member.owner->getTraitsMetadata();
    if (!metadata) return kNullObjectAtom;
    ArrayObject* list = newArray();
    const uint32_t index = bindingIndex(member.binding);
    PoolObject* pool = nullptr;
    if (isSlotBinding(member.binding)) {
        // The lookup fills in `pool` as well. It stays a statement of its own because, inside the
        // argument list of appendMetadata, `pool` might be read before it is set.
        const uint8_t* position = metadata->getSlotMetadataPos(index, pool);
        appendMetadata(list, pool, position);
    } else {
        // A plain method or a getter has its metadata at the binding's own index. An accessor with
        // only a setter skips this and reads just the next index.
        if (!isAccessorBinding(member.binding) || hasGetter(member.binding)) {
            const uint8_t* position = metadata->getMethodMetadataPos(index, pool);
            appendMetadata(list, pool, position);
        }
        if (hasSetter(member.binding)) {
            const uint8_t* position = metadata->getMethodMetadataPos(index + 1, pool);
            appendMetadata(list, pool, position);
        }
    }
    // Also null when records exist but all of them were hidden markers.
    return list->getLength() ? list->toAtom() : kNullObjectAtom;
}

// A variable, accessor or method description; null for other kinds.
ScriptObject* TypeDescriber::describeMember(const Member& member, Namespace* ns, String* name,
                                            uint32_t flags) {
    TraitsBindings* bindings = member.owner->getTraitsBindings();
    const uint32_t index = bindingIndex(member.binding);
    ScriptObject* described = newObject();
    if (isSlotBinding(member.binding)) {
        put(described, kAccess, keyAtom(bindingKind(member.binding) == kBindConst ? kReadonly : kReadwrite));
        put(described, kType, nameOf(bindings->slotType(index)));
    } else if (isAccessorBinding(member.binding)) {
        // The getter is at the binding's index and the setter at the next one.
        const bool getter = hasGetter(member.binding), setter = hasSetter(member.binding);
        // With both halves present the getter stands for the accessor, so `declaredBy` names the
        // type that declares the getter, even if the setter comes from another.
        MethodInfo* method = bindings->method(getter ? index : index + 1);
        method->resolveSignature(m_toplevel);
        MethodSignature* signature = method->getMethodSignature();
        put(described, kDeclaredBy, nameOf(method->declaringTraits()));
        put(described, kAccess, keyAtom(getter && setter ? kReadwrite : getter ? kReadonly : kWriteonly));
        // The type is the getter's return type or, for a write-only accessor, the setter's first
        // parameter after the receiver. A setter without parameters leaves it at "*".
        Atom type = keyAtom(kAny);
        if (getter)
            type = nameOf(signature->returnTraits());
        else if (signature->paramCount() >= 1)
            type = nameOf(signature->paramTraits(1));
        put(described, kType, type);
    } else if (isMethodBinding(member.binding)) {
        MethodInfo* method = bindings->method(index);
        method->resolveSignature(m_toplevel);
        put(described, kDeclaredBy, nameOf(method->declaringTraits()));
        put(described, kReturnType, nameOf(method->getMethodSignature()->returnTraits()));
        put(described, kParameters, describeParameters(method));
    } else {
        // The object begun above is dropped, and the caller skips the member.
        return nullptr;
    }
    put(described, kName, stringToAtom(name));
    String* uri = ns->getURI();
    put(described, kUri, uri && !uri->isEmpty() ? stringToAtom(uri) : kNullObjectAtom);
    put(described, kMetadata, memberMetadata(member, flags));
    return described;
}

// The traits object: its lists filled as the flags ask, then set in the order bases,
// interfaces, metadata, accessors, methods, variables, constructor.
Atom TypeDescriber::describeTraits(Traits* type, uint32_t flags) {
    ScriptObject* traits = newObject();
    Atom metadata = kNullObjectAtom;
    if (flags & kIncludeMetadata) {
        // An array even when the type has no metadata, unlike memberMetadata, which answers null
        // for an empty list.
        ArrayObject* list = newArray();
        appendMetadata(list, type->pool(), type->metadataPosition());
        metadata = list->toAtom();
    }
    const Atom bases = (flags & kIncludeBases) ? describeBases(type)->toAtom() : kNullObjectAtom;
    const Atom interfaces =
        (flags & kIncludeInterfaces) ? describeInterfaces(type)->toAtom() : kNullObjectAtom;
    Atom constructor = kNullObjectAtom;
    // Null has two meanings here: the type has no initializer, or its initializer takes no
    // parameters.
    if ((flags & kIncludeConstructor) && type->init()) constructor = describeParameters(type->init());

    ArrayObject* variables = nullptr;
    ArrayObject* accessors = nullptr;
    ArrayObject* methods = nullptr;
    if (flags & (kIncludeVariables | kIncludeAccessors | kIncludeMethods)) {
        // `chain[0]` is the type itself and the last element the root of its bases.
        std::vector<Traits*> chain;
        for (Traits* t = type; t; t = t->base()) chain.push_back(t);
        // The version is taken from the call stack, so names newer than the API version found
        // there are left out.
        const ApiVersionRank visibleRank = m_core->rankOf(m_core->getApiVersionFromCallStack());
        MergedMembers merged;
        // Runs from the root down to the type, so that overriding bindings are added last and win:
        // a chain of C, B, Object is merged as Object, B, C. The test decrements first because `i`
        // is unsigned and could not go below zero.
        for (size_t i = chain.size(); i-- > 0;) {
            Traits* t = chain[i];
            // Leaves out the root of the chain, which for a class without a base is the class
            // itself. An interface at the root is kept, or describing it would lose its own
            // members.
            if ((flags & kHideObject) && i + 1 == chain.size() && !t->isInterface()) continue;
            merged.addOwnBindings(t, visibleRank);
        }
        for (uint32_t i = 0; i < type->secondarySupertypeCount(); ++i) {
            Traits* supertype = type->secondarySupertype(i);
            // Interfaces come after the classes, so a binding of theirs with the same name and
            // namespace takes the place of the class's.
            if (supertype && supertype->isInterface()) merged.addOwnBindings(supertype, visibleRank);
        }
        // Namespaces with a URI that the bases use.
        std::vector<Namespace*> baseNamespaces;
        // Starts at 1 to leave out the type's own namespaces. The root is searched even when
        // kHideObject kept its members out of the merge, and a type without a name table is passed
        // over.
        if (flags & kHideNsuriMethods) {
            for (size_t i = 1; i < chain.size(); ++i) {
                NameBindingTable* names = chain[i]->getTraitsBindings()->names();
                for (uint32_t index = names ? names->nextIndex(0) : 0; index;
                     index = names->nextIndex(index)) {
                    Namespace* ns = names->namespaceAt(index);
                    if (ns && ns->getURI() && !ns->getURI()->isEmpty()) baseNamespaces.push_back(ns);
                }
            }
        }
        for (const Member& member : merged.members()) {
            // Filtered after the merge rather than before it, so non-public bindings take part in
            // the replacing but are not listed.
            if (!member.name || member.ns->getKind() != Namespace::kPublic) continue;
            // Compared by pointer, unlike in the merge. It drops variables and accessors as well
            // as methods, including the type's own members in a namespace that a base uses.
            // Without kHideNsuriMethods the list is empty and nothing is dropped.
            if (std::find(baseNamespaces.begin(), baseNamespaces.end(), member.ns) != baseNamespaces.end())
                continue;
            // Stays null for a kind that was not asked for, so such a member is passed over before
            // the work of describing it.
            ArrayObject** list = nullptr;
            if (isSlotBinding(member.binding) && (flags & kIncludeVariables))
                list = &variables;
            else if (isAccessorBinding(member.binding) && (flags & kIncludeAccessors))
                list = &accessors;
            else if (isMethodBinding(member.binding) && (flags & kIncludeMethods))
                list = &methods;
            if (!list) continue;
            ScriptObject* described = describeMember(member, member.ns, member.name, flags);
            if (!described) continue;
            // Made on the first member of its kind: a kind that was asked for but has no members
            // ends up null, not an empty array.
            if (!*list) *list = newArray();
            (*list)->setUintProperty((*list)->getLength(), described->toAtom());
        }
    }
    auto atomOf = [](ArrayObject* list) { return list ? list->toAtom() : kNullObjectAtom; };
    put(traits, kBases, bases);
    put(traits, kInterfaces, interfaces);
    put(traits, kMetadata, metadata);
    put(traits, kAccessors, atomOf(accessors));
    put(traits, kMethods, atomOf(methods));
    put(traits, kVariables, atomOf(variables));
    put(traits, kConstructor, constructor);
    return traits->toAtom();
}

}  // namespace Quenvar
