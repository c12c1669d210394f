#pragma once
// The core's last four pattern compilations, keyed by the identity of the pattern and
// flags strings (the same objects, not equal texts), so that a literal pattern built
// again in a loop compiles once.
//
// A cache that never hits only costs time and keeps objects alive, so it watches its
// evictions: once its clock has passed 1000 and entries evicted after a single use
// outnumber ten times the extra uses of the others, it switches itself off. Before
// every sweep it is emptied and switched on again, so each collection cycle starts
// with an empty, enabled cache.
//
// The core lives outside the collected heap, so an entry holds its three objects with
// explicit counted references, released when the entry is cleared.

#include <cstdint>

namespace Zunder {
class RCObject;
}

namespace Quenvar {

class String;

struct RegExpCacheEntry {
    String* pattern = nullptr;
    String* flags = nullptr;
    // The holder of the compiled pattern.
    Zunder::RCObject* holder = nullptr;
    uint64_t stamp = 0;
    uint32_t uses = 0;
    // The pattern's option bits and two more flags, as the RegExp object keeps them.
    uint32_t options = 0;
    uint8_t flagBytes[2] = {0, 0};

    bool isEmpty() const { return holder == nullptr; }
    // Takes counted references to the three objects.
    void fill(String* pattern, String* flags, Zunder::RCObject* holder);
};

class RegExpCache {
public:
    static constexpr int kEntryCount = 4;
    // Thrash detection waits for this many hits and fills.
    static constexpr uint64_t kWarmUpClock = 1000;

    RegExpCache() = default;
    ~RegExpCache() { purge(); }
    RegExpCache(const RegExpCache&) = delete;
    RegExpCache& operator=(const RegExpCache&) = delete;

    // The entry holding (pattern, flags), with `hit` true; on a miss the least recently
    // used entry, emptied and reserved for the caller to fill, or null while the cache
    // is off.
    RegExpCacheEntry* lookup(String* pattern, String* flags, bool& hit);
    // False while the cache is off.
    bool contains(String* pattern, String* flags) const;
    // Releases the entry's references and zeroes its stamp and uses.
    static void clearEntry(RegExpCacheEntry& entry);
    // Every entry cleared and every counter zeroed: an empty, enabled cache.
    void purge();

    bool disabled() const { return m_disabled; }
    uint64_t clock() const { return m_clock; }

private:
    RegExpCacheEntry m_entries[kEntryCount];
    uint64_t m_clock = 0;
    uint64_t m_singleUseEvictions = 0;
    uint64_t m_extraUses = 0;
    bool m_disabled = false;
};

}  // namespace Quenvar
