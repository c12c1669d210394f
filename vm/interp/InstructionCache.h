#pragma once
// The bindings that the property instructions of one interpreted method met, one entry
// per instruction: the receiver's type and the binding its name has there.
//
// An instruction's name has no runtime parts, so the binding its lookup gives depends
// only on the receiver's type. Only resolved types are stored, whose bindings never
// change, so an entry answers as the full lookup would for as long as it lives. Each
// entry holds its type alive: a type that an entry compares with cannot be freed and its
// address reused by another. Ambiguous names are never stored (their lookup raises), and
// a new answer replaces whatever the entry held.
//
// Entries are found by the instruction's offset in the code: a table of a power of two
// entries, up to kMaxEntryCount, each recording the offset it answers for. For a slot
// binding the entry also keeps the slot's offset and storage kind in the type's layout.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/abc/Binding.h"
#include "vm/abc/TraitsBindings.h"

namespace Quenvar {

class Traits;

class InstructionCache final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kMaxEntryCount = 512;
    // An offset no instruction has.
    static constexpr uint32_t kNoOffset = ~uint32_t(0);

    // What a lookup answered.
    struct Answer {
        Binding binding = kNoBinding;
        // Where a slot binding's value lies in an object of the type, and how it is
        // stored there; offset 0 when not known.
        uint32_t slotOffset = 0;
        SlotStorageKind slotKind = kSlotAtom;
    };
    struct Entry {
        uint32_t offset = kNoOffset;
        Answer answer;
        Zunder::GCMember<Traits> type;
    };

    // A table for code of `codeLength` bytes.
    static InstructionCache* create(Zunder::GC* gc, uint32_t codeLength);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The answer of the instruction at `offset` when its entry holds `type`, else null.
    const Answer* find(uint32_t offset, const Traits* type) const {
        const Entry& entry = m_entries[offset & m_mask];
        return entry.offset == offset && entry.type.get() == type ? &entry.answer : nullptr;
    }
    // Records what the lookup of the instruction at `offset` answered for a resolved
    // type; returns that answer.
    Answer store(uint32_t offset, Traits* type, Binding binding);

private:
    static constexpr uint32_t kEntriesPerTraceStep = 64;

    explicit InstructionCache(uint32_t entryCount);
    static void* operator new(size_t, void* memory) { return memory; }

    uint32_t entryCount() const { return m_mask + 1; }

    uint32_t m_mask;
    Entry m_entries[1];
    // gcTrace names the type of every entry; the entries follow the object.
};

}  // namespace Quenvar
