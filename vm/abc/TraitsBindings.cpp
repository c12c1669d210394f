#include "abc/TraitsBindings.h"

#include <cassert>
#include <new>

#include "memory/GC.h"

namespace Quenvar {

TraitsBindings* TraitsBindings::create(Zunder::GC* gc, Traits* owner, TraitsBindings* base,
                                       uint32_t slotCount) {
    const uint32_t inherited = base ? base->slotCount() : 0;
    assert(slotCount >= inherited && "a type has at least the slots of its base");
    // Nothing to destroy: the entries are plain barriered words and integers.
    void* memory = gc->allocExtra(sizeof(TraitsBindings), sizeof(SlotEntry) * size_t(slotCount),
                                  Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
    auto* bindings = ::new (memory) TraitsBindings(owner, base, slotCount);
    for (uint32_t i = 0; i < inherited; ++i) {
        const SlotEntry& from = base->slot(i);
        bindings->setSlot(i, from.type, from.offset(), from.kind());
    }
    return bindings;
}

TraitsBindings::TraitsBindings(Traits* owner, TraitsBindings* base, uint32_t slotCount)
    : m_owner(owner), m_base(base), m_slotCount(slotCount) {
    // Every entry starts as an atom slot of the any type at offset 0.
    for (uint32_t i = 0; i < slotCount; ++i) ::new (&slots()[i]) SlotEntry();
}

void TraitsBindings::setSlot(uint32_t index, Traits* type, uint32_t offset, SlotStorageKind kind) {
    assert(index < m_slotCount);
    assert(offset % 4 == 0);
    SlotEntry& entry = slots()[index];
    entry.type = type;
    entry.offsetAndKind = offset * 4 + kind;
}

bool TraitsBindings::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_owner);
    gc->traceObjectPointer(m_base);
    for (uint32_t i = 0; i < m_slotCount; ++i) gc->traceObjectPointer(slots()[i].type);
    return false;
}

}  // namespace Quenvar
