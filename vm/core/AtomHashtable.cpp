#include "vm/core/AtomHashtable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCObject.h"
#include "base/memory/MemorySampler.h"
#include "base/memory/SystemAlloc.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorThrower.h"

namespace Quenvar {

using Zunder::GC;

namespace {

constexpr size_t kTraceChunk = 512;  // atoms per tracing step

bool isLiveKey(Atom key) {
    return key != 0 && key != kUndefinedAtom;
}

uint32_t log2Of(uint32_t powerOfTwo) {
    return uint32_t(__builtin_ctz(powerOfTwo));
}

// Live entries up to this many atoms are set aside on the stack during a rebuild in place.
constexpr uint32_t kStackRebuildAtoms = 256;

}  // namespace

// Places every live entry of `from` (`atoms` atoms of pairs), in their order, at the first
// empty slot of its path in `to`, of capacity 2^`logCapacity`, whose slots and tags are
// clear; answers how many went in. A key is stored once, so each is absent from `to`
// until placed: an integer's probe answers that slot, and any other key goes to the
// first empty lane of the first group on its path that has one. The counted references
// move with the atoms: no barrier, no count changes.
//
// Entries come in their old order, so runs of them share a first group (two groups,
// after a doubling). The empty lanes of the last two groups looked at are kept here, and
// updated for every slot taken, integers' too, rather than read back from their tags
// right after a byte of them was stored, a load that would wait for the store.
uint32_t AtomHashtable::placeLiveEntries(const Atom* from, uint32_t atoms, AtomArray* to,
                                         uint32_t logCapacity, bool marks) {
    Atom* slots = to->atoms();
    uint8_t* tags = to->tags();
    const Atom compared = marks ? ~Atom(1) : ~Atom(0);
    uint32_t live = 0;
    if (!to->tagged()) {
        // Integers alone.
        for (uint32_t i = 0; i < atoms; i += 2) {
            const Atom key = from[i];
            if (!isLiveKey(key)) continue;
            const uint32_t position = probeForInteger(slots, logCapacity, key & compared, compared) - 1;
            slots[position] = key;
            slots[position + 1] = from[i + 1];
            ++live;
        }
        return live;
    }
    const uint32_t groupPairsMask = groupPairsMaskOf(logCapacity);
    struct Written {
        uint32_t first = kNoPosition;
        uint32_t empty = 0;
    } written[2];
    for (uint32_t i = 0; i < atoms; i += 2) {
        const Atom key = from[i];
        if (!isLiveKey(key)) continue;
        const Atom wanted = key & compared;
        uint32_t position;
        if (isIntegerAtom(wanted)) {
            position = probeForInteger(slots, logCapacity, wanted, compared) - 1;
            const uint32_t pair = position / 2;
            for (Written& group : written)
                if (group.first == (pair & ~(kGroupPairs - 1)))
                    group.empty &= ~(uint32_t(1) << (pair & (kGroupPairs - 1)));
        } else {
            uint32_t first = homeGroupPair(uint64_t(wanted) * kGoldenRatioWord, groupPairsMask);
            for (uint32_t step = kGroupPairs;; step += kGroupPairs) {
                if (written[1].first == first) std::swap(written[0], written[1]);
                if (written[0].first != first) {
                    written[1] = written[0];
                    written[0] = {first, scanGroup(tags + first, 0).empty};
                }
                if (written[0].empty) break;
                first = (first + step) & groupPairsMask;
            }
            position = 2 * (first + uint32_t(__builtin_ctz(written[0].empty)));
            written[0].empty &= written[0].empty - 1;
        }
        slots[position] = key;
        slots[position + 1] = from[i + 1];
        tags[position / 2] = tagOf(wanted);
        ++live;
    }
    return live;
}

// The live entries of the first `payload` atoms go aside in their position order, the
// first `newPayload` atoms (no fewer, within the array's room) and their tags are
// cleared, and the entries come back in that order: the same placement as a fresh array
// of capacity `newPayload`, without a new collected array (whose pages a large table
// would fault in again on every rebuild). The array holds the same references as before,
// but a mark under way may have traced part of it, in chunks, and would miss an entry
// moved into the traced part: a marked array is therefore queued to be traced again.
// Answers the live count, or -1 when no memory could be had for the entries set aside.
int64_t AtomHashtable::rebuildInPlace(AtomArray* array, uint32_t payload, uint32_t newPayload, uint32_t count,
                                      bool marks) {
    Atom* slots = array->atoms();
    const uint32_t asideAtoms = 2 * std::min(count, payload / 2);
    Atom onStack[kStackRebuildAtoms];
    Atom* aside = onStack;
    if (asideAtoms > kStackRebuildAtoms) {
        aside =
            static_cast<Atom*>(Zunder::systemAlloc(sizeof(Atom) * asideAtoms, Zunder::kSystemAllocMayFail));
        if (!aside) return -1;
    }
    uint32_t setAside = 0;
    for (uint32_t i = 0; i < payload; i += 2) {
        if (!isLiveKey(slots[i])) continue;
        assert(setAside < asideAtoms && "the count covers every live entry");
        aside[setAside++] = slots[i];
        aside[setAside++] = slots[i + 1];
    }
    GC* gc = GC::gcOf(array);
    if (gc->isMarking() && Zunder::isBlack(GC::stateOf(array))) gc->barrierRequeue(array);
    std::memset(slots, 0, sizeof(Atom) * newPayload);
    if (array->tagged()) std::memset(array->tags(), kEmptyTag, newPayload / 2);
    const uint32_t live = placeLiveEntries(aside, setAside, array, log2Of(newPayload), marks);
    if (aside != onStack) Zunder::systemFree(aside);
    return live;
}

// The array's header says how many atoms follow and whether keys carry marks, so the
// tracer can tell a marked integer key (tag 7) from a pointer.
AtomHashtable::AtomArray* AtomHashtable::AtomArray::create(GC* gc, uint32_t atomCount, bool marksInUse) {
    static_assert(sizeof(AtomArray) == kArrayHeaderBytes, "the table reads its atoms right after the header");
    static_assert(
        groupPairsMaskOf(27) <= AtomArray::kGroupMaskBits && (~uint64_t(0) >> 36) < AtomArray::kTaggedBit,
        "the largest mask and every group number stay below the array's flags");
    const uint64_t tagBytes = std::max<uint64_t>(kGroupPairs, (uint64_t(atomCount) / 2 + 7) & ~uint64_t(7));
    const uint64_t bytes = sizeof(AtomArray) + sizeof(Atom) * uint64_t(atomCount) + tagBytes;
    void* memory =
        gc->alloc(size_t(bytes), Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
    return ::new (memory) AtomArray(atomCount, marksInUse);
}

bool AtomHashtable::AtomArray::gcTrace(GC* gc, size_t cursor) {
    const size_t start = kTraceChunk * cursor;
    if (start >= atomCount) return false;
    const size_t end = std::min<size_t>(start + kTraceChunk, atomCount);
    traceAtoms(gc, start, end);
    return end < atomCount;
}

// Traces the atoms whose slots start in bytes [begin, end) of the array, so that a
// large table stored into while marking is traced again on its dirty cards only.
bool AtomHashtable::AtomArray::gcTraceBytes(GC* gc, size_t begin, size_t end) {
    const auto firstAt = [](size_t offset) {
        return offset <= sizeof(AtomArray) ? size_t(0) : (offset - sizeof(AtomArray) + 7) / 8;
    };
    const size_t last = std::min<size_t>(firstAt(end), atomCount);
    if (firstAt(begin) < last) traceAtoms(gc, firstAt(begin), last);
    return true;
}

void AtomHashtable::AtomArray::traceAtoms(GC* gc, size_t start, size_t end) {
    const Atom* slots = atoms();
    for (size_t i = start; i < end; ++i) {
        if ((i & 1) || !marksInUse()) {
            gc->traceAtom(slots[i]);
            continue;
        }
        // Keys of a marked table are strings and integers, either maybe marked.
        const Atom key = slots[i] & ~Atom(1);
        const uint32_t tag = atomKind(key);
        if (tag == kAtomTagNone || tag == kAtomTagString) gc->traceObjectPointer(atomPtr(key));
    }
}

void AtomHashtable::storeAtomThroughBarrier(Atom* slot, Atom value) {
    AtomArray* current = array();
    AvmCore::atomWriteBarrier(GC::gcOf(current), current, slot, value);
}

void AtomHashtable::storeAtomIntoEmpty(Atom* slot, Atom value) {
    if (!isPointerAtom(value)) {
        *slot = value;
        return;
    }
    AtomArray* current = array();
    AvmCore::atomWriteBarrierInit(GC::gcOf(current), current, slot, value);
}

void AtomHashtable::installArray(AtomArray* fresh, uintptr_t flags) {
    // The record may sit inside a collected object that marking already traced.
    GC::gcOf(fresh)->writeBarrierOnContaining(&m_atoms);
    m_atoms = reinterpret_cast<uintptr_t>(fresh) | flags;
}

void AtomHashtable::initialize(GC* gc, uint32_t requested, uint32_t room) {
    if (requested > kMaxCapacity) Zunder::GCHeap::signalObjectTooLarge();
    if (array()) destroy();
    uint32_t capacity = 2;
    while (capacity < requested) capacity <<= 1;
    uint32_t roomAtoms = capacity;
    while (roomAtoms < std::min(room, kMaxCapacity)) roomAtoms <<= 1;
    // Marks switched on before the first array stay on.
    AtomArray* fresh = AtomArray::create(gc, roomAtoms, marksInUse());
    m_count = 0;
    installArray(fresh, m_atoms & kMarksInUse);
    setLogCapacity(log2Of(capacity) + 1);
}

void AtomHashtable::destroy() {
    AtomArray* current = array();
    if (current) {
        GC* gc = GC::gcOf(current);
        // The free after the releases writes the array's block header and state byte.
        GC::prefetchHeaderForFree(current);
        GC::prefetchStateForFree(current);
        if (Zunder::MemorySampler* sampler = gc->memorySampler()) sampler->recordDeallocation(this, 0);
        AvmCore::releaseAtomRegion(current->atoms(), current->atomCount);
        gc->free(current);
    }
    m_atoms = 0;
    m_count = 0;
    m_logCapacity = 0;
}

uint32_t AtomHashtable::arrayAtoms() const {
    const AtomArray* current = array();
    return current ? current->atomCount : 0;
}

void AtomHashtable::prefetchForDestroy() const {
    const char* const current = reinterpret_cast<const char*>(array());
    if (!current) return;
    constexpr size_t kLeadingBytes = 320;
    // Sized from the record, not the array's own count, so that nothing waits for the array.
    const uint32_t payload = capacity() + (hasEnumerationCache() ? 2 : 0);
    const size_t bytes = std::min<size_t>(kArrayHeaderBytes + sizeof(Atom) * payload, kLeadingBytes);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(current + offset, 1);
    GC::prefetchHeaderForFree(current);
}

void AtomHashtable::setMarksInUse(bool inUse) {
    setFlag(kMarksInUse, inUse);
    if (AtomArray* current = array()) current->setMarksInUse(inUse);
}

bool AtomHashtable::add(Atom key, Atom value, ErrorThrower* toplevel) {
    if (!isStorableKey(key)) return false;
    assert(array() && "an atom table is initialized before its first add");
    Atom* slots = atoms();
    const Atom compared = comparable(key);
    if (!isIntegerAtom(compared) && !tagged()) tagEntries();
    uint32_t position = find(key);
    if (!(position & 1)) {
        storeAtom(slots + position + 1, value);
        return false;
    }
    --position;
    // An address key takes a deleted slot on its path before that empty one when there
    // is one (see firstFreeSlot): an entry the count holds already. The tags tell which
    // it is, so the slot's line, likely not in the cache, is only written.
    bool reused = false;
    if (hasDeletedItems() && !isIntegerAtom(compared)) position = firstFreeSlot(compared, reused);
    // An empty slot holds 0 in both words, a deleted one undefined in both: nothing to
    // release, and the line need not be read before it is written.
    storeAtomIntoEmpty(slots + position, key);
    storeAtomIntoEmpty(slots + position + 1, value);
    if (tagged()) tags()[position / 2] = tagOf(compared);
    if (reused) return true;
    ++m_count;
    if (5 * (uint64_t(m_count) + 1) >= 2 * uint64_t(capacity())) grow(toplevel);
    return true;
}

// Gives every slot its tag, for the first key that is no integer.
void AtomHashtable::tagEntries() {
    AtomArray* current = array();
    const Atom* slots = current->atoms();
    uint8_t* tagBytes = current->tags();
    for (uint32_t i = 0, end = capacity(); i < end; i += 2)
        tagBytes[i / 2] = slots[i] == 0                ? kEmptyTag
                          : slots[i] == kUndefinedAtom ? kDeletedTag
                                                       : tagOf(comparable(slots[i]));
    current->setTagged(true);
}

// Where a new address key goes: the first group of its path that has an empty or a
// deleted slot, and there its first deleted slot (with `deleted` set), else its first
// empty one (with `deleted` cleared).
uint32_t AtomHashtable::firstFreeSlot(Atom wanted, bool& deleted) const {
    const uint8_t* tagBytes = tags();
    const uint32_t groupPairsMask = array()->groupPairsMask();
    uint32_t first = homeGroupPair(uint64_t(wanted) * kGoldenRatioWord, groupPairsMask);
    for (uint32_t step = kGroupPairs;; step += kGroupPairs) {
        const GroupLanes lanes = scanGroup(tagBytes + first, kDeletedTag);
        deleted = lanes.matching != 0;
        if (const uint32_t free = deleted ? lanes.matching : lanes.empty)
            return 2 * (first + uint32_t(__builtin_ctz(free)));
        first = (first + step) & groupPairsMask;
    }
}

// A rebuild at twice the capacity moves the entries into a new array. A rebuild at the
// same capacity, which only drops deleted entries, places them again in the table's own
// array (see rebuildInPlace); either way every entry ends where a fresh array of that
// capacity would put it.
void AtomHashtable::grow(ErrorThrower* toplevel) {
    const uint32_t oldCapacity = capacity();
    // Insertions may have taken every deleted slot again since the flag was set.
    if (hasDeletedItems() && tagged() && !std::memchr(tags(), kDeletedTag, oldCapacity / 2))
        setFlag(kHasDeletedItems, false);
    const uint64_t newCapacity = hasDeletedItems() ? oldCapacity : uint64_t(oldCapacity) * 2;
    if (newCapacity > kMaxCapacity) {
        if (toplevel) toplevel->throwError(ErrorId::OutOfMemory);
        Zunder::GCHeap::signalObjectTooLarge();
    }
    AtomArray* old = array();
    GC* gc = GC::gcOf(old);
    const bool cache = hasEnumerationCache();
    // Room past the payload is used only while no cache sits right after the payload.
    if (newCapacity == oldCapacity || (!cache && newCapacity <= old->atomCount)) {
        const int64_t live = rebuildInPlace(old, oldCapacity, uint32_t(newCapacity), m_count, marksInUse());
        if (live >= 0) {
            m_count = uint32_t(live);
            setLogCapacity(log2Of(uint32_t(newCapacity)) + 1);
            setFlag(kHasDeletedItems, false);
            if (Zunder::MemorySampler* sampler = gc->memorySampler()) sampler->storageMoved(this);
            return;
        }
    }
    AtomArray* fresh = AtomArray::create(gc, uint32_t(newCapacity) + (cache ? 2 : 0), marksInUse());
    fresh->setTagged(old->tagged());
    const Atom* from = old->atoms();
    Atom* to = fresh->atoms();
    const uint32_t live =
        placeLiveEntries(from, oldCapacity, fresh, log2Of(uint32_t(newCapacity)), marksInUse());
    if (cache) {
        to[newCapacity] = from[oldCapacity];
        to[newCapacity + 1] = from[oldCapacity + 1];
    }

    installArray(fresh, m_atoms & (kMarksInUse | kHasEnumerationCache));
    setLogCapacity(log2Of(uint32_t(newCapacity)) + 1);
    m_count = live;
    gc->free(old);
    if (Zunder::MemorySampler* sampler = gc->memorySampler()) sampler->storageMoved(this);
}

// The whole probe behind get's quick answers.
Atom AtomHashtable::getByProbe(Atom key) const {
    const uint32_t position = find(key);
    return position & 1 ? kUndefinedAtom : atoms()[position + 1];
}

bool AtomHashtable::findValue(Atom key, Atom& value) const {
    if (!array() || !isStorableKey(key)) return false;
    const uint32_t position = find(key);
    if (position & 1) return false;
    value = atoms()[position + 1];
    return true;
}

// What findValueFrom does when the remembered position does not hold the key: a probe,
// whose place becomes the remembered one when the key is present.
bool AtomHashtable::findValueByProbe(Atom key, uint32_t& position, Atom& value) const {
    if (!array() || !isStorableKey(key)) return false;
    const uint32_t found = find(key);
    if (found & 1) return false;
    position = found;
    value = atoms()[found + 1];
    return true;
}

bool AtomHashtable::contains(Atom key) const {
    if (!array() || !isStorableKey(key)) return false;
    return !(find(key) & 1);
}

// The entry reads as deleted before its two references are dropped, so that whatever a
// release sets off finds the table whole.
void AtomHashtable::deleteAt(uint32_t position) {
    Atom* slots = atoms();
    const Atom key = slots[position];
    const Atom value = slots[position + 1];
    slots[position] = kUndefinedAtom;
    slots[position + 1] = kUndefinedAtom;
    if (tagged()) tags()[position / 2] = kDeletedTag;
    setFlag(kHasDeletedItems, true);
    if (isCountedAtom(key)) Zunder::releaseCountedReference(atomCountedObject(key));
    if (isCountedAtom(value)) Zunder::releaseCountedReference(atomCountedObject(value));
}

Atom AtomHashtable::remove(Atom key) {
    if (!array() || !isStorableKey(key)) return kUndefinedAtom;
    const Atom compared = comparable(key);
    if (!isIntegerAtom(compared)) {
        // The key is most likely in its first group: that group's slots are asked for
        // while its tags are read, so the two loads overlap instead of following one
        // another.
        const uint32_t first =
            homeGroupPair(uint64_t(compared) * kGoldenRatioWord, array()->groupMaskAndFlags);
        const char* group = reinterpret_cast<const char*>(atoms() + 2 * first);
        for (uint32_t offset = 0; offset < 2 * kGroupPairs * sizeof(Atom); offset += 64)
            __builtin_prefetch(group + offset, 1);
        __builtin_prefetch(group + 2 * kGroupPairs * sizeof(Atom) - 1, 1);
    }
    const uint32_t position = find(key);
    if (position & 1) return kUndefinedAtom;
    const Atom old = atoms()[position + 1];
    deleteAt(position);
    return old;
}

bool AtomHashtable::isEnumerable(Atom key) const {
    if (!array() || !isStorableKey(key)) return false;
    const uint32_t position = find(key);
    if (position & 1) return false;
    return !marksInUse() || !(atoms()[position] & 1);
}

void AtomHashtable::setEnumerable(Atom key, bool enumerable) {
    if (!marksInUse() || !array() || !isStorableKey(key)) return;
    Atom* slots = atoms();
    const uint32_t position = find(key);
    if (position & 1) return;
    // The referent stays the same, so the word changes without a barrier.
    slots[position] = enumerable ? (slots[position] & ~Atom(1)) : (slots[position] | 1);
}

void AtomHashtable::removeEntriesWhere(bool (*dead)(Atom key, Atom value)) {
    if (!array()) return;
    const Atom* slots = atoms();
    const uint32_t end = capacity();
    for (uint32_t i = 0; i < end; i += 2)
        if (isLiveKey(slots[i]) && dead(slots[i], slots[i + 1])) deleteAt(i);
}

void AtomHashtable::gcTrace(GC* gc) const {
    gc->traceObjectPointer(array());
}

// ---------------------------------------------------------------------------------
// Enumeration

uint32_t AtomHashtable::scanIntegers(uint32_t from) const {
    const Atom* slots = atoms();
    const uint32_t end = capacity();
    for (uint32_t i = from; i < end; i += 2)
        if (isIntegerAtom(slots[i])) return i;
    return kNoPosition;
}

uint32_t AtomHashtable::scanOthers(uint32_t from) const {
    const Atom* slots = atoms();
    const uint32_t end = capacity();
    const bool marks = marksInUse();
    for (uint32_t i = from; i < end; i += 2) {
        const Atom key = slots[i];
        if (isLiveKey(key) && !isIntegerAtom(key) && !(marks && (key & 1))) return i;
    }
    return kNoPosition;
}

uint32_t AtomHashtable::firstCursor() const {
    const uint32_t integer = scanIntegers(0);
    if (integer != kNoPosition) return integer | kIntegerWalk;
    return scanOthers(0);
}

uint32_t AtomHashtable::nextCursor(uint32_t cursor) const {
    if (cursor & kIntegerWalk) {
        const uint32_t integer = scanIntegers((cursor & ~kIntegerWalk) + 2);
        if (integer != kNoPosition) return integer | kIntegerWalk;
        return scanOthers(0);
    }
    return scanOthers(cursor + 2);
}

uint32_t AtomHashtable::cursorOfIndex(uint32_t index) const {
    if (index == 0 || !array()) return kNoPosition;
    uint32_t cursor = firstCursor();
    for (uint32_t i = 1; i < index && cursor != kNoPosition; ++i) cursor = nextCursor(cursor);
    return cursor;
}

uint32_t AtomHashtable::cachedIndex() const {
    return uint32_t(atoms()[capacity()] >> kAtomTagBits);
}
uint32_t AtomHashtable::cachedCursor() const {
    return uint32_t(atoms()[capacity() + 1] >> kAtomTagBits);
}

void AtomHashtable::setCache(uint32_t index, uint32_t cursor) {
    Atom* slots = atoms();
    slots[capacity()] = uintToAtom(index);
    slots[capacity() + 1] = uintToAtom(cursor);
}

void AtomHashtable::ensureEnumerationCache() {
    if (hasEnumerationCache()) return;
    AtomArray* old = array();
    GC* gc = GC::gcOf(old);
    const uint32_t payload = capacity();
    AtomArray* fresh = AtomArray::create(gc, payload + 2, marksInUse());
    std::memcpy(fresh->atoms(), old->atoms(), sizeof(Atom) * payload);
    std::memcpy(fresh->tags(), old->tags(), payload / 2);
    fresh->setTagged(old->tagged());
    fresh->setGroupPairsMask(old->groupPairsMask());
    installArray(fresh, (m_atoms & kFlagMask) | kHasEnumerationCache);
    gc->free(old);
    setCache(0, 0);
    if (Zunder::MemorySampler* sampler = gc->memorySampler()) sampler->storageMoved(this);
}

uint32_t AtomHashtable::nextIndex(uint32_t index) {
    if (!array()) return 0;
    ensureEnumerationCache();
    if (index == 0) {
        const uint32_t first = firstCursor();
        if (first == kNoPosition) {
            setCache(0, 0);
            return 0;
        }
        setCache(1, first);
        return 1;
    }
    uint32_t cursor = kNoPosition;
    if (index <= capacity()) cursor = cachedIndex() == index ? cachedCursor() : cursorOfIndex(index);
    const uint32_t next = cursor == kNoPosition ? kNoPosition : nextCursor(cursor);
    if (next == kNoPosition) {
        setCache(0, 0);
        return 0;
    }
    setCache(index + 1, next);
    return index + 1;
}

// The entry of an index: the cached position when it still holds a live key, else a
// search from the start.
uint32_t AtomHashtable::positionOfIndex(uint32_t index) const {
    if (!array() || index == 0) return kNoPosition;
    if (hasEnumerationCache() && cachedIndex() == index) {
        const uint32_t position = cachedCursor() & ~kIntegerWalk;
        if (position < capacity() && isLiveKey(atoms()[position])) return position;
    }
    const uint32_t cursor = cursorOfIndex(index);
    return cursor == kNoPosition ? kNoPosition : (cursor & ~kIntegerWalk);
}

Atom AtomHashtable::keyAt(uint32_t index) const {
    const uint32_t position = positionOfIndex(index);
    if (position == kNoPosition) return kNullStringAtom;
    const Atom key = atoms()[position];
    return marksInUse() ? (key & ~Atom(1)) : key;
}

Atom AtomHashtable::valueAt(uint32_t index) const {
    const uint32_t position = positionOfIndex(index);
    return position == kNoPosition ? kUndefinedAtom : atoms()[position + 1];
}

void AtomHashtable::removeAt(uint32_t index) {
    const uint32_t position = positionOfIndex(index);
    if (position != kNoPosition) deleteAt(position);
}

}  // namespace Quenvar
