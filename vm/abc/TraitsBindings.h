#pragma once
// Everything a type binds: the names it defines (a name table of binding words, the
// base's names living in the base's bindings), one entry per slot and one per method.
// Slot and method indices are shared along the base chain, so the base's entries come
// first, copied when the bindings are built.
//
// A slot entry holds the slot's declared type (null for the any type) and one word:
// the slot's byte offset in the instance times 4 plus its storage kind, so the kind is
// the low 4 bits. Slot types, kinds and offsets are only meaningful once the bindings
// were built with the slot layout (`isLaidOut`): until then every slot reads as an
// atom slot of the any type.
//
// A type holds its bindings weakly and the core's bindings cache keeps recent ones
// alive; bindings that were collected are built again from the block, with the same
// result.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/abc/Binding.h"
#include "vm/core/QCache.h"

namespace Quenvar {

class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class NameBindingTable;
class String;
class Traits;

// How a slot holds its value, decided by the builtin kind of its declared type.
enum SlotStorageKind : uint32_t {
    kSlotAtom = 0,       // any, Object, void
    kSlotString = 1,     // String: a counted string pointer
    kSlotNamespace = 2,  // Namespace: a counted namespace pointer
    kSlotObject = 3,     // every other object type: a counted script object pointer
    kSlotInt = 4,        // int: signed 32-bit
    kSlotUint = 5,       // uint: unsigned 32-bit
    kSlotBoolean = 6,    // Boolean: 32-bit 0 or 1
    kSlotDouble = 7,     // Number: a double
};

// The storage kind for a slot of `type` (null is the any type).
SlotStorageKind slotStorageKindOf(const Traits* type);

class TraitsBindings final : public QCachedItem {
public:
    struct SlotEntry {
        Zunder::GCMember<Traits> type;
        uint32_t offsetAndKind = 0;

        // Offsets are multiples of 4, so the kind never reaches the offset's bits.
        uint32_t offset() const { return (offsetAndKind & ~uint32_t(0xF)) >> 2; }
        SlotStorageKind kind() const { return SlotStorageKind(offsetAndKind & 0xF); }
        // Kinds 0 to 3 hold collector references.
        bool holdsPointer() const { return kind() <= kSlotObject; }
    };
    struct MethodEntry {
        Zunder::GCMember<MethodInfo> method;
    };

    // Room for `slotCount` slots and `methodCount` methods, the first ones copied from
    // `base` (which may be null). Without a name table the type binds no names.
    static TraitsBindings* create(Zunder::GC* gc, Traits* owner, TraitsBindings* base, uint32_t slotCount,
                                  uint32_t methodCount = 0, NameBindingTable* names = nullptr);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Traits* owner() const { return m_owner; }
    TraitsBindings* base() const { return m_base; }
    NameBindingTable* names() const { return m_names; }
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return m_methodCount; }
    // Bytes of the slot area: the base's and this type's.
    uint32_t slotAreaSize() const { return m_slotAreaSize; }
    bool isLaidOut() const { return m_laidOut; }

    const SlotEntry& slot(uint32_t index) const { return slots()[index]; }
    Traits* slotType(uint32_t index) const { return slots()[index].type; }
    MethodInfo* method(uint32_t index) const { return methods()[index].method; }

    // ----- lookups: this type's names, then each base's
    Binding findBinding(const String* name, const Namespace* ns) const;
    // kAmbiguousBinding when one table binds members of the set differently.
    Binding findBinding(const String* name, const NamespaceSet* set) const;
    // The first binding of the name in any namespace, nearest type first.
    Binding findBindingByName(const String* name) const;
    // By a multiname's namespace or set. `declarer` becomes the type that declares the
    // binding: for a name found under its owner's protected namespace, the topmost
    // base that binds the same value under its own protected namespace.
    Binding findBindingAndDeclarer(const Multiname& name, Traits*& declarer) const;

    // The type a binding gives: the slot's type for slots, the getter's return type for
    // getters and pairs; null (the any type) for methods, setters alone and nothing.
    Traits* typeOfBinding(Binding binding) const;

    // ----- building (the type)
    // `offset` is a multiple of 4.
    void setSlot(uint32_t index, Traits* type, uint32_t offset, SlotStorageKind kind);
    void setMethod(uint32_t index, MethodInfo* method) { methods()[index].method = method; }
    void setSlotAreaSize(uint32_t size) { m_slotAreaSize = size; }
    void setLaidOut() { m_laidOut = 1; }

private:
    TraitsBindings(Traits* owner, TraitsBindings* base, NameBindingTable* names, uint32_t slotCount,
                   uint32_t methodCount);
    SlotEntry* slots() { return reinterpret_cast<SlotEntry*>(this + 1); }
    const SlotEntry* slots() const { return reinterpret_cast<const SlotEntry*>(this + 1); }
    MethodEntry* methods() { return reinterpret_cast<MethodEntry*>(slots() + m_slotCount); }
    const MethodEntry* methods() const { return reinterpret_cast<const MethodEntry*>(slots() + m_slotCount); }

    Zunder::GCMember<Traits> m_owner;
    Zunder::GCMember<TraitsBindings> m_base;
    Zunder::GCMember<NameBindingTable> m_names;
    uint32_t m_slotCount;
    uint32_t m_methodCount;
    uint32_t m_slotAreaSize = 0;
    uint32_t m_laidOut = 0;
    // gcTrace names the cache link, m_owner, m_base, m_names, every slot's type and
    // every method; the slot entries and then the method entries follow the object.
};

}  // namespace Quenvar
