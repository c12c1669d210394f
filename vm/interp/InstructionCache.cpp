/*
 * Creates, traces and fills a method's table of property lookups, allocated as one collected
 * object with its entries behind it.
 */
#include "vm/interp/InstructionCache.h"

#include <algorithm>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"

namespace Quenvar {

// The smallest power of two that gives every offset of the code its own entry, up to
// the largest table; longer code shares entries between offsets.
InstructionCache* InstructionCache::create(Zunder::GC* gc, uint32_t codeLength) {
    // Code of 100 bytes gets 128 entries, and 5000 bytes get 512.
    uint32_t count = 4;
    while (count < codeLength && count < kMaxEntryCount) count *= 2;
    void* memory = gc->alloc(
        sizeof(InstructionCache) + (count - 1) * sizeof(Entry),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return new (memory) InstructionCache(count);
}

InstructionCache::InstructionCache(uint32_t entryCount) : m_mask(entryCount - 1) {
    // Entry 0 has its member initializers; the entries past the declared array have only zeroed
    // memory, and zero is a real offset.
    for (uint32_t i = 1; i < entryCount; ++i) m_entries[i].offset = kNoOffset;
}

bool InstructionCache::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The cursor counts steps of 64 entries: a table of 128 returns true after cursor 0 and false
    // after cursor 1.
    const size_t start = size_t(kEntriesPerTraceStep) * cursor;
    const size_t end = std::min<size_t>(start + kEntriesPerTraceStep, entryCount());
    for (size_t i = start; i < end; ++i) gc->traceObjectPointer(m_entries[i].type);
    return end < entryCount();
}

InstructionCache::Answer InstructionCache::store(uint32_t offset, Traits* type, Binding binding) {
    Answer answer;
    answer.binding = binding;
    // Without bindings the slot offset stays 0, which keeps the interpreter from reading the slot
    // in place.
    if (isSlotBinding(binding))
        if (TraitsBindings* bindings = type->getTraitsBindings()) {
            const TraitsBindings::SlotEntry& slot = bindings->slot(bindingIndex(binding));
            answer.slotOffset = slot.offset();
            answer.slotKind = slot.kind();
        }
    // In a table of 512, offsets 3 and 515 share entry 3 and replace each other, which costs only
    // a new lookup.
    Entry& entry = m_entries[offset & m_mask];
    entry.offset = offset;
    entry.type = type;
    entry.answer = answer;
    return answer;
}

}  // namespace Quenvar
