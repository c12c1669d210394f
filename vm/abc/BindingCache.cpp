/*
 * Hashes a type together with a multiname to one slot of a fixed table, and answers from that slot
 * or not at all. Lookup and storing share the same index function, so a stored answer is looked
 * for where it was put; there is no probing, and a miss leaves the caller's binding untouched. The
 * collector reaches the entries through a trace split into steps.
 */
#include "vm/abc/BindingCache.h"

#include <algorithm>

#include "base/memory/GC.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"

namespace Quenvar {

BindingCache* BindingCache::create(Zunder::GC* gc) {
    return new (gc) BindingCache();
}

// Each cursor covers 64 entries: cursor 0 traces 0 to 63 and asks for another step, cursor 3
// traces 192 to 255 and returns false.
bool BindingCache::gcTrace(Zunder::GC* gc, size_t cursor) {
    const size_t start = size_t(kEntriesPerTraceStep) * cursor;
    const size_t end = std::min<size_t>(start + kEntriesPerTraceStep, kEntryCount);
    for (size_t i = start; i < end; ++i) {
        const Entry& entry = m_entries[i];
        gc->traceObjectPointer(entry.type);
        gc->traceObjectPointer(entry.name);
        gc->traceObjectPointer(entry.ns);
        gc->traceObjectPointer(entry.namespaceSet);
    }
    return end < kEntryCount;
}

// Types, names and namespaces are collected objects at least 8 bytes apart: their
// addresses, shifted apart, are mixed by one multiplication whose top bits index.
uint32_t BindingCache::indexOf(const Traits* type, const Multiname* name) {
    const uintptr_t namespaces = name->isNamespaceSet() ? reinterpret_cast<uintptr_t>(name->getNamespaceSet())
                                                        : reinterpret_cast<uintptr_t>(name->getNamespace());
    const uint64_t mixed =
        uint64_t(reinterpret_cast<uintptr_t>(type) ^ (reinterpret_cast<uintptr_t>(name->getName()) << 7) ^
                 (namespaces << 13)) *
        0x9E3779B97F4A7C15ull;
    // The shift leaves eight bits, 0 to 255, which just covers the 256 entries; with a larger
    // kEntryCount the added entries would not be reached unless the shift were smaller.
    return uint32_t(mixed >> 56) & (kEntryCount - 1);
}

bool BindingCache::holds(const Entry& entry, const Traits* type, const Multiname* name) {
    if (entry.type.get() != type || entry.name.get() != name->getName() || entry.flags != name->getFlags())
        return false;
    if (name->isNamespaceSet()) return entry.namespaceSet.get() == name->getNamespaceSet();
    return entry.ns.get() == name->getNamespace();
}

bool BindingCache::find(const Traits* type, const Multiname* name, Binding& binding) const {
    const Entry& entry = m_entries[indexOf(type, name)];
    if (!entry.type || !holds(entry, type, name)) return false;
    binding = entry.binding;
    return true;
}

void BindingCache::store(Traits* type, const Multiname* name, Binding binding) {
    Entry& entry = m_entries[indexOf(type, name)];
    entry.type = type;
    entry.name = name->getName();
    if (name->isNamespaceSet()) {
        entry.namespaceSet = name->getNamespaceSet();
        // Clearing the other field keeps a reused entry from holding alive the namespace of the
        // name it replaced.
        entry.ns = nullptr;
    } else {
        entry.ns = name->getNamespace();
        entry.namespaceSet = nullptr;
    }
    entry.flags = name->getFlags();
    entry.binding = binding;
}

}  // namespace Quenvar
