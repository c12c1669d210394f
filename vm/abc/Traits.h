#pragma once
// A script type: an instance type, a class type, a script's global type, a catch
// scope, an activation, a singleton (null, void), a specialised Vector type or an
// interface. It records where its definition lies in its block, the facts instances
// read (flags, sizes, the offset of the dynamic-property table, builtin kind), and the
// supertype caches of the subtype test. Its bindings and metadata are derived from the
// block on demand and held weakly; the core's caches keep recent ones alive.
//
// Subtype test. The first eight types of a base chain each own one primary supertype
// slot: a type's primary slots hold, from the root, the types of its chain with itself
// last, and its supertype offset names its own slot. Deeper types and interfaces have
// the offset of the positive cache instead, which sends the test to the secondary list
// (a null-terminated array of supertypes). So "t is a subtype of s" is first the one
// load and compare `t's word at s's offset == s`; only for an s at the cache position
// does the search of t's secondary list follow, skipped when s is t's negative cache,
// and its answer goes into t's positive or negative cache. A secondary list never
// changes once stored: types that share it keep sharing a valid one.
//
// Layout. A resolved type's instances are its native part (instance size bytes, 32
// for a plain object), then the slot area of this type and of the bases that share its
// instance size, laid out in three areas per type (32-bit slots, then 8-aligned
// pointer slots, then 8-aligned doubles), then the dynamic-property table when the
// type has one. The slot tracing bitmap marks the 4-byte words past the native part
// where a slot holding a collector reference starts, so tracing and destroying an
// instance need neither the bindings nor the block.
//
// Instances may die in the same sweep as their type, after it. The destructors here
// therefore leave in place every field an instance's destructor reads.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCWeakRef.h"
#include "vm/abc/Binding.h"
#include "vm/core/BuiltinTypeCode.h"

namespace Zunder {
class GCWeakRef;
}

namespace Quenvar {

class AvmCore;
class ClassClosure;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class PrintWriter;
class ScopeTypeChain;
class ScriptObject;
class String;
class Toplevel;
class TraitsBindings;
class TraitsMetadata;
class VTable;

class Traits final : public Zunder::GCTraceableObject {
public:
    enum Role : uint8_t {
        kInstanceRole = 0,
        kClassRole = 1,
        kScriptRole = 2,
        kCatchRole = 3,
        kActivationRole = 4,
        kSingletonRole = 5,
        kRtRole = 6,
        kInterfaceRole = 7,
    };
    enum Flag : uint16_t {
        kDynamic = 0x0001,
        kResolved = 0x0002,
        kFinal = 0x0004,
        kVerifierFlag = 0x0008,
        // The dynamic-property table is held through a pointer (dictionaries).
        kTableThroughPointer = 0x0010,
        kNativeClassFlag = 0x0020,
        // The type adds interfaces its base does not have.
        kHasInterfaces = 0x0040,
        // Restrictions from the native-class row; any of them makes subclasses from
        // another pool uninstantiable.
        kNativeRestriction1 = 0x0080,
        kNativeRestriction2 = 0x0100,
    };
    static constexpr int kPrimarySupertypeCount = 8;
    // Makes the class object of a class type over its VTable.
    using CreateClassClosureProc = ClassClosure* (*)(VTable* classVTable);

