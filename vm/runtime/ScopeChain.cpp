/*
 * Allocates scope chains with their atoms in a trailing array and manages those atoms' counts.
 * create fixes the number of slots from the scope type chain, and setScope fills them.
 * cloneWithNewVTable carries captured values over to another VTable, while tracing and destruction
 * cover the full slot range.
 */
#include "vm/runtime/ScopeChain.h"

#include <algorithm>
#include <new>

#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

ScopeChain::ScopeChain(VTable* vtable, AbcEnv* abcEnv, ScopeTypeChain* scopeTraits,
                       Namespace* defaultXmlNamespace)
    : m_vtable(vtable),
      m_abcEnv(abcEnv),
      m_scopeTraits(scopeTraits),
      m_defaultXmlNamespace(defaultXmlNamespace),
      m_fullSize(scopeTraits ? scopeTraits->fullSize() : 0) {}

ScopeChain* ScopeChain::create(Zunder::GC* gc, VTable* vtable, AbcEnv* abcEnv, ScopeTypeChain* scopeTraits,
                               const ScopeChain* outer, Namespace* defaultXmlNamespace) {
    const uint32_t fullSize = scopeTraits ? scopeTraits->fullSize() : 0;
    // The object already contains one slot, so five scopes need four more atoms. Counts of 0 and 1
    // add nothing, and the test keeps 0 - 1 from wrapping.
    const size_t extra = fullSize > 1 ? size_t(fullSize - 1) * sizeof(Atom) : 0;
    void* memory = gc->alloc(sizeof(ScopeChain) + extra, Zunder::kGCZero | Zunder::kGCContainsPointers |
                                                             Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    auto* chain = ::new (memory) ScopeChain(vtable, abcEnv, scopeTraits, defaultXmlNamespace);
    // The minimum bounds both arrays: an outer size of 3 with a full size of 5 copies slots 0 to
    // 2, and slots 3 and 4 keep the zero from kGCZero.
    const uint32_t captured = outer ? std::min(outer->getSize(), fullSize) : 0;
    for (uint32_t i = 0; i < captured; ++i) chain->setScope(gc, i, outer->m_scopes[i]);
    return chain;
}

ScopeChain* ScopeChain::cloneWithNewVTable(ScopeChain* chain, Zunder::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                           ScopeTypeChain* scopeTraits) {
    // Both must match for the chain to be shared; a scopeTraits argument is then ignored.
    if (chain->m_vtable == vtable && chain->m_abcEnv == abcEnv) return chain;
    if (!scopeTraits && chain->m_scopeTraits)
        scopeTraits = ScopeTypeChain::cloneWithNewTraits(chain->m_scopeTraits, gc, vtable->traits());
    // No outer chain is passed because the copy below uses another bound: the new type chain's
    // size, limited by the old chain's full size.
    ScopeChain* copy = create(gc, vtable, abcEnv, scopeTraits, nullptr, chain->m_defaultXmlNamespace);
    const uint32_t captured = std::min(scopeTraits ? scopeTraits->size() : 0, chain->getFullSize());
    for (uint32_t i = 0; i < captured; ++i) copy->setScope(gc, i, chain->m_scopes[i]);
    return copy;
}

ScopeChain::~ScopeChain() {
    // Covers slots that were never set as well, which still hold zero.
    AvmCore::releaseAtomRegion(m_scopes, getFullSize());
}

void ScopeChain::setScope(Zunder::GC* gc, uint32_t index, Atom value) {
    // The index is not checked, so callers must keep it below getFullSize().
    AvmCore::atomWriteBarrier(gc, this, &m_scopes[index], value);
}

bool ScopeChain::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_vtable);
    gc->traceObjectPointer(m_abcEnv);
    gc->traceObjectPointer(m_scopeTraits);
    gc->traceObjectPointer(m_defaultXmlNamespace);
    for (uint32_t i = 0, size = getFullSize(); i < size; ++i) gc->traceAtom(m_scopes[i]);
    return false;
}

}  // namespace Quenvar
