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
// Probe paths: an integer key's path starts at (key >> 2) & mask and steps by 16, 18,
// 20, ... atoms, so a table of integers has the same order in every run. Any other key
// is an address, which differs between runs anyway: its path goes by groups of 16 pairs,
// starting at the group named by high bits of the key times the golden-ratio word
// (addresses repeat the allocator's strides in their low bits) and then 1, 2, 3, ...
// groups on. A group is looked at through its tags: one byte per pair after the array's
// atoms, 0 for an empty slot, 1 for a deleted one, and for a live key 0x80 with seven
// lower bits of that product (the key taken without its mark). The 16 tags of a group
// are compared at once, so a lookup reads only the keys whose tag matches, and a miss
// ends at the first group holding an empty slot. A new integer key takes the first empty
// slot of its path; any other new key goes to the first group of its path with an empty
// or a deleted slot, and takes a deleted one there when it can, so a table that keeps
// its size while keys come and go fills its deleted slots again rather than rebuilding. Integer keys have
// tags too, so a group's empty slots are its zero tags. A table of fewer than 16 pairs is one group whose
// tags past its pairs stay 0: one of its own slots is always empty, and comes first.
//
// Slot states: key 0 is empty; key undefined (4) is deleted, with an undefined value;
// any other key is live. A live key and value each own one counted reference, taken and
// dropped by the atom store rule. Deleted entries stay counted until the next rebuild or
// until a new key takes their slot, so count = live + deleted, and a rebuild happens
// before an insertion would let the count pass 80% of the pairs: every probe path ends
// at an empty slot.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/memory/GCObject.h"
#include "vm/core/Atom.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class ErrorThrower;

namespace atomtable {
// A live key's tag spread over the 16 lanes of a group, one row per tag (indexed by its
// seven low bits), so a probe loads the row it compares with instead of building it.
struct alignas(16) TagRow {
    uint8_t lanes[16];
};
struct TagRows {
    TagRow rows[128];
};
constexpr TagRows makeTagRows() {
    TagRows made{};
    for (uint32_t tag = 0; tag < 128; ++tag)
        for (uint8_t& lane : made.rows[tag].lanes) lane = uint8_t(0x80 | tag);
    return made;
}
inline constexpr TagRows kTagRows = makeTagRows();
}  // namespace atomtable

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
    // Answers at once for an integer key in its first slot or missing with that slot
    // empty, and for an address key that is in its first group or missing from a first
    // group with an empty slot and at most one other key of its tag, the common cases;
    // any other key (and a key with its mark in a table with marks) takes the whole
    // probe, out of line, so that get stays small enough to be inlined where it is called.
    [[gnu::always_inline]] Atom get(Atom key) const {
        const uintptr_t word = m_atoms;
        if (word <= kFlagMask) return kUndefinedAtom;
        const Atom* slots = reinterpret_cast<const Atom*>((word & ~kFlagMask) + kArrayHeaderBytes);
        if (isIntegerAtom(key)) {
            // A marked key in a table with marks is no match here: the probe compares it.
            const uintptr_t home = integerHome(key, m_logCapacity - 1);
            const Atom stored = slots[home];
            if (stored == key) [[likely]]
                return slots[home + 1];
            if (stored == 0) return kUndefinedAtom;
        } else if (!(key & kMarksInUse) || !(word & kMarksInUse)) [[likely]] {
            // A key with a mark in a table with marks takes the whole probe; any other key
            // is compared as it is.
            const uint64_t mixed = uint64_t(key) * kGoldenRatioWord;
            const AtomArray* current = array();
            // homeGroupPair, word-sized so that the group needs no widening before its load.
            const uintptr_t first = uintptr_t(mixed >> 36) & current->groupMaskAndFlags;
            // The empty lanes are asked for only once the key is not where its tag is.
            const LoadedGroup group(current->tags() + first);
            const uint32_t matching = group.matchingFor(mixed);
            if (matching) {
                // The lane's pair, its index zero-extended as it is widened.
                const Atom* pair = slots + 2 * (first + uintptr_t(uint32_t(__builtin_ctz(matching))));
                // Stored as it is, or with its mark when the table has marks.
                const Atom stored = pair[0];
                if (stored == key || ((stored ^ key) == 1 && current->marksInUse())) [[likely]]
                    return pair[1];
                // The one key of its tag was another: a group with an empty slot ends the path.
                if (!(matching & (matching - 1)) && group.empty()) return kUndefinedAtom;
            } else if (group.empty()) [[likely]] {
                return kUndefinedAtom;
            }
        }
        return getByProbe(key);
    }
    // One probe that tells a stored undefined from a missing key: true with the value
    // when the key is present, false (value untouched) when not.
    bool findValue(Atom key, Atom& value) const;
    // As findValue, looking first at `position`, where the key was found before: a key
    // is stored once, so when that slot holds it its value is there. Otherwise the key
    // is probed for, and `position` becomes where a present key lies.
    // The look at `position` alone: true with the value when that slot holds the key,
    // false (value untouched) when it does not, whether or not the key is elsewhere.
    bool findValueAt(uint32_t position, Atom key, Atom& value) const {
        if (!holdsKeyAt(position, key)) [[unlikely]]
            return false;
        value = atoms()[position + 1];
        return true;
    }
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
    // 2^`logCapacity` atoms, `logCapacity` at least 1 (see the probe paths above): an
    // integer key's first slot, any other key's first group's first slot.
    static uint32_t homePosition(Atom key, uint32_t logCapacity) {
        if (isIntegerAtom(key)) return integerHome(key, logCapacity);
        return 2 * homeGroupPair(uint64_t(key) * kGoldenRatioWord, groupPairsMaskOf(logCapacity));
    }
    // Pairs of a probe group.
    static constexpr uint32_t kGroupPairs = 16;
    uint32_t count() const { return m_count; }
    // Atoms the array holds: the payload plus the cache, or its room.
    uint32_t arrayAtoms() const;

    // Hands the array to the collector; the owner's tracer calls it.
    void gcTrace(Zunder::GC* gc) const;

private:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;
    static constexpr uint32_t kIntegerWalk = 0x80000000;
    // The array's header (its virtual table, atom count, group mask and flags) before the first atom.
    static constexpr uintptr_t kArrayHeaderBytes = 16;
    static constexpr uint8_t kEmptyTag = 0;
    static constexpr uint8_t kDeletedTag = 1;

    // The array: the header, `atomCount` atoms, then the tags of atomCount / 2 pairs (and
    // no fewer than a group's, all 0 when made), which the tracer never reads. The tags
    // are kept from the first key that is no integer on; before, they stay 0, which a
    // probe for such a key reads as a miss at once, as it is, and tables of integers
    // alone never spend a store on them.
    class AtomArray final : public Zunder::GCTraceableObject {
    public:
        static AtomArray* create(Zunder::GC* gc, uint32_t atomCount, bool marksInUse);
        bool gcTrace(Zunder::GC* gc, size_t cursor) override;
        bool gcTraceBytes(Zunder::GC* gc, size_t begin, size_t end) override;
        Atom* atoms() { return reinterpret_cast<Atom*>(this + 1); }
        uint8_t* tags() { return reinterpret_cast<uint8_t*>(atoms() + atomCount); }
        const uint8_t* tags() const {
            return reinterpret_cast<const uint8_t*>(this + 1) + sizeof(Atom) * atomCount;
        }

        bool marksInUse() const { return groupMaskAndFlags & kMarksBit; }
        void setMarksInUse(bool on) {
            groupMaskAndFlags = (groupMaskAndFlags & ~kMarksBit) | (on ? kMarksBit : 0);
        }
        bool tagged() const { return groupMaskAndFlags & kTaggedBit; }
        void setTagged(bool on) {
            groupMaskAndFlags = (groupMaskAndFlags & ~kTaggedBit) | (on ? kTaggedBit : 0);
        }
        uint32_t groupPairsMask() const { return groupMaskAndFlags & kGroupMaskBits; }
        void setGroupPairsMask(uint32_t mask) {
            groupMaskAndFlags = (groupMaskAndFlags & ~kGroupMaskBits) | mask;
        }

        uint32_t atomCount;
        // The table's groupPairsMaskOf its capacity, in bits 4 to 25, kept here so that a
        // probe for an address key reads it beside the atom count instead of working it
        // out from the log capacity on every lookup; above it two flags, which a group
        // number taken from 28 bits of a mixed word never reaches, so the word serves as
        // the mask as it is (homeGroupPair).
        uint32_t groupMaskAndFlags = 0;
        static constexpr uint32_t kTaggedBit = uint32_t(1) << 30;
        static constexpr uint32_t kMarksBit = uint32_t(1) << 31;
        static constexpr uint32_t kGroupMaskBits = kTaggedBit - 1;

    private:
        AtomArray(uint32_t count, bool marks) : atomCount(count) { setMarksInUse(marks); }
        void traceAtoms(Zunder::GC* gc, size_t start, size_t end);
    };

    AtomArray* array() const { return reinterpret_cast<AtomArray*>(m_atoms & ~kFlagMask); }
    Atom* atoms() const { return reinterpret_cast<Atom*>((m_atoms & ~kFlagMask) + kArrayHeaderBytes); }
    uint8_t* tags() const { return array()->tags(); }
    bool tagged() const { return array()->tagged(); }
    void tagEntries();
    void setFlag(uintptr_t flag, bool on) { m_atoms = on ? (m_atoms | flag) : (m_atoms & ~flag); }
    void installArray(AtomArray* fresh, uintptr_t flags);
    // Sets the log capacity (log2(capacity) + 1) and the array's mask of group starts to match.
    void setLogCapacity(uint32_t logCapacity) {
        m_logCapacity = logCapacity;
        array()->setGroupPairsMask(groupPairsMaskOf(logCapacity - 1));
    }
    Atom comparable(Atom key) const { return marksInUse() ? (key & ~Atom(1)) : key; }
    bool isStorableKey(Atom key) const {
        // Neither 0 nor undefined once the mark is dropped.
        return ((key & ~(m_atoms & kMarksInUse)) | kUndefinedAtom) != kUndefinedAtom;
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
    Atom getByProbe(Atom key) const;
    uint32_t firstFreeSlot(Atom wanted, bool& deleted) const;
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
    // The same store into a slot that holds 0.
    void storeAtomIntoEmpty(Atom* slot, Atom value);
    static uint32_t integerHome(Atom key, uint32_t logCapacity) {
        const uintptr_t mask = ((uintptr_t(1) << logCapacity) - 1) & ~uintptr_t(1);
        return uint32_t((key >> 2) & mask);
    }
    // The first pairs of the groups of an array of 2^`logCapacity` atoms, as a mask: the
    // pair count less one with the lane bits cleared, 0 while there is a single group.
    static constexpr uint32_t groupPairsMaskOf(uint32_t logCapacity) {
        return ((uint32_t(1) << (logCapacity - 1)) - 1) & ~(kGroupPairs - 1);
    }
    // A key's first group (as the index of its first pair) and its tag, from bits of its
    // mixed word that do not overlap: bits 40 and up name the group (22 of them in the
    // largest table), bits 31 to 37 are the tag's. Bits of the mask past the 28 taken
    // from the word are ignored.
    static uint32_t homeGroupPair(uint64_t mixed, uint32_t groupPairsMask) {
        return uint32_t(mixed >> 36) & groupPairsMask;
    }
    static uint8_t tagOfMixed(uint64_t mixed) { return uint8_t(0x80 | (mixed >> 31)); }
    // The offset of the row of tagOfMixed(mixed) in atomtable::kTagRows.
    static uintptr_t tagRowOffset(uint64_t mixed) {
        return uintptr_t(mixed >> (31 - 4)) & (uintptr_t(0x7F) << 4);
    }
    static uint8_t tagOf(Atom comparableKey) {
        return tagOfMixed(uint64_t(comparableKey) * kGoldenRatioWord);
    }
    // The lanes of a group whose tag is `tag`, and its empty lanes, as masks.
    struct GroupLanes {
        uint32_t matching;
        uint32_t empty;
    };
#if defined(__SSE2__)
    static GroupLanes lanesOf(__m128i bytes, __m128i tags) {
        return {uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, bytes))),
                uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_setzero_si128(), bytes)))};
    }