    // A type defined in `pool`. `definitionPosition` is where its definition starts in
    // the block: the instance entry of instance and interface types (whose interface
    // names are read from it), the class entry of class types, the script entry of
    // script types, the trait count of activation types; null for types without traits.
    static Traits* create(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotOffset,
                          const uint8_t* definitionPosition, Role role);
    // A type without a block, made by the VM itself; `interfaces` are the interfaces it
    // implements. It binds no names; whoever makes it may give it a fixed layout.
    static Traits* create(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role,
                          std::initializer_list<Traits*> interfaces = {});
    // The scope of a catch clause: one variable `name` in `ns`, whose type is read from
    // the handler's type index at `definitionPosition`. Bound and resolved at once.
    static Traits* createCatchType(Toplevel* toplevel, PoolObject* pool, ScopeTypeChain* scope,
                                   const uint8_t* definitionPosition, String* name, Namespace* ns);
    // Vector.<parameter>: a type of role rt over `templateType`'s pool, sizes and dynamic
    // bit, with the base given.
    static Traits* createVectorType(Traits* templateType, String* name, Namespace* ns, Traits* base,
                                    Traits* parameter);
    ~Traits() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    AvmCore* core() const { return m_core; }
    Traits* base() const { return m_base; }
    // For a class type, the type of its instances.
    Traits* instanceTraits() const { return m_instanceTraits; }
    void setInstanceTraits(Traits* type) { m_instanceTraits = type; }
    Namespace* ns() const { return m_namespace; }
    String* name() const { return m_name; }
    void setName(Namespace* ns, String* name);
    // The namespace of the type's protected members; may be null.
    Namespace* protectedNamespace() const { return m_protectedNamespace; }
    void setProtectedNamespace(Namespace* ns);
    // The pool the type was defined in.
    PoolObject* pool() const { return m_pool; }
    void setPool(PoolObject* pool) { m_pool = pool; }
    // The initializer: the constructor of an instance type, the class or script
    // initializer of a class or script type; may be null.
    MethodInfo* init() const { return m_init; }
    void setInit(MethodInfo* method) { m_init = method; }
    // The T of a Vector.<T> type.
    Traits* paramTraits() const { return m_paramTraits; }
    CreateClassClosureProc createClassClosure() const { return m_createClassClosure; }
    void setCreateClassClosure(CreateClassClosureProc proc) { m_createClassClosure = proc; }
    const uint8_t* definitionPosition() const { return m_definitionPosition; }
    // The metadata list of the type's own definition, or null.
    const uint8_t* metadataPosition() const { return m_metadataPosition; }
    void setMetadataPosition(const uint8_t* position) { m_metadataPosition = position; }
    // The scope type chain the type was resolved in.
    ScopeTypeChain* declaringScope() const { return m_declaringScope; }
    void setDeclaringScope(ScopeTypeChain* scope) { m_declaringScope = scope; }

    // ----- what instances read
    uint16_t instanceSize() const { return m_instanceSize; }
    uint16_t slotOffset() const { return m_slotOffset; }
    // 0 when instances have no dynamic-property table.
    uint32_t dynamicTableOffset() const { return m_dynamicTableOffset; }
    uint32_t totalSize() const { return m_totalSize; }
    uint8_t builtinType() const { return m_builtinType; }
    void setBuiltinType(BuiltinTypeCode code) { m_builtinType = uint8_t(code); }
    Role role() const { return Role(m_role); }
    static const char* roleName(Role role);
    uint16_t flags() const { return m_flags; }
    void setFlag(Flag flag, bool on) { m_flags = on ? uint16_t(m_flags | flag) : uint16_t(m_flags & ~flag); }
    bool isDynamic() const { return m_flags & kDynamic; }
    bool isFinal() const { return m_flags & kFinal; }
    bool isResolved() const { return m_flags & kResolved; }
    bool isDictionary() const { return m_flags & kTableThroughPointer; }
    bool isInterface() const { return role() == kInterfaceRole; }

    // ----- derived data
    // The bindings, built again without a toplevel when the last ones were collected
    // (with the slot layout once the type is resolved).
    TraitsBindings* getTraitsBindings() {
        if (TraitsBindings* fixed = m_fixedBindings) return fixed;
        if (void* current = m_bindingsRef->get()) return static_cast<TraitsBindings*>(current);
        return rebuildTraitsBindings();
    }
    TraitsMetadata* getTraitsMetadata();
    // Builds the bindings without the slot layout, raising what is wrong with the
    // type's traits (1053, 1057, 1107) through the toplevel.
    void checkBindings(Toplevel* toplevel);
    // Resolves the bases and interfaces not yet resolved, then this type: the slot
    // layout, the sizes, the signatures of its methods, the override and interface
    // checks and the slot tracing bitmap. Resolving twice does nothing.
    void resolve(Toplevel* toplevel);

