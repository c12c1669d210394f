/*
 * Maps interned names to positions in a member array by open addressing. probe is the common path:
 * insert, remove and find act on the entry where it stops. The index stores no names and reads
 * them from the array passed in, so that array must match the stored positions on each call.
 */
#include "avm1/core/ScriptMemberIndex.h"

#include <cassert>
#include <new>

#include "avm1/core/NameProbeSequence.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptNameTable.h"
#include "base/memory/GC.h"

namespace avm1 {

ScriptMemberIndex* ScriptMemberIndex::create(Zunder::GC* gc, uint32_t capacity) {
    assert(capacity >= 2 && (capacity & (capacity - 1)) == 0 &&
           "the probe sequence masks its positions with capacity - 1");
    // The entries lie directly behind the object in the same block, so the capacity is fixed and
    // growing means building a new index.
    void* memory = gc->alloc(sizeof(ScriptMemberIndex) + size_t(capacity) * sizeof(uint32_t), 0);
    auto* index = ::new (memory) ScriptMemberIndex(capacity);
    // Zero is a valid member position, so empty entries need their own mark.
    for (uint32_t i = 0; i < capacity; ++i) index->positions()[i] = kEmpty;
    return index;
}

uint32_t ScriptMemberIndex::probe(const ScriptNameTable& names, const ScriptMember* members,
                                  Zunder::StringRep16* name, bool caseSensitive) const {
    Zunder::StringRep16* lowerCase = names.lowerCaseOf(name);
    for (NameProbeSequence probe(lowerCase, m_capacity); !probe.exhausted(); probe.next()) {
        const uint32_t entry = probe.position();
        const uint32_t position = positions()[entry];
        // An empty entry ends the search as a miss, yet its number is returned so that insert can
        // fill it. Callers must therefore look at what the entry holds.
        if (position == kEmpty) return entry;
        // A deleted entry does not end the search, since names placed further along the sequence
        // would be lost.
        if (position == kDeleted) continue;
        Zunder::StringRep16* memberName = members[position].name();
        if (memberName == name) return entry;
        if (!caseSensitive && memberName && names.lowerCaseOf(memberName) == lowerCase) return entry;
    }
    return kEmpty;
}

ScriptMemberIndex* ScriptMemberIndex::insert(const ScriptNameTable& names, const ScriptMember* members,
                                             uint32_t position) {
    ScriptMemberIndex* index = this;
    // `m_used` still counts deleted entries. With capacity 8 the sixth insertion fits (30 < 32)
    // and the seventh rebuilds (35 >= 32).
    if (5 * (uint64_t(m_used) + 1) >= 4 * uint64_t(m_capacity)) {
        index = create(Zunder::GC::gcOf(this), m_deleted >= 5 ? m_capacity : m_capacity * 2);
        for (uint32_t i = 0; i < m_capacity; ++i) {
            const uint32_t old = positions()[i];
            // Deletion marks are not carried over, which is what frees room when the size stays
            // the same.
            if (old != kEmpty && old != kDeleted) index = index->insert(names, members, old);
        }
    }
    // Case-sensitive, so names differing only in case get separate entries. The slot must already
    // have its name; if that name is indexed, its entry takes the new position and the count
    // stays.
    const uint32_t entry = index->probe(names, members, members[position].name(), true);
    if (entry == kEmpty) return index;
    if (index->positions()[entry] == kEmpty) ++index->m_used;
    index->positions()[entry] = position;
    return index;
}

bool ScriptMemberIndex::remove(const ScriptNameTable& names, const ScriptMember* members,
                               Zunder::StringRep16* name, bool caseSensitive) {
    // Must run while the member still has its name, because the probe compares names in the array;
    // a cleared slot no longer matches.
    const uint32_t entry = probe(names, members, name, caseSensitive);
    if (entry == kEmpty || positions()[entry] == kEmpty) return false;
    positions()[entry] = kDeleted;
    ++m_deleted;
    return true;
}

uint32_t ScriptMemberIndex::find(const ScriptNameTable& names, const ScriptMember* members,
                                 Zunder::StringRep16* name, bool caseSensitive) const {
    const uint32_t entry = probe(names, members, name, caseSensitive);
    // An exhausted probe has no entry to read. A probe that stopped at an empty entry also returns
    // kEmpty below, so both misses look alike to the caller.
    if (entry == kEmpty) return kEmpty;
    return positions()[entry];
}

}  // namespace avm1
