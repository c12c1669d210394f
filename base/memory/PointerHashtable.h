#pragma once
// An open-addressing table keyed by pointers. A slot's key is 0 when the slot is empty
// and 1 when its entry was removed; every other key is live. `used` counts the slots
// that are not empty (deleted ones included), `deleted` the removed ones, so the live
// entries are used - deleted. A key sits on the probe path from its home slot, and that
// path holds no empty slot before it: removal only marks a slot deleted, and every
// rehash clears the deleted ones. `put` keeps at least a quarter of the slots empty, so
// every probe ends.
//
// An empty table points at one process-wide array of capacity 0, which is never
// written or freed; it holds no memory until the first `put`.

#include <cassert>
#include <cstdint>

namespace Zunder {

class PointerHashtable {
public:
    struct Entry {
        const void* value;
        const void* key;
    };

    static constexpr uintptr_t kEmptyKey = 0;
    static constexpr uintptr_t kDeletedKey = 1;

    // 0 stands for the shared empty array; any other capacity is a power of two of at
    // least 4 (a smaller table could fill before it grows) and is allocated at once,
    // zeroed, by an allocation that may not fail.
    explicit PointerHashtable(uint32_t capacity = 0);
    ~PointerHashtable();
    PointerHashtable(const PointerHashtable&) = delete;
    PointerHashtable& operator=(const PointerHashtable&) = delete;

    // The value stored for `key`, or null.
    const void* get(const void* key) const;
    // `key` must be neither 0 nor 1.
    void put(const void* key, const void* value);
    // The value that was stored for `key`, or null when it had none. Without
    // `allowShrink` no entry moves, which is what removal during `forEachLive` relies on.
    const void* remove(const void* key, bool allowShrink = true);
    // Rehashes the live entries into a new array: twice the size when more than half the
    // slots are live, half the size when fewer than a fifth are (down to 16), otherwise
    // the same size. With `mayFail` nothing happens once the page heap has aborted, and
    // a failed allocation leaves the table as it was.
    void resize(bool mayFail);

    uint32_t capacity() const { return m_capacity; }
    uint32_t used() const { return m_used; }
    uint32_t deleted() const { return m_deleted; }
    uint32_t count() const { return m_used - m_deleted; }

    // The slot holding `key`, or the empty slot where its probe path ends. `capacity` is
    // a power of two and `entries` has an empty slot or the key.
    static uint32_t findSlot(const void* key, const Entry* entries, uint32_t capacity);

    // Calls visit(key, value) for every live entry. The visitor may remove the entry it
    // is given with remove(key, false); it may not put, nor remove with shrinking.
    template <class Visit>
    void forEachLive(Visit&& visit) const {
        [[maybe_unused]] const Entry* entries = m_entries;
        for (uint32_t index = 0; index < m_capacity; ++index) {
            const Entry& entry = m_entries[index];
            if (isLive(entry.key)) visit(entry.key, entry.value);
            assert(m_entries == entries && "the visitor moved the entries");
        }
    }

private:
    static bool isLive(const void* key) { return reinterpret_cast<uintptr_t>(key) > kDeletedKey; }
    // Moves the live entries into a new zeroed array of `newCapacity` slots; when a
    // may-fail allocation fails, nothing changes.
    void rehash(uint32_t newCapacity, bool mayFail);
    void freeEntries();

    Entry* m_entries;
    uint32_t m_capacity;
    uint32_t m_used = 0;
    uint32_t m_deleted = 0;
};

}  // namespace Zunder
