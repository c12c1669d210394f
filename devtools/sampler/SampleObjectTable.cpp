/*
 * An open-addressing hash map from 64-bit keys to 64-bit values. findSlot walks a key's probe
 * sequence for get, put and remove, and slotForInsertion walks the same one to place a key.
 * Removal leaves a marker so that keys placed beyond it stay reachable, and rebuild sheds the
 * markers. m_count covers live entries and markers together, m_deleted the markers alone.
 */
#include "devtools/sampler/SampleObjectTable.h"

#include <cstdlib>

namespace devtools {

namespace {

constexpr uint32_t kSmallestCapacity = 16;

uint32_t powerOfTwoAtLeast(uint32_t n) {
    uint32_t capacity = kSmallestCapacity;
    while (capacity < n) capacity <<= 1;
    return capacity;
}

}  // namespace

SampleObjectTable::SampleObjectTable(uint32_t capacity) {
    m_capacity = powerOfTwoAtLeast(capacity);
    m_slots = static_cast<Slot*>(std::calloc(m_capacity, sizeof(Slot)));
    if (!m_slots) m_capacity = 0;
}

SampleObjectTable::~SampleObjectTable() {
    std::free(m_slots);
}

const SampleObjectTable::Slot* SampleObjectTable::findSlot(uint64_t key) const {
    if (key <= kDeletedKey || m_capacity == 0) return nullptr;
    uint32_t index = homeOf(key);
    // The step grows by one each time, so offsets from home run 0, 1, 3, 6, 10. With a
    // power-of-two capacity, m_capacity steps visit every slot once.
    for (uint32_t step = 1; step <= m_capacity; ++step) {
        const Slot& slot = m_slots[index];
        if (slot.key == key) return &slot;
        if (slot.key == kEmptyKey) return nullptr;
        index = (index + step) & (m_capacity - 1);
    }
    return nullptr;
}

uint64_t SampleObjectTable::get(uint64_t key) const {
    const Slot* slot = findSlot(key);
    return slot ? slot->value : 0;
}

SampleObjectTable::Slot* SampleObjectTable::slotForInsertion(uint64_t key) {
    Slot* firstDeleted = nullptr;
    uint32_t index = homeOf(key);
    for (uint32_t step = 1; step <= m_capacity; ++step) {
        Slot& slot = m_slots[index];
        if (slot.key == key) return &slot;
        // A marker passed earlier is reused only once an empty slot shows that the key is not
        // further on.
        if (slot.key == kEmptyKey) return firstDeleted ? firstDeleted : &slot;
        if (slot.key == kDeletedKey && !firstDeleted) firstDeleted = &slot;
        index = (index + step) & (m_capacity - 1);
    }
    return firstDeleted;
}

bool SampleObjectTable::put(uint64_t key, uint64_t value) {
    if (key <= kDeletedKey) return false;
    if (Slot* existing = const_cast<Slot*>(findSlot(key))) {
        existing->value = value;
        return true;
    }
    // Markers count towards the three-quarters limit: 12 used of 16 gives 48 >= 48. If the rebuild
    // fails, insertion still goes on while some slot has never been used.
    if (uint64_t(m_count) * 4 >= uint64_t(m_capacity) * 3 && !rebuild() && m_count >= m_capacity)
        return false;
    Slot* slot = slotForInsertion(key);
    if (!slot) return false;
    // A reused marker is already in m_count.
    if (slot->key == kDeletedKey)
        --m_deleted;
    else
        ++m_count;
    slot->key = key;
    slot->value = value;
    return true;
}

void SampleObjectTable::remove(uint64_t key, bool allowRebuild) {
    Slot* slot = const_cast<Slot*>(findSlot(key));
    if (!slot) return;
    slot->key = kDeletedKey;
    slot->value = 0;
    ++m_deleted;
    if (allowRebuild && uint64_t(count()) * 5 < m_capacity) rebuild();
}

void SampleObjectTable::clear() {
    for (uint32_t i = 0; i < m_capacity; ++i) m_slots[i] = Slot{0, kEmptyKey};
    m_count = 0;
    m_deleted = 0;
}

// Places every live entry again in a table sized for them; the deleted markers go.
bool SampleObjectTable::rebuild() {
    const uint32_t live = count();
    uint32_t capacity = m_capacity;
    // With capacity 16, 12 live entries double it to 32 (24 > 16), while 4 live and 8 markers keep
    // 16.
    if (uint64_t(live) * 2 > m_capacity)
        capacity = m_capacity * 2;
    else if (uint64_t(live) * 5 < m_capacity && m_capacity > kSmallestCapacity)
        capacity = m_capacity / 2;
    // Capacity is 0 after a failed allocation in the constructor, so the next put tries again
    // here.
    if (capacity == 0) capacity = kSmallestCapacity;
    auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (!slots) return false;
    Slot* oldSlots = m_slots;
    const uint32_t oldCapacity = m_capacity;
    m_slots = slots;
    m_capacity = capacity;
    m_count = 0;
    m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        const Slot& slot = oldSlots[i];
        if (slot.key <= kDeletedKey) continue;
        *slotForInsertion(slot.key) = slot;
        ++m_count;
    }
    std::free(oldSlots);
    return true;
}

}  // namespace devtools
