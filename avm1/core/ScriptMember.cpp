/*
 * Packs a member's name, flags and optional extra record into one 64-bit word and keeps that word
 * visible to the collector. Each accessor first asks extra() which form the word has. Stores of a
 * pointer go through storeNameWord for the write barrier; changes that only touch flag bits or
 * empty the word write it directly.
 */
#include "avm1/core/ScriptMember.h"

#include "base/text/StringRep16.h"

namespace avm1 {

Zunder::StringRep16* ScriptMember::name() const {
    if (ScriptMemberExtra* record = extra()) return record->name;
    // The low three bits are free for flags only while names and extra records are aligned to 8
    // bytes.
    return reinterpret_cast<Zunder::StringRep16*>(m_nameWord & ~kFlagBits);
}

uint16_t ScriptMember::getFlags() const {
    const uint16_t inWord = uint16_t(m_nameWord & kNameWordFlags);
    if (ScriptMemberExtra* record = extra()) return inWord | record->flags;
    return inWord;
}

// The extra record takes over the name; the word keeps its two flag bits.
ScriptMemberExtra* ScriptMember::ensureExtra(Zunder::GC* gc) {
    if (ScriptMemberExtra* record = extra()) return record;
    auto* record = new (gc) ScriptMemberExtra;
    // name() must run before the word is replaced; afterwards it would read the new record's own
    // empty name.
    record->name = name();
    storeNameWord(reinterpret_cast<uint64_t>(record) | kExtraBit | (m_nameWord & kNameWordFlags));
    return record;
}

// Adds flags and removes none. A mask of 0x5 puts 0x4 in the extra record, creating it if needed,
// and 0x1 in the word.
void ScriptMember::setFlags(Zunder::GC* gc, uint16_t mask) {
    if (mask & ~kNameWordFlags) ensureExtra(gc)->flags |= uint16_t(mask & ~kNameWordFlags);
    m_nameWord |= mask & kNameWordFlags;
}

// Needs no collector, since it never creates a record; an existing one stays even when its flags
// reach 0.
void ScriptMember::clearFlags(uint16_t mask) {
    if (ScriptMemberExtra* record = extra()) record->flags &= uint16_t(~mask);
    m_nameWord &= ~uint64_t(mask & kNameWordFlags);
}

// Replaces the whole set of persistence flags. Zero on a slot without a record allocates nothing,
// because such a slot already reads as 0.
void ScriptMember::setPersistFlags(Zunder::GC* gc, uint8_t flags) {
    if (ScriptMemberExtra* record = extra())
        record->persistFlags = flags;
    else if (flags)
        ensureExtra(gc)->persistFlags = flags;
}

void ScriptMember::setName(Zunder::StringRep16* newName) {
    if (ScriptMemberExtra* record = extra()) {
        record->name = newName;
        return;
    }
    storeNameWord(reinterpret_cast<uint64_t>(newName) | (m_nameWord & kNameWordFlags));
}

void ScriptMember::setNameRaw(Zunder::StringRep16* newName) {
    if (ScriptMemberExtra* record = extra()) delete record;
    storeNameWord(reinterpret_cast<uint64_t>(newName));
}

void ScriptMember::clear() {
    value.clear();
    if (ScriptMemberExtra* record = extra()) delete record;
    m_nameWord = 0;
}

// This slot's old word is overwritten without freeing an extra record, so the slot should be a
// hole, and never `source` itself, which would lose its name. The value is not moved here.
void ScriptMember::takeNameFrom(ScriptMember& source) {
    storeNameWord(source.m_nameWord);
    source.m_nameWord = 0;
}

void ScriptMember::assignValue(Zunder::GC* gc, ScriptAtom newValue) {
    // Read before the assignment replaces the value that carries it.
    const ScriptAtom boundName = value.get().getBoxName();
    value.assignWithBarrier(newValue);
    if (!boundName.isUndefined()) value.setBoxName(gc, boundName);
}

void ScriptMember::storeNameWord(uint64_t word) {
    m_nameWord = word;
    // A null word has no collector to look up. The barrier is needed only while marking, when the
    // container may already have been traced.
    if (const void* target = reinterpret_cast<const void*>(word & ~kFlagBits)) {
        Zunder::GC* gc = Zunder::GC::gcOf(target);
        if (gc->isMarking()) gc->writeBarrierOnContaining(this);
    }
}

void ScriptMember::trace(Zunder::GC* gc) const {
    value.trace(gc);
    // This is either the name or the extra record, which in turn traces the name.
    gc->traceObjectPointer(reinterpret_cast<const void*>(m_nameWord & ~kFlagBits));
}

}  // namespace avm1
