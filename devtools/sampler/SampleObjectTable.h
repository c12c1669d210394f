#pragma once
// An open-addressing map of 64-bit words (an object address to a sample id, or to the
// place of the object's word inside a sample), for the samplers. Key 0 marks an empty
// slot and key 1 a deleted one, so neither is a key. The capacity is a power of two;
// an address hashes to ((address >> 3) ^ (address << 29)) & (capacity - 1) and
// collisions probe with steps 1, 2, 3, ... (triangular), which visits every slot.
//
// The table is rebuilt before an insertion that would reach three quarters of the
// capacity, and, when the caller allows it, after a removal that leaves fewer than a
// fifth of the slots live. A rebuild doubles the capacity when the live entries fill
// more than half of it, halves it (not below 16) when they fill less than a fifth, and
// keeps it otherwise. When the new slots cannot be allocated the old table stays.
//
// The keys are plain words: the table keeps nothing alive, and holders remove an entry
// when the memory at its address is released.

#include <cstdint>

namespace devtools {

class SampleObjectTable {
public:
    explicit SampleObjectTable(uint32_t capacity = 1024);
    ~SampleObjectTable();
    SampleObjectTable(const SampleObjectTable&) = delete;
    SampleObjectTable& operator=(const SampleObjectTable&) = delete;

    // The value filed under `key`, or 0 when there is none.
    uint64_t get(uint64_t key) const;
    bool contains(uint64_t key) const { return findSlot(key) != nullptr; }
    // Files `value` under `key`, replacing an earlier value; false when the key is 0 or
    // 1, or when a full table could not grow.
    bool put(uint64_t key, uint64_t value);
    // Forgets `key`. `allowRebuild` lets a table left mostly empty shrink.
    void remove(uint64_t key, bool allowRebuild);
    void clear();

    uint32_t capacity() const { return m_capacity; }
    // Live entries.
    uint32_t count() const { return m_count - m_deleted; }

    static constexpr uint64_t kEmptyKey = 0;
    static constexpr uint64_t kDeletedKey = 1;

private:
    struct Slot {
        uint64_t value;
        uint64_t key;
    };

    uint32_t homeOf(uint64_t key) const { return uint32_t((key >> 3) ^ (key << 29)) & (m_capacity - 1); }
    const Slot* findSlot(uint64_t key) const;
    // The slot an insertion of `key` takes: its own, the first deleted one on its path,
    // or the empty one that ends it.
    Slot* slotForInsertion(uint64_t key);
    bool rebuild();

    Slot* m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;    // used slots, deleted ones included
    uint32_t m_deleted = 0;  // slots marked deleted
};

}  // namespace devtools