#endif
    static GroupLanes scanGroup(const uint8_t* group, uint8_t tag) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
        // The byte spread by a multiply and one shuffle, fewer steps than a byte splat.
        const __m128i tags = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(uint32_t(tag) * 0x01010101u)), 0);
        return lanesOf(bytes, tags);
#else
        return scanGroupByLane(group, tag);
#endif
    }
    // scanGroup(group, tagOfMixed(mixed)), comparing with the tag's row.
    static GroupLanes scanGroupFor(const uint8_t* group, uint64_t mixed) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
        const __m128i tags = *reinterpret_cast<const __m128i*>(
            reinterpret_cast<const uint8_t*>(&atomtable::kTagRows) + tagRowOffset(mixed));
        return lanesOf(bytes, tags);
#else
        return scanGroupByLane(group, tagOfMixed(mixed));
#endif
    }
    // One group's tags, read once and asked apart for the lanes of a key's tag and for
    // the empty lanes.
    struct LoadedGroup {
#if defined(__SSE2__)
        explicit LoadedGroup(const uint8_t* group)
            : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(group))) {}
        // The lanes whose tag is tagOfMixed(mixed), compared with the tag's row.
        uint32_t matchingFor(uint64_t mixed) const {
            const __m128i tags = *reinterpret_cast<const __m128i*>(
                reinterpret_cast<const uint8_t*>(&atomtable::kTagRows) + tagRowOffset(mixed));
            return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, bytes)));
        }
        uint32_t empty() const {
            return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_setzero_si128(), bytes)));
        }
        __m128i bytes;
