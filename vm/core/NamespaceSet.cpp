/*
 * Allocates each namespace set as one block sized for its members, then fills, traces and destroys
 * it. The count fixed in create() bounds the loops of gcTrace and the destructor. setNsAt records
 * public members as they are stored, so asking for one later needs no scan.
 */
#include "vm/core/NamespaceSet.h"

#include <new>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/core/Namespace.h"

namespace Quenvar {

static_assert(sizeof(NamespaceSet) == 24, "a namespace set is three words with one member");

NamespaceSet* NamespaceSet::create(Zunder::GC* gc, uint32_t count) {
    if (count >= (uint32_t(1) << 28)) Zunder::GCHeap::signalObjectTooLarge();
    // The class already holds one member, so 3 members take 24 + 2 * 8 = 40 bytes, and 0 or 1 take
    // 24.
    const size_t extra = count > 1 ? size_t(count - 1) * sizeof(Zunder::RCMember<Namespace>) : 0;
    constexpr uint32_t flags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;
    void* memory = gc->alloc(sizeof(NamespaceSet) + extra, flags);
    // The members past the first lie in zeroed memory, which is a null member.
    return ::new (memory) NamespaceSet(count);
}

NamespaceSet* NamespaceSet::createSingle(Zunder::GC* gc, Namespace* ns) {
    NamespaceSet* set = create(gc, 1);
    set->setNsAt(0, ns);
    return set;
}

NamespaceSet::~NamespaceSet() {
    // Members past the first are destroyed by hand; the language destroys m_namespaces[0] after
    // the body. The count is cleared last because the loop reads it.
    for (uint32_t i = count(); i-- > 1;) m_namespaces[i].~RCMember<Namespace>();
    m_countAndFlags = 0;
}

bool NamespaceSet::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (uint32_t i = 0, n = count(); i < n; ++i) gc->traceObjectPointer(m_namespaces[i]);
    return false;
}

void NamespaceSet::setNsAt(uint32_t index, Namespace* ns) {
    m_namespaces[index] = ns;
    if (ns && ns->isPublic()) m_countAndFlags |= 1;
}

}  // namespace Quenvar
