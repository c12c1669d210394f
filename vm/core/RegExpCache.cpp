/*
 * Keeps a counted holder object for each recent pattern and flags pair in a few fixed entries,
 * replacing the least recently used one. On a miss lookup() returns a cleared entry, already
 * stamped and counted as used once, ready for fill(). Use counts gathered at eviction decide when
 * the cache turns itself off, and purge() turns it on again.
 */
#include "vm/core/RegExpCache.h"

#include "base/memory/RCObject.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

void retain(Zunder::RCObject* object) {
    if (object) object->incrementRef();
}

void release(Zunder::RCObject*& object) {
    if (object) object->decrementRef();
    object = nullptr;
}

template <class T>
void releaseTyped(T*& object) {
    Zunder::RCObject* counted = object;
    release(counted);
    object = nullptr;
}

}  // namespace

// Takes new references but releases nothing the entry already holds, so the entry must be cleared
// first, as lookup() does on a miss.
void RegExpCacheEntry::fill(String* newPattern, String* newFlags, Zunder::RCObject* newHolder) {
    retain(newPattern);
    retain(newFlags);
    retain(newHolder);
    pattern = newPattern;
    flags = newFlags;
    holder = newHolder;
}

void RegExpCache::clearEntry(RegExpCacheEntry& entry) {
    releaseTyped(entry.pattern);
    releaseTyped(entry.flags);
    release(entry.holder);
    entry.stamp = 0;
    entry.uses = 0;
}

// A scan of four entries in order; the victim is the entry with the smallest stamp, the
// earliest on equal stamps.
RegExpCacheEntry* RegExpCache::lookup(String* pattern, String* flags, bool& hit) {
    hit = false;
    if (m_disabled) return nullptr;
    RegExpCacheEntry* victim = &m_entries[0];
    for (RegExpCacheEntry& entry : m_entries) {
        // Strings match by address, so equal text in two String objects is a miss.
        if (!entry.isEmpty() && entry.pattern == pattern && entry.flags == flags) {
            entry.stamp = ++m_clock;
            ++entry.uses;
            hit = true;
            return &entry;
        }
        if (entry.stamp < victim->stamp) victim = &entry;
    }
    // An entry used 4 times adds 3 extra uses; one with 0 uses adds to neither counter.
    if (victim->uses == 1)
        ++m_singleUseEvictions;
    else if (victim->uses > 1)
        m_extraUses += victim->uses - 1;
    // Past the warm-up, 11 single-use evictions against 1 extra use switch the cache off (11 >
    // 10), while 10 do not. This call still returns its entry; later ones return null until
    // purge().
    if (m_clock > kWarmUpClock && m_singleUseEvictions > m_extraUses * 10) m_disabled = true;
    clearEntry(*victim);
    victim->stamp = ++m_clock;
    victim->uses = 1;
    return victim;
}

bool RegExpCache::contains(String* pattern, String* flags) const {
    if (m_disabled) return false;
    for (const RegExpCacheEntry& entry : m_entries)
        if (!entry.isEmpty() && entry.pattern == pattern && entry.flags == flags) return true;
    return false;
}

void RegExpCache::purge() {
    for (RegExpCacheEntry& entry : m_entries) clearEntry(entry);
    m_clock = 0;
    m_singleUseEvictions = 0;
    m_extraUses = 0;
    m_disabled = false;
}

}  // namespace Quenvar
