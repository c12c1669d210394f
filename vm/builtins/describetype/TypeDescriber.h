#pragma once
// The reflection of script types as plain script data: a description object of a
// type (its qualified name, its dynamic, final and static flags, and its traits: base
// and interface names, metadata, constructor parameters, variables, accessors and
// methods with their types), made of Objects and Arrays only, so that script code can
// read it and turn it into any other form (describeType's XML, the JSON stringifier's
// member lists).
//
// The flags choose what a description holds; a list whose flag is off is null, and so
// is a member list no member qualifies for. Only members in public-kind namespaces are
// listed (private, internal and protected ones never are); a member's `uri` is null for
// the unnamed public namespace. Members are listed in declaration order, the root type's
// first; a nearer declaration of the same name and namespace takes the place of the one
// it overrides. Names introduced in a later API version than the running code's are
// left out.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class ArrayObject;
class AvmCore;
class MethodInfo;
class Namespace;
class PoolObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class TypeDescriber {
public:
    enum Flags : uint32_t {
        kHideNsuriMethods = 1,
        kIncludeBases = 2,
        kIncludeInterfaces = 4,
        kIncludeVariables = 8,
        kIncludeAccessors = 16,
        kIncludeMethods = 32,
        kIncludeMetadata = 64,
        kIncludeConstructor = 128,
        kIncludeTraits = 256,
        kUseItraits = 512,
        kHideObject = 1024,
    };

    explicit TypeDescriber(Toplevel* toplevel);

    // The description of the type `chooseType` picks, or null.
    Atom describeTypeJSON(Atom value, uint32_t flags);
    String* getQualifiedClassName(Atom value);
    String* getQualifiedSuperclassName(Atom value);

    // undefined: void; null: null; an integer of 29 signed bits: int; else the value's
    // type. With kUseItraits the instance type of that (null when it has none).
    Traits* chooseType(Atom value, uint32_t flags);

private:
    // The property names of descriptions, interned on first use.
    enum Key : uint32_t {
        kAccess,
        kAccessors,
        kApi,
        kAny,
        kBases,
        kConstructor,
        kDeclaredBy,
        kEmpty,
        kInterfaces,
        kIsDynamic,
        kIsFinal,
        kIsStatic,
        kKey,
        kMetadata,
        kMethod,
        kMethods,
        kName,
        kNative,
        kOptional,
        kParameters,
        kReadonly,
        kReadwrite,
        kReturnType,
        kTraits,
        kType,
        kUri,
        kValue,
        kVariables,
        kWriteonly,
        kKeyCount
    };
    struct Member;
    class MergedMembers;

    String* key(Key which);
    Atom keyAtom(Key which);
    ScriptObject* newObject();
    ArrayObject* newArray();
    void put(ScriptObject* object, Key name, Atom value);
    Atom nameOf(Traits* type);

    Atom describeTraits(Traits* type, uint32_t flags);
    ArrayObject* describeBases(Traits* type);
    ArrayObject* describeInterfaces(Traits* type);
    Atom describeParameters(MethodInfo* method);
    ScriptObject* describeMember(const Member& member, Namespace* ns, String* name, uint32_t flags);
    // The metadata entries of the list at `position` in `pool`, appended to `list`.
    void appendMetadata(ArrayObject* list, PoolObject* pool, const uint8_t* position);
    Atom memberMetadata(const Member& member, uint32_t flags);

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    String* m_keys[kKeyCount] = {};
};

}  // namespace Quenvar