    // A type without a block: `bindings` (made for this type; may be null) are held
    // strongly, since nothing could build them again. The bindings' slot offsets must
    // lie inside `totalSize`. The type counts as resolved.
    void setTraitsBindings(TraitsBindings* bindings);
    void setInstanceLayout(uint32_t totalSize, uint32_t dynamicTableOffset);

    // ----- subtypes
    // This type is `supertype` or one of its subtypes (a null supertype is the any type).
    bool subtypeOf(Traits* supertype) {
        if (!supertype) return true;
        if (supertypeAt(supertype->m_supertypeOffset) == supertype) return true;
        if (supertype->m_supertypeOffset != kCachePosition ||
            reinterpret_cast<uintptr_t>(supertype) == (m_supertypes.negative ^ kNegativeMark))
            return false;
        return checkSecondarySubtype(supertype);
    }
    bool checkSecondarySubtype(Traits* supertype);
    // The secondary supertype list (the interfaces, for types below the primary slots
    // their deeper bases too), in list order.
    uint32_t secondarySupertypeCount() const;
    Traits* secondarySupertype(uint32_t index) const;
    // The supertype offset: a primary slot's position, or the positive cache's.
    uint8_t supertypeOffset() const { return m_supertypeOffset; }
    bool hasPrimarySupertypeSlot() const { return m_supertypeOffset != kCachePosition; }
    // Whether a value of builtin kind `b` may stand where kind `a` is declared without
    // a representation change.
    static bool builtinKindsCompatible(uint8_t a, uint8_t b);

    // ----- instances
    // Releases the references in the instance's slots, destroys its dynamic table and
    // zeroes it after the script-object header.
    void destroyInstance(ScriptObject* object) const;
    // Marks the collector references in the instance's slots.
    void traceSlots(Zunder::GC* gc, ScriptObject* object) const;

    // ----- names
    // The namespace URI, "::" and the name (the name alone in a public namespace),
    // without a trailing "$"; cached.
    String* displayName();
    // The index of the type's namespace in its pool's namespace list (the first equal
    // one from 1), or -1.
    int32_t protectedNamespaceIndex() const;
    // "ns::name, type:role" (the namespace only when it is not public), then ",domain:"
    // and the domain's identity for a type of a pool bound to a domain; a type without
    // a name prints "Traits@" and its address.
    void print(PrintWriter& writer) const;

private:
    class SupertypeList;

    // Words read by the subtype test, in this order; the offset of a type is a byte
    // offset into this record.
    struct Supertypes {
        Zunder::GCMember<Traits> positive;
        uintptr_t negative;
        Zunder::GCMember<Traits> primary[kPrimarySupertypeCount];
    };
    static constexpr uint8_t kCachePosition = offsetof(Supertypes, positive);
    static constexpr uint8_t primaryPosition(int index) {
        return uint8_t(offsetof(Supertypes, primary) + sizeof(void*) * index);
    }
    static constexpr uintptr_t kNegativeMark = uintptr_t(1) << 63;
    // Bit 0 of an inline slot tracing bitmap; bit 1 says there is anything to trace.
    static constexpr uint64_t kInlineBitmapTag = 1;
    static constexpr uint64_t kBitmapHasSlots = 2;

    Traits(AvmCore* core, PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotOffset,
           const uint8_t* definitionPosition, Role role);
    static Traits* allocate(AvmCore* core, PoolObject* pool, Traits* base, uint16_t instanceSize,
                            uint16_t slotOffset, const uint8_t* definitionPosition, Role role);
    void setUpSupertypes(Traits* const* interfaces, uint32_t interfaceCount);
    // The interfaces named by an instance or interface definition in the block.
    uint32_t readInterfaces(Traits** interfaces, uint32_t capacity) const;
    uint32_t declaredInterfaceCount() const;
    Traits* supertypeAt(uint8_t offset) const {
        return *reinterpret_cast<Traits* const*>(reinterpret_cast<const char*>(&m_supertypes) + offset);
    }
    bool hasBlock() const { return m_pool && m_definitionPosition; }

