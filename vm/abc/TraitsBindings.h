#pragma once
// What a type binds: so far its slot layout. One entry per slot, the base's slots
// first (copied from the base's bindings when the layout is built): the slot's declared
// type (null for the any type) and one word holding the slot's byte offset in the
// instance times 4 plus its storage kind, so the kind is the low 4 bits.

#include <cstddef>
#include <cstdint>

#include "memory/GCMember.h"
#include "memory/GCObject.h"

namespace Quenvar {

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

class TraitsBindings final : public Zunder::GCTraceableObject {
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

    // Room for `slotCount` entries, the first ones copied from `base` (which may be null).
    static TraitsBindings* create(Zunder::GC* gc, Traits* owner, TraitsBindings* base, uint32_t slotCount);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Traits* owner() const { return m_owner; }
    TraitsBindings* base() const { return m_base; }
    uint32_t slotCount() const { return m_slotCount; }
    const SlotEntry& slot(uint32_t index) const { return slots()[index]; }
    // `offset` is a multiple of 4.
    void setSlot(uint32_t index, Traits* type, uint32_t offset, SlotStorageKind kind);

private:
    TraitsBindings(Traits* owner, TraitsBindings* base, uint32_t slotCount);
    SlotEntry* slots() { return reinterpret_cast<SlotEntry*>(this + 1); }
    const SlotEntry* slots() const { return reinterpret_cast<const SlotEntry*>(this + 1); }

    Zunder::GCMember<Traits> m_owner;
    Zunder::GCMember<TraitsBindings> m_base;
    uint32_t m_slotCount;
    // gcTrace names m_owner, m_base and every slot's type; the entries follow the object.
};

}  // namespace Quenvar
