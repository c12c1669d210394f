#include "base/memory/PointerHashtable.h"

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

static_assert(sizeof(PointerHashtable::Entry) == 16);

namespace {

// The array of every empty table. With capacity 0 nothing ever reads or writes a slot
// of it; the one entry only gives it an address.
PointerHashtable::Entry sharedEmptyEntries[1] = {};

// The size a table takes when its first key arrives.
constexpr uint32_t kFirstCapacity = 16;
// Only a table of at least this many slots is halved.
constexpr uint32_t kSmallestHalvedCapacity = 17;

uintptr_t keyBits(const void* key) {
    return reinterpret_cast<uintptr_t>(key);
}

uint32_t homeSlot(const void* key, uint32_t capacity) {
    const uint64_t bits = keyBits(key);
    return uint32_t((bits >> 3) ^ (bits << 29)) & (capacity - 1);
}

PointerHashtable::Entry* allocateEntries(uint32_t capacity, bool mayFail) {
    const int flags = kSystemAllocZero | (mayFail ? kSystemAllocMayFail : 0);
    return static_cast<PointerHashtable::Entry*>(
        systemAlloc(size_t(capacity) * sizeof(PointerHashtable::Entry), flags));
}

}  // namespace

PointerHashtable::PointerHashtable(uint32_t capacity) : m_entries(sharedEmptyEntries), m_capacity(capacity) {
    assert((capacity & (capacity - 1)) == 0 && capacity != 1 && capacity != 2 &&
           "capacity must be 0 or a power of two from 4");
    if (capacity) m_entries = allocateEntries(capacity, false);
}

PointerHashtable::~PointerHashtable() {
    freeEntries();
    m_entries = nullptr;
    m_capacity = m_used = m_deleted = 0;
}

void PointerHashtable::freeEntries() {
    if (m_entries != sharedEmptyEntries) systemFree(m_entries);
}

uint32_t PointerHashtable::findSlot(const void* key, const Entry* entries, uint32_t capacity) {
    const uint32_t mask = capacity - 1;
    uint32_t index = homeSlot(key, capacity);
    // Steps 1, 2, 3, ... visit every slot of a power-of-two table before repeating one.
    for (uint32_t step = 1;; ++step) {
        const void* found = entries[index].key;
        if (found == key || keyBits(found) == kEmptyKey) return index;
        index = (index + step) & mask;
    }
}

const void* PointerHashtable::get(const void* key) const {
    if (m_capacity == 0) return nullptr;
    const Entry& entry = m_entries[findSlot(key, m_entries, m_capacity)];
    return entry.key == key ? entry.value : nullptr;
}

void PointerHashtable::put(const void* key, const void* value) {
    assert(isLive(key) && "keys 0 and 1 mark empty and deleted slots");
    if (m_capacity == 0) {
        // The shared empty array has no slot to take; the first key brings a real array.
        rehash(kFirstCapacity, false);
    }
    // The probe for the key itself must pass over deleted slots: the key may sit further
    // along. Only when it is absent does the first deleted slot take it.
    const uint32_t mask = m_capacity - 1;
    uint32_t index = homeSlot(key, m_capacity);
    Entry* firstDeleted = nullptr;
    for (uint32_t step = 1;; ++step) {
        Entry& entry = m_entries[index];
        if (entry.key == key) {
            entry.value = value;
            return;
        }
        if (keyBits(entry.key) == kEmptyKey) break;
        if (keyBits(entry.key) == kDeletedKey && !firstDeleted) firstDeleted = &entry;
        index = (index + step) & mask;
    }
    if (firstDeleted) {
        *firstDeleted = Entry{value, key};
        --m_deleted;
        return;
    }
    if (uint64_t(m_used) * 4 >= uint64_t(m_capacity) * 3) {
        resize(false);
        index = findSlot(key, m_entries, m_capacity);
    }
    m_entries[index] = Entry{value, key};
    ++m_used;
}

const void* PointerHashtable::remove(const void* key, bool allowShrink) {
    if (m_capacity == 0) return nullptr;
    Entry& entry = m_entries[findSlot(key, m_entries, m_capacity)];
    if (entry.key != key) return nullptr;
    const void* value = entry.value;
    entry = Entry{nullptr, reinterpret_cast<const void*>(kDeletedKey)};
    ++m_deleted;
    if (allowShrink && uint64_t(count()) * 5 < m_capacity) resize(false);
    return value;
}

void PointerHashtable::resize(bool mayFail) {
    if (mayFail) {
        GCHeap* heap = GCHeap::instance();
        if (heap && heap->status() == MemoryStatus::kAbort) return;
    }
    // The shared empty array has nothing to rehash and stays until a key arrives.
    if (m_capacity == 0) return;
    const uint64_t live = count();
    uint32_t newCapacity = m_capacity;
    if (live * 2 > m_capacity)
        newCapacity = m_capacity * 2;
    else if (live * 5 < m_capacity && m_capacity >= kSmallestHalvedCapacity)
        newCapacity = m_capacity / 2;
    rehash(newCapacity, mayFail);
}

void PointerHashtable::rehash(uint32_t newCapacity, bool mayFail) {
    Entry* replacement = allocateEntries(newCapacity, mayFail);
    if (!replacement) return;  // a may-fail allocation failed: the table stays as it was
    for (uint32_t index = 0; index < m_capacity; ++index) {
        const Entry& entry = m_entries[index];
        if (isLive(entry.key)) replacement[findSlot(entry.key, replacement, newCapacity)] = entry;
    }
    freeEntries();
    m_entries = replacement;
    m_capacity = newCapacity;
    m_used -= m_deleted;
    m_deleted = 0;
}

}  // namespace Zunder
