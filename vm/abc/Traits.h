#pragma once
// A script type. So far it carries what its instances read (flags, sizes, the offset
// of the dynamic-property table, builtin kind, role, name and namespace), its slot
// layout through its bindings, and the supertype caches of the subtype test.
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
// Instances may die in the same sweep as their type, after it. The destructors here
// therefore leave in place every field an instance's destructor reads.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/BuiltinTypeCode.h"
#include "memory/GCMember.h"
#include "memory/GCObject.h"

namespace Quenvar {

class AvmCore;
class Namespace;
class PrintWriter;
class ScriptObject;
class String;
class TraitsBindings;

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
        kHasInterfaces = 0x0040,
    };
    static constexpr int kPrimarySupertypeCount = 8;

    // A new type with builtin kind "other". `interfaces` are the interfaces the type's
    // definition names; their own supertypes are taken from them.
    static Traits* create(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role,
                          std::initializer_list<Traits*> interfaces = {});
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

    // ----- what instances read
    uint16_t instanceSize() const { return m_instanceSize; }
    uint16_t slotOffset() const { return m_slotOffset; }
    // 0 when instances have no dynamic-property table.
    uint32_t dynamicTableOffset() const { return m_dynamicTableOffset; }
    uint32_t totalSize() const { return m_totalSize; }
    // Set when the type is laid out.
    void setInstanceLayout(uint32_t totalSize, uint32_t dynamicTableOffset);
    uint8_t builtinType() const { return m_builtinType; }
    void setBuiltinType(BuiltinTypeCode code) { m_builtinType = uint8_t(code); }
    Role role() const { return Role(m_role); }
    static const char* roleName(Role role);
    uint16_t flags() const { return m_flags; }
    void setFlag(Flag flag, bool on) { m_flags = on ? uint16_t(m_flags | flag) : uint16_t(m_flags & ~flag); }
    bool isDynamic() const { return m_flags & kDynamic; }
    bool isDictionary() const { return m_flags & kTableThroughPointer; }
    bool isInterface() const { return role() == kInterfaceRole; }

    // The bindings. Until the block reader can rebuild them, the type holds them
    // strongly and whoever lays the type out stores them here.
    TraitsBindings* getTraitsBindings() const { return m_bindings; }
    void setTraitsBindings(TraitsBindings* bindings) { m_bindings = bindings; }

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
    // The supertype offset: a primary slot's position, or the positive cache's.
    uint8_t supertypeOffset() const { return m_supertypeOffset; }
    bool hasPrimarySupertypeSlot() const { return m_supertypeOffset != kCachePosition; }

    // ----- instances
    // Releases the references in the instance's slots, destroys its dynamic table and
    // zeroes it after the script-object header.
    void destroyInstance(ScriptObject* object) const;
    // Marks the collector references in the instance's slots.
    void traceSlots(Zunder::GC* gc, ScriptObject* object) const;

    // "ns::name, type:role" (the namespace only when it is not public); a type without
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

    Traits(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role);
    void setUpSupertypes(std::initializer_list<Traits*> interfaces);
    Traits* supertypeAt(uint8_t offset) const {
        return *reinterpret_cast<Traits* const*>(reinterpret_cast<const char*>(&m_supertypes) + offset);
    }
    // Calls visit(slot word address, kind) for each pointer slot past the native part.
    template <class Visit>
    void forEachPointerSlot(ScriptObject* object, Visit&& visit) const;

    AvmCore* const m_core;
    Zunder::GCMember<Traits> m_base;
    Supertypes m_supertypes{};
    Zunder::GCMember<SupertypeList> m_secondary;
    Zunder::GCMember<Traits> m_instanceTraits;
    Zunder::RCMember<Namespace> m_namespace;
    Zunder::RCMember<String> m_name;
    Zunder::GCMember<TraitsBindings> m_bindings;
    uint16_t m_instanceSize;
    uint16_t m_slotOffset;
    uint32_t m_dynamicTableOffset = 0;
    uint32_t m_totalSize;
    uint8_t m_builtinType = kBuiltinTypeOther;
    uint8_t m_role;
    uint8_t m_supertypeOffset = kCachePosition;
    uint16_t m_flags = 0;
    // gcTrace names m_base, the positive cache, the primary slots, m_secondary,
    // m_instanceTraits, m_namespace, m_name and m_bindings.
};

}  // namespace Quenvar