    TraitsBindings* buildBindings(Toplevel* toplevel, bool withLayout);
    // Carries the state of one buildBindings through its phases.
    class BindingsBuilder;
    // The bindings built anew after the last ones were collected.
    TraitsBindings* rebuildTraitsBindings();
    TraitsMetadata* buildMetadata();
    void resolveSelf(Toplevel* toplevel);
    void synthesizeInitializerIfNeeded(Toplevel* toplevel, TraitsBindings* bindings);
    uint32_t computeTotalSize(const TraitsBindings* bindings) const;
    void checkOverridesAndInterfaces(Toplevel* toplevel, TraitsBindings* bindings);
    bool checkSignatureCompatible(MethodInfo* virt, MethodInfo* over);
    [[noreturn]] void illegalOverride(Toplevel* toplevel);
    void buildSlotTracingBitmap(const TraitsBindings* bindings);
    bool slotWordMarked(uint32_t word) const;
    uint32_t slotBitmapWordCount() const;
    // Calls visit(word address) for each word the bitmap marks.
    template <class Visit>
    void forEachMarkedSlot(ScriptObject* object, Visit&& visit) const;

    AvmCore* const m_core;
    Zunder::GCMember<Traits> m_base;
    Zunder::GCMember<Traits> m_paramTraits;
    Supertypes m_supertypes{};
    Zunder::GCMember<SupertypeList> m_secondary;
    Zunder::GCMember<PoolObject> m_pool;
    Zunder::GCMember<Traits> m_instanceTraits;
    Zunder::RCMember<Namespace> m_namespace;
    Zunder::RCMember<String> m_name;
    Zunder::RCMember<Namespace> m_protectedNamespace;
    Zunder::GCMember<MethodInfo> m_init;
    CreateClassClosureProc m_createClassClosure = nullptr;
    const uint8_t* m_definitionPosition;
    const uint8_t* m_metadataPosition = nullptr;
    // Inline (tagged with bit 0) when it has fewer than 64 bits, else in m_slotBitmapWords.
    uint64_t m_slotBitmap = 0;
    Zunder::GCMember<uint64_t> m_slotBitmapWords;
    Zunder::GCMember<Zunder::GCWeakRef> m_bindingsRef;
    Zunder::GCMember<Zunder::GCWeakRef> m_metadataRef;
    // Only for types without a block.
    Zunder::GCMember<TraitsBindings> m_fixedBindings;
    Zunder::GCMember<ScopeTypeChain> m_declaringScope;
    Zunder::RCMember<String> m_displayName;
    uint16_t m_instanceSize;
    uint16_t m_slotOffset;
    uint32_t m_dynamicTableOffset = 0;
    uint32_t m_totalSize;
    uint8_t m_builtinType = kBuiltinTypeOther;
    uint8_t m_role;
    uint8_t m_bindingCapacityLog2 = 0;
    uint8_t m_supertypeOffset = kCachePosition;
    uint16_t m_flags = 0;
    // gcTrace names m_base, m_paramTraits, the positive cache, the primary slots,
    // m_secondary, m_pool, m_instanceTraits, m_namespace, m_name, m_protectedNamespace,
    // m_init, m_slotBitmapWords, m_bindingsRef, m_metadataRef, m_fixedBindings,
    // m_declaringScope and m_displayName.
};

// The builtin kind of a declared type; null, a value without a declared type, is kBuiltinTypeNone.
inline uint32_t builtinKindOf(const Traits* type) {
    return type ? type->builtinType() : uint32_t(kBuiltinTypeNone);
}

}  // namespace Quenvar
