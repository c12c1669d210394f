/*
 * Keeps the entries in a separate block and finds them by walking the probe path of a name. An add
 * first makes room, then walks the path to a matching entry or to the empty slot that ends it;
 * lookups walk the same path, so start slot and step sequence must agree everywhere, including in
 * the rehash. No method removes a single entry, and the probes rely on that: emptying one slot
 * would cut every path that runs through it.
 */
#include "vm/core/NameBindingTable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"

namespace Quenvar {

using Zunder::GC;

static_assert(sizeof(NameBindingTable) == 24, "a name table is three words");
static_assert(sizeof(NameBindingTable::Entry) == 32, "an entry is four words");

namespace {

// With a power-of-two capacity, a step that grows by one each time brings the probe to every slot
// eventually, so a single empty slot is enough to end any search.
constexpr uint32_t kNameProbeStep = 7;
// At 32 bytes an entry this is 2 GiB of entries. The limit also keeps the doubling of a 32-bit
// capacity from overflowing.
constexpr uint32_t kMaxCapacity = uint32_t(1) << 26;
constexpr uint32_t kNameTraceChunk = 256;  // entries per tracing step
// The version an entry starts with, above every real one, so the first add lowers it.
constexpr uint64_t kNewEntryVersionWord = 138;

// The hash is the name string's address.
uint32_t startSlot(const String* name, uint32_t mask) {
    // The low three address bits are dropped before masking: address 0x1058 gives 0x20B, which in
    // a table of 8 slots (mask 7) is slot 3.
    return uint32_t((reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF) & mask;
}

uint64_t versionBits(ApiVersionRank rank) {
    return uint64_t(int64_t(rank.value) * 2);
}

// Same namespace, or the same public-kind URI at a version the wanted one may see.
bool entryMatches(const NameBindingTable::Entry& entry, const Namespace* wanted) {
    // The same namespace object matches whatever the versions are. Otherwise an entry of version 5
    // is found by a public namespace of version 7 but not by one of version 3.
    if (entry.ns == wanted) return true;
    return entry.ns->getUriAndKind() == wanted->getUriAndKind() && wanted->getKind() == Namespace::kPublic &&
           entry.apiVersionRank() <= wanted->getApiVersionRank();
}

bool entryMatchesMember(const NameBindingTable::Entry& entry, const NamespaceSet* set) {
    for (uint32_t i = 0, n = set->count(); i < n; ++i) {
        const Namespace* member = set->nsAt(i);
        if (member && entryMatches(entry, member)) return true;
    }
    return false;
}

}  // namespace

// Both sentinels have a null namespace and a distinctive value, so callers can read ns and value
// without testing which entry they got.
const NameBindingTable::Entry NameBindingTable::kNoEntry = {nullptr, nullptr, kNoValue, 0};
const NameBindingTable::Entry NameBindingTable::kAmbiguousEntry = {nullptr, nullptr, kAmbiguousValue, 0};

// The entries follow the header. The block does not release what its entries hold:
// entries move unchanged into a grown block, and the table releases them when it dies.
class NameBindingTable::EntryBlock final : public Zunder::GCTraceableObject {
public:
    // The zeroed memory matters: a null name marks a slot as empty, so a new block is an empty
    // table without further setup.
    static EntryBlock* create(GC* gc, uint32_t capacity, Values values) {
        const size_t bytes = sizeof(EntryBlock) + sizeof(Entry) * size_t(capacity);
        void* memory =
            gc->alloc(bytes, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
        return ::new (memory) EntryBlock(capacity, values);
    }

    // Traces 256 entries per cursor value and returns true while some remain: with 1024 entries,
    // cursors 0 to 2 return true and cursor 3 returns false.
    bool gcTrace(GC* gc, size_t cursor) override {
        const size_t start = size_t(kNameTraceChunk) * cursor;
        if (start >= capacity) return false;
        const size_t end = std::min<size_t>(start + kNameTraceChunk, capacity);
        for (size_t i = start; i < end; ++i) {
            const Entry& entry = entries()[i];
            if (!entry.name) continue;
            gc->traceObjectPointer(entry.name);
            gc->traceObjectPointer(entry.ns);
            // Plain binding words are not pointers and must not be handed to the collector.
            if (values == Values::kReferences)
                gc->traceObjectPointer(reinterpret_cast<const void*>(entry.value));
        }
        return end < capacity;
    }

    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }

    uint32_t capacity;
    Values values;

private:
    EntryBlock(uint32_t count, Values kind) : capacity(count), values(kind) {}
};

NameBindingTable* NameBindingTable::create(GC* gc, uint32_t capacity) {
    return new (gc, kAllocFlags) NameBindingTable(gc, capacity, Values::kBindings);
}

NameBindingTable::NameBindingTable(GC* gc, uint32_t capacity, Values values) {
    // Checked before the rounding loop, which turns 0 into 2 and 100 into 128.
    if (capacity > kMaxCapacity) Zunder::GCHeap::signalObjectTooLarge();
    uint32_t size = 2;
    while (size < capacity) size <<= 1;
    m_block = EntryBlock::create(gc, size, values);
    m_capacity = size;
}

NameBindingTable::~NameBindingTable() {
    // The block leaves its references alone, so the counts for names and namespaces are given back
    // here. Values are never counted and need no release.
    if (EntryBlock* block = m_block) {
        for (uint32_t i = 0; i < block->capacity; ++i) {
            Entry& entry = block->entries()[i];
            if (!entry.name) continue;
            Zunder::releaseCountedReference(entry.name);
            Zunder::releaseCountedReference(entry.ns);
        }
        std::memset(static_cast<void*>(block->entries()), 0, sizeof(Entry) * size_t(block->capacity));
        GC::gcOf(block)->free(block);
    }
    m_block = nullptr;
    m_count = m_capacity = 0;
}

bool NameBindingTable::gcTrace(GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_block);
    return false;
}

const NameBindingTable::Entry* NameBindingTable::entries() const {
    return m_block->entries();
}

// Takes the one-based index that nextIndex returns; 0 is its end mark and must not be passed.
const NameBindingTable::Entry& NameBindingTable::entryAt(uint32_t index) const {
    return entries()[index - 1];
}

uint32_t NameBindingTable::firstSlot(const String* name) const {
    return startSlot(name, m_capacity - 1);
}

// The slot of the entry matching (name, ns), or the empty slot that ends its path.
uint32_t NameBindingTable::findSlot(const String* name, const Namespace* ns) const {
    const Entry* slots = entries();
    const uint32_t mask = m_capacity - 1;
    uint32_t index = firstSlot(name);
    for (uint32_t step = kNameProbeStep;; ++step) {
        const Entry& entry = slots[index];
        if (!entry.name || (entry.name == name && entryMatches(entry, ns))) return index;
        index = (index + step) & mask;
    }
}

uintptr_t NameBindingTable::get(const String* name, const Namespace* ns) const {
    if (!name || !ns) return kNoValue;
    // An empty slot holds value 0, which is kNoValue, so a miss needs no test of its own. An entry
    // stored with value 0 therefore looks like a miss.
    return entries()[findSlot(name, ns)].value;
}

const NameBindingTable::Entry* NameBindingTable::getBySet(const String* name, const NamespaceSet* set) const {
    if (!name || !set) return &kNoEntry;
    const Entry* slots = entries();
    const uint32_t mask = m_capacity - 1;
    uint32_t index = firstSlot(name);
    uint32_t step = kNameProbeStep;
    for (;; index = (index + step++) & mask) {
        const Entry& entry = slots[index];
        if (!entry.name) return &kNoEntry;
        if (entry.name == name && entryMatchesMember(entry, set)) break;
    }
    const Entry* found = &slots[index];
    // The bit spares the rest of the path when no entry of this name exists under another URI or
    // kind.
    if (!found->othersExist()) return found;
    // The probe resumes with the step it had reached; restarting at 7 would leave the name's path.
    // Equal values under two namespaces are not ambiguous.
    for (index = (index + step++) & mask;; index = (index + step++) & mask) {
        const Entry& entry = slots[index];
        if (!entry.name) return found;
        if (entry.name == name && entry.value != found->value && entryMatchesMember(entry, set))
            return &kAmbiguousEntry;
    }
}

uintptr_t NameBindingTable::getByMultiname(const Multiname& name, Namespace*& ns) const {
    if (name.isNamespaceSet()) {
        const Entry* entry = getBySet(name.getName(), name.getNamespaceSet());
        ns = entry->ns;
        return entry->value;
    }
    const uintptr_t value = get(name.getName(), name.getNamespace());
    ns = value != kNoValue ? name.getNamespace() : nullptr;
    return value;
}

uintptr_t NameBindingTable::findByName(const String* name, Namespace*& ns) const {
    const Entry* slots = entries();
    // Without the test of `name`, a null name would match the first empty slot. Namespaces and
    // versions are ignored, and as the order is that of the slots, growth can change which entry
    // comes first.
    for (uint32_t i = 0; name && i < m_capacity; ++i) {
        if (slots[i].name != name) continue;
        ns = slots[i].ns;
        return slots[i].value;
    }
    ns = nullptr;
    return kNoValue;
}

// Passing the result back continues the walk: slot 3 is reported as 4, and the next search starts
// at slot 4.
uint32_t NameBindingTable::nextIndex(uint32_t index) const {
    const Entry* slots = entries();
    for (; index < m_capacity; ++index)
        if (slots[index].name) return index + 1;
    return 0;
}

String* NameBindingTable::nameAt(uint32_t index) const {
    return entryAt(index).name;
}
Namespace* NameBindingTable::namespaceAt(uint32_t index) const {
    return entryAt(index).ns;
}
uintptr_t NameBindingTable::valueAt(uint32_t index) const {
    return entryAt(index).value;
}
ApiVersionRank NameBindingTable::apiVersionRankAt(uint32_t index) const {
    return entryAt(index).apiVersionRank();
}

void NameBindingTable::add(String* name, Namespace* ns, uintptr_t value) {
    if (!name || !ns) return;
    // Growth comes before put, which takes pointers into the block. A table of 8 slots accepts a
    // sixth entry (30 < 32) and doubles before a seventh (35 >= 32), so an empty slot always
    // remains. The test also runs when the add only replaces a value.
    if (5 * (uint64_t(m_count) + 1) >= 4 * uint64_t(m_capacity)) grow();
    put(name, ns, value);
}

void NameBindingTable::put(String* name, Namespace* ns, uintptr_t value) {
    EntryBlock* block = m_block;
    GC* gc = GC::gcOf(block);
    Entry* slots = block->entries();
    const uint32_t mask = m_capacity - 1;
    uint32_t index = firstSlot(name);
    uint64_t othersExist = 0;
    for (uint32_t step = kNameProbeStep;; index = (index + step++) & mask) {
        Entry& entry = slots[index];
        if (!entry.name) break;
        if (entry.name != name) continue;
        if (entryMatches(entry, ns)) break;
        if (entry.ns->getUriAndKind() != ns->getUriAndKind()) {
            // Marks both sides: the entries passed on the way and, through the local, the new one.
            // getBySet can then trust the bit on whichever entry it meets first.
            entry.versionWord |= kOthersExist;
            othersExist = kOthersExist;
        }
    }
    Entry& entry = slots[index];
    if (!entry.name) {
        ++m_count;
        GC::writeBarrierRC(gc, block, &entry.name, name);
        GC::writeBarrierRC(gc, block, &entry.ns, ns);
        entry.versionWord = kNewEntryVersionWord | othersExist;
    }
    if (block->values == Values::kReferences)
        GC::writeBarrier(gc, block, &entry.value, reinterpret_cast<const void*>(value));
    else
        entry.value = value;
    // A new entry takes its namespace's version here: rank 3 gives 6, which is below 138, and bit
    // 0 is kept. An entry matched by version is already no higher than the wanted one and keeps
    // its word.
    const uint64_t wanted = versionBits(ns->getApiVersionRank());
    if (int64_t(wanted) < int64_t(entry.versionWord & ~kOthersExist))
        entry.versionWord = wanted | (entry.versionWord & kOthersExist);
}

void NameBindingTable::grow() {
    const uint32_t newCapacity = m_capacity * 2;
    if (newCapacity > kMaxCapacity) Zunder::GCHeap::signalObjectTooLarge();
    EntryBlock* old = m_block;
    EntryBlock* fresh = EntryBlock::create(GC::gcOf(old), newCapacity, old->values);
    GC* gc = GC::gcOf(fresh);
    Entry* target = fresh->entries();
    const uint32_t mask = newCapacity - 1;
    // The references move with the entries, so the counts stay as they are.
    for (uint32_t i = 0; i < old->capacity; ++i) {
        const Entry& entry = old->entries()[i];
        if (!entry.name) continue;
        // The larger mask can move an entry: a hash ending in 0x0B sits at slot 3 of 8 but starts
        // at slot 11 of 16.
        uint32_t index = startSlot(entry.name, mask);
        // The entries are already distinct, so the first empty slot will do and nothing is
        // compared.
        for (uint32_t step = kNameProbeStep; target[index].name; ++step) index = (index + step) & mask;
        Entry& moved = target[index];
        GC::writeBarrier(gc, fresh, &moved.name, entry.name);
        GC::writeBarrier(gc, fresh, &moved.ns, entry.ns);
        GC::writeBarrier(gc, fresh, &moved.value, reinterpret_cast<const void*>(entry.value));
        moved.versionWord = entry.versionWord;
    }
    // The new block now owns the references, so the old one is wiped and freed without releasing
    // them.
    std::memset(static_cast<void*>(old->entries()), 0, sizeof(Entry) * size_t(old->capacity));
    m_block = fresh;
    m_capacity = newCapacity;
    gc->free(old);
}

}  // namespace Quenvar
