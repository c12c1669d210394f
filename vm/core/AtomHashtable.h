#pragma once
// The VM's map from atom to atom, a 16-byte record embedded in its owner.
//
// The record: the atom array's address with three flags in its low bits, the count of
// entries inserted since the last rebuild, and log2(capacity) + 1 (0 while no array
// exists). The array is a collected, exactly traced object of `capacity` atoms, keys at
// even positions and each value right after its key, followed by two more atoms (the
// enumeration cache) when the cache flag is set. The capacity counts atoms, is a power
// of two and lies in [2, 2^27]. An array made with room holds more atoms than that,
// all 0 past the payload, and the table grows into its room in place while it has no
// cache; entries end where a fresh array of the new capacity would put them, so room
// never changes the order of the slots.
//
// Home positions: an integer key's probe path starts at (key >> 2) & mask, so a table of
// integers has the same order in every run; any other key is an address, which differs
// between runs anyway, and starts at the top bits of the key times the golden-ratio
// word, since addresses repeat the allocator's strides in their low bits. Paths step by
// 16, 18, 20, ... atoms.
//
// Slot states: key 0 is empty; key undefined (4) is deleted, with an undefined value;
// any other key is live. A live key and value each own one counted reference, taken and
// dropped by the atom store rule. Deleted entries stay counted until the next rebuild,
// so count = live + deleted-since-rebuild, and a rebuild happens before an insertion
// would let the count pass 80% of the pairs: every probe path ends at an empty slot.
//
// Not-enumerable marks: when the marks flag is set, bit 0 of a stored key marks its
// entry not enumerable and every key comparison ignores bit 0. Tables with marks belong
// to script objects, whose keys are strings and integers only (bit 0 clear); a marked
// integer key therefore reads as tag 7 and is never traced as a pointer.
//
// Keys 0 and undefined cannot be stored: they would read as empty or deleted slots.
// Operations given one of them find nothing and store nothing.
//
// Enumeration by 1-based index walks all integer entries in position order, then all
// other enumerable live entries in position order. The cache remembers the last index
// handed out and its position (bit 31 while in the integer walk), so a for-in loop of
// nextIndex, keyAt and valueAt touches each position a constant number of times.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class ErrorThrower;

class AtomHashtable {
public:
    static constexpr uint32_t kMaxCapacity = uint32_t(1) << 27;
    static constexpr uintptr_t kMarksInUse = 1;
    static constexpr uintptr_t kHasDeletedItems = 2;
    static constexpr uintptr_t kHasEnumerationCache = 4;
    static constexpr uintptr_t kFlagMask = 7;

    AtomHashtable() = default;
    AtomHashtable(const AtomHashtable&) = delete;
    AtomHashtable& operator=(const AtomHashtable&) = delete;

    // Capacity: the smallest power of two of at least 2 and at least `requested`; more
    // than 2^27 atoms is the too-large stop. The array has room for `room` atoms (rounded
    // up to a power of two) when that is more. A table holding an array is destroyed
    // first; marks switched on while no array existed stay on.
    void initialize(Zunder::GC* gc, uint32_t requested, uint32_t room = 0);
    // Releases every stored atom, frees the array at once and clears the record.
    void destroy();
    // Asks for what destroy() reads first: the array's leading atoms and its block header.
    void prefetchForDestroy() const;

    // Answers whether a new key went in. May rebuild; growth past 2^27 atoms raises
    // Error 1000 through `toplevel`, or is the too-large stop without one.
    bool add(Atom key, Atom value, ErrorThrower* toplevel = nullptr);
    Atom get(Atom key) const {
        if (!array() || !isStorableKey(key)) return kUndefinedAtom;
        const Atom* slots = atoms();
        const uint32_t position = find(key);
        return slots[position] ? slots[position + 1] : kUndefinedAtom;
    }
    // One probe that tells a stored undefined from a missing key: true with the value
    // when the key is present, false (value untouched) when not.
    bool findValue(Atom key, Atom& value) const;
    // As findValue, looking first at `position`, where the key was found before: a key
    // is stored once, so when that slot holds it its value is there. Otherwise the key
    // is probed for, and `position` becomes where a present key lies.
    bool findValueFrom(Atom key, uint32_t& position, Atom& value) const {
        if (!holdsKeyAt(position, key)) [[unlikely]]
            return findValueByProbe(key, position, value);
        value = atoms()[position + 1];
        return true;
    }
    // Replaces the value of the key when the slot at `position` holds it; false, and
    // nothing stored, when it does not.
    bool replaceValueAt(uint32_t position, Atom key, Atom value) {
        if (!holdsKeyAt(position, key)) [[unlikely]]
            return false;
        storeAtom(atoms() + position + 1, value);
        return true;
    }
    // Deletes the entry and answers its value, or undefined when absent.
    Atom remove(Atom key);
    bool contains(Atom key) const;

    uint32_t nextIndex(uint32_t index);
    Atom keyAt(uint32_t index) const;
    Atom valueAt(uint32_t index) const;
    void removeAt(uint32_t index);

    bool isEnumerable(Atom key) const;
    void setEnumerable(Atom key, bool enumerable);

    // Deletes every live entry for which dead(key, value) holds.
    void removeEntriesWhere(bool (*dead)(Atom key, Atom value));
    // Whether inserting one new key now would rebuild the table.
    bool growsOnNextNewKey() const { return 5 * (uint64_t(m_count) + 2) >= 2 * uint64_t(capacity()); }