#else
        explicit LoadedGroup(const uint8_t* group) : group(group) {}
        uint32_t matchingFor(uint64_t mixed) const {
            return scanGroupByLane(group, tagOfMixed(mixed)).matching;
        }
        uint32_t empty() const {
            return scanGroupByLane(group, kEmptyTag).empty;
        }
        const uint8_t* group;
#endif
    };
    static GroupLanes scanGroupByLane(const uint8_t* group, uint8_t tag) {
        GroupLanes found = {0, 0};
        for (uint32_t lane = 0; lane < kGroupPairs; ++lane) {
            found.matching |= uint32_t(group[lane] == tag) << lane;
            found.empty |= uint32_t(group[lane] == kEmptyTag) << lane;
        }
        return found;
    }

    // Probes answer the even position of `wanted` when it is stored, or one past the
    // position of the first empty slot on its path when it is not, so that a lookup tells
    // a miss without reading that slot. Keys are compared under `compared`: every bit, or
    // every bit but the mark (`wanted` has none then). Keys 0 and undefined are never
    // found: no live key equals them, and empty and deleted slots are never compared.
    //
    // Position k of an integer's path is (home + 16 + 18 + ... (k steps)) & mask. Every
    // step is even and the mask is a power of two less two, so masking only the running
    // sum gives the positions that masking after each step gives, and the sum does not
    // wait for the mask: the loads of a long path overlap.
    [[gnu::always_inline]] static uint32_t probeForInteger(const Atom* slots, uint32_t logCapacity,
                                                           Atom wanted, Atom compared) {
        // Word-sized, so no position needs widening before its load.
        const uintptr_t mask = ((uintptr_t(1) << logCapacity) - 1) & ~uintptr_t(1);
        uintptr_t offset = integerHome(wanted, logCapacity);
        for (uintptr_t step = 16;; step += 2) {
            const uintptr_t position = offset & mask;
            const Atom stored = slots[position];
            if (stored == 0) return uint32_t(position) + 1;
            if ((stored & compared) == wanted) return uint32_t(position);
            offset += step;
        }
    }
    // The same answer for any other key, found group by group through the tags. Every
    // group is on the path (steps of 1, 2, 3, ... groups reach them all) and some slot is
    // empty, so the walk ends.
    [[gnu::always_inline]] static uint32_t probeForAddress(const Atom* slots, const uint8_t* tags,
                                                           uint32_t groupPairsMask, Atom wanted,
                                                           Atom compared) {
        const uint64_t mixed = uint64_t(wanted) * kGoldenRatioWord;
        uint32_t first = homeGroupPair(mixed, groupPairsMask);
        for (uint32_t step = kGroupPairs;; step += kGroupPairs) {
            GroupLanes lanes = scanGroupFor(tags + first, mixed);
            for (; lanes.matching; lanes.matching &= lanes.matching - 1) {
                const uint32_t position = 2 * (first + uint32_t(__builtin_ctz(lanes.matching)));
                if ((slots[position] & compared) == wanted) [[likely]]
                    return position;
            }
            if (lanes.empty) [[likely]]
                return 2 * (first + uint32_t(__builtin_ctz(lanes.empty))) + 1;
            first = (first + step) & groupPairsMask;
        }
    }
    // The probe's answer for `key` (without its mark when the marks are in use) in this
    // table's array.
    [[gnu::always_inline]] uint32_t find(Atom key) const {
        const Atom compared = ~(m_atoms & kMarksInUse);
        const Atom wanted = key & compared;
        if (isIntegerAtom(wanted)) return probeForInteger(atoms(), m_logCapacity - 1, wanted, compared);
        const AtomArray* current = array();
        return probeForAddress(atoms(), current->tags(), current->groupPairsMask(), wanted, compared);
    }
    void grow(ErrorThrower* toplevel);
    static uint32_t placeLiveEntries(const Atom* from, uint32_t atoms, AtomArray* to, uint32_t logCapacity,
                                     bool marks);
    static int64_t rebuildInPlace(AtomArray* array, uint32_t payload, uint32_t newPayload, uint32_t count,
                                  bool marks);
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
