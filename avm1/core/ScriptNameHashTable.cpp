/*
 * Stores values under interned names, with findSlot as the single probe behind set, lookup and
 * remove. Each caller reads the entry it gets back: no entry means the probe ran out, an empty one
 * means the name is absent, and anything else is a match. set may replace the whole entry array
 * before it probes, so an Entry pointer does not outlast a set. Removal leaves a marker that only
 * grow clears away.
 */
#include "avm1/core/ScriptNameHashTable.h"

#include <new>

#include "avm1/core/NameProbeSequence.h"
#include "avm1/core/ScriptNameTable.h"
#include "base/math/NumberHelpers.h"
#include "base/memory/GC.h"
#include "base/text/StringRep16.h"

namespace avm1 {

namespace {
constexpr uintptr_t kEmptyName = 0;
constexpr uintptr_t kDeletedName = 1;
}  // namespace

ScriptNameHashTable::Entries* ScriptNameHashTable::Entries::create(Zunder::GC* gc, uint32_t capacity) {
    void* memory = gc->alloc(sizeof(Entries) + size_t(capacity) * sizeof(Entry),
                             Zunder::kGCContainsPointers | Zunder::kGCZero);
    return ::new (memory) Entries;
}

ScriptNameHashTable::ScriptNameHashTable(Zunder::GC* gc, uint32_t capacity)
    : m_capacity(Zunder::nextPowerOfTwo(capacity)) {
    m_entries = Entries::create(gc, m_capacity);
}

// Case-sensitive probes stop at the same pointer; case-insensitive ones also at a
// name of the same lower-case form. Deleted entries are passed over.
ScriptNameHashTable::Entry* ScriptNameHashTable::findSlot(const ScriptNameTable& names,
                                                          Zunder::StringRep16* name,
                                                          bool caseSensitive) const {
    // The probe starts from the lower-case form in both modes, so a name stored in one mode lies
    // on the path searched in the other.
    Zunder::StringRep16* lowerCase = names.lowerCaseOf(name);
    for (NameProbeSequence probe(lowerCase, m_capacity); !probe.exhausted(); probe.next()) {
        Entry* entry = m_entries->at(probe.position());
        if (entry->name == kEmptyName) return entry;
        if (entry->name == kDeletedName) continue;
        auto* entryName = reinterpret_cast<Zunder::StringRep16*>(entry->name);
        if (entryName == name) return entry;
        if (!caseSensitive && names.lowerCaseOf(entryName) == lowerCase) return entry;
    }
    return nullptr;
}

void ScriptNameHashTable::grow(const ScriptNameTable& names) {
    Entries* old = m_entries;
    const uint32_t oldCapacity = m_capacity;
    if (m_deleted < 5) m_capacity *= 2;
    m_entries = Entries::create(Zunder::GC::gcOf(old), m_capacity);
    // Only live entries are carried over, so both counts start again and the deleted markers
    // vanish.
    m_used = m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        const Entry* entry = old->at(i);
        if (entry->name < 2) continue;
        // The match is exact because a case-sensitive table can hold two spellings with one
        // lower-case form, and ignoring case would merge them.
        Entry* slot = findSlot(names, reinterpret_cast<Zunder::StringRep16*>(entry->name), true);
        *slot = *entry;
        ++m_used;
    }
    // The copies were stored without barriers: a table made black during marking is
    // scanned again.
    Zunder::GC::gcOf(old)->writeBarrierOnContaining(m_entries->at(0));
}

bool ScriptNameHashTable::set(const ScriptNameTable& names, Zunder::StringRep16* name, uint64_t value,
                              bool caseSensitive) {
    // With capacity 16, 11 used entries give 60 against 64 and fit; 12 give 65, so the table grows
    // first. This must come before findSlot, whose result points into the current array.
    if (5 * (uint64_t(m_used) + 1) >= 4 * uint64_t(m_capacity)) grow(names);
    Entry* entry = findSlot(names, name, caseSensitive);
    if (!entry) return false;
    if (entry->name == kEmptyName) ++m_used;
    Zunder::GC* gc = Zunder::GC::gcOf(m_entries.get());
    if (gc->isMarking()) gc->writeBarrierOnContaining(entry);
    // A match that ignores case takes the new spelling; the lower-case form, and so the probe
    // path, stays the same.
    entry->name = reinterpret_cast<uintptr_t>(name);
    entry->value = value;
    return true;
}

bool ScriptNameHashTable::lookup(const ScriptNameTable& names, Zunder::StringRep16* name, uint64_t& value,
                                 bool caseSensitive) const {
    const Entry* entry = findSlot(names, name, caseSensitive);
    if (!entry || entry->name == kEmptyName) return false;
    value = entry->value;
    return true;
}

bool ScriptNameHashTable::remove(const ScriptNameTable& names, Zunder::StringRep16* name,
                                 bool caseSensitive) {
    Entry* entry = findSlot(names, name, caseSensitive);
    if (!entry || entry->name == kEmptyName) return false;
    // Marking the entry empty would end later probes here and hide names placed further along.
    entry->name = kDeletedName;
    entry->value = 0;
    ++m_deleted;
    return true;
}

}  // namespace avm1