    bool marksInUse() const { return m_atoms & kMarksInUse; }
    void setMarksInUse(bool inUse);
    bool hasDeletedItems() const { return m_atoms & kHasDeletedItems; }
    bool hasEnumerationCache() const { return m_atoms & kHasEnumerationCache; }
    bool isInitialized() const { return m_logCapacity != 0; }
    uint32_t capacity() const { return m_logCapacity ? uint32_t(1) << (m_logCapacity - 1) : 0; }
    // Where the probe path of `key` (compared without its mark) starts in an array of
    // 2^`logCapacity` atoms, `logCapacity` at least 1 (see the home positions above).
    static uint32_t homePosition(Atom key, uint32_t logCapacity) {
        const uintptr_t mask = ((uintptr_t(1) << logCapacity) - 1) & ~uintptr_t(1);
        if (isIntegerAtom(key)) return uint32_t((key >> 2) & mask);
        return uint32_t(((uint64_t(key) * kGoldenRatioWord) >> (64 - logCapacity)) & mask);
    }
    uint32_t count() const { return m_count; }
    // Atoms the array holds: the payload plus the cache, or its room.
    uint32_t arrayAtoms() const;

    // Hands the array to the collector; the owner's tracer calls it.
    void gcTrace(Zunder::GC* gc) const;

private:
    class AtomArray;
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;
    static constexpr uint32_t kIntegerWalk = 0x80000000;
    // The array's header (its virtual table and two counts) before the first atom.
    static constexpr uintptr_t kArrayHeaderBytes = 16;

    AtomArray* array() const { return reinterpret_cast<AtomArray*>(m_atoms & ~kFlagMask); }
    Atom* atoms() const { return reinterpret_cast<Atom*>((m_atoms & ~kFlagMask) + kArrayHeaderBytes); }
    void setFlag(uintptr_t flag, bool on) { m_atoms = on ? (m_atoms | flag) : (m_atoms & ~flag); }
    void installArray(AtomArray* fresh, uintptr_t flags);
    Atom comparable(Atom key) const { return marksInUse() ? (key & ~Atom(1)) : key; }
    bool isStorableKey(Atom key) const {
        const Atom compared = comparable(key);
        return compared != 0 && compared != kUndefinedAtom;
    }
    // Whether the array exists, `position` is a key's place in it and that place holds
    // `key`, a storable one. No array means capacity 0, so its atoms are never read.
    bool holdsKeyAt(uint32_t position, Atom key) const {
        const Atom ignored = m_atoms & kMarksInUse;
        const bool storable =
            ((key & ~ignored) | kUndefinedAtom) != kUndefinedAtom;  // neither 0 nor undefined
        return position < capacity() && !(position & 1) && storable &&
               ((atoms()[position] ^ key) & ~ignored) == 0;
    }
    bool findValueByProbe(Atom key, uint32_t& position, Atom& value) const;
    // Stores by the counted atom store rule, with the array as the barrier's container.
    // A value that is no pointer over one that holds no count needs neither the marking
    // barrier nor a count: the barrier would store it plainly, so that is done here and
    // everything else goes to the barrier.
    void storeAtom(Atom* slot, Atom value) {
        if (!isPointerAtom(value) && !isCountedAtom(*slot)) {
            *slot = value;
            return;
        }
        storeAtomThroughBarrier(slot, value);
    }
    void storeAtomThroughBarrier(Atom* slot, Atom value);
    // Position k of a path is (home + 16 + 18 + ... (k steps)) & mask. Every step is even
    // and the mask is a power of two less two, so masking only the running sum gives the
    // positions that masking after each step gives, and the sum does not wait for the
    // mask: the loads of a long path overlap. Answers the position of `wanted` (compared
    // without bit 0 when `kMarks`) or of the first empty slot on its path.
    template <bool kMarks>
    [[gnu::always_inline]] static uint32_t probeFor(const Atom* slots, uint32_t logCapacity, Atom wanted) {
        // Word-sized, so no position needs widening before its load.
        const uintptr_t mask = ((uintptr_t(1) << logCapacity) - 1) & ~uintptr_t(1);
        uintptr_t offset = homePosition(wanted, logCapacity);
        for (uintptr_t step = 16;; step += 2) {
            const uintptr_t position = offset & mask;
            const Atom stored = slots[position];
            if (stored == 0 || (kMarks ? (stored & ~Atom(1)) : stored) == wanted) return uint32_t(position);
            offset += step;
        }
    }
    // The position of the key or of the first empty slot on its path.
    uint32_t find(Atom key) const {
        const uint32_t logCapacity = m_logCapacity - 1;
        if (marksInUse()) return probeFor<true>(atoms(), logCapacity, key & ~Atom(1));
        return probeFor<false>(atoms(), logCapacity, key);
    }
    void grow(ErrorThrower* toplevel);
    void deleteAt(uint32_t position);

    // Enumeration cursors: a position, with kIntegerWalk while in the integer walk.
    uint32_t firstCursor() const;
    uint32_t nextCursor(uint32_t cursor) const;
    uint32_t cursorOfIndex(uint32_t index) const;
    uint32_t positionOfIndex(uint32_t index) const;
    uint32_t scanIntegers(uint32_t from) const;
    uint32_t scanOthers(uint32_t from) const;
    void ensureEnumerationCache();
    void setCache(uint32_t index, uint32_t cursor);
    uint32_t cachedIndex() const;
    uint32_t cachedCursor() const;

    uintptr_t m_atoms = 0;
    uint32_t m_count = 0;
    uint32_t m_logCapacity = 0;
};
static_assert(sizeof(AtomHashtable) == 16);

}  // namespace Quenvar
