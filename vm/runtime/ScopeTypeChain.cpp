/*
 * Builds, compares and traces arrays of scope types, each packed into one word with its `with`
 * flag. Every factory ends in allocate, which sizes the object for its entries, and then fills
 * them through setEntry. The variants taking plain types or a verifier frame first gather Scope
 * records and hand them to create, which joins them to an outer chain. The two sizes are fixed at
 * construction, and copying, comparing and tracing all run to the full size.
 */
#include "vm/runtime/ScopeTypeChain.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/verify/FrameState.h"

namespace Quenvar {

ScopeTypeChain::ScopeTypeChain(Traits* traits, uint32_t size, uint32_t fullSize)
    : m_size(size), m_fullSize(fullSize), m_traits(traits) {}

ScopeTypeChain* ScopeTypeChain::allocate(Zunder::GC* gc, Traits* traits, uint32_t size, uint32_t fullSize) {
    // One entry is already part of the class, so a full size of 3 adds two words. The test keeps a
    // full size of 0 from wrapping around in the subtraction.
    const size_t extra = fullSize > 1 ? size_t(fullSize - 1) * sizeof(uintptr_t) : 0;
    void* memory =
        gc->alloc(sizeof(ScopeTypeChain) + extra, Zunder::kGCZero | Zunder::kGCContainsPointers |
                                                      Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    // The constructor leaves the entries alone, so they stay zero from the allocation until
    // setEntry fills them.
    return ::new (memory) ScopeTypeChain(traits, size, fullSize);
}

void ScopeTypeChain::setEntry(uint32_t index, Traits* type, bool isWith) {
    // The barrier gets the plain pointer, and its store replaces the whole word, so the flag can
    // only be added afterwards.
    Zunder::GC::writeBarrier(Zunder::GC::gcOf(this), this, &m_entries[index], type);
    if (isWith) m_entries[index] |= kWithBit;
}

ScopeTypeChain* ScopeTypeChain::createExplicit(Zunder::GC* gc, Traits* traits, Traits* const* types) {
    uint32_t count = 0;
    while (types[count]) ++count;
    ScopeTypeChain* chain = allocate(gc, traits, count > 0 ? count - 1 : 0, count);
    for (uint32_t i = 0; i < count; ++i) chain->setEntry(i, types[i], false);
    return chain;
}

ScopeTypeChain* ScopeTypeChain::create(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                       const Scope* scopes, uint32_t count, Traits* append, Traits* extra) {
    // Only the outer chain's captured entries are inherited; its extra entry, at index m_size, is
    // left behind.
    const uint32_t outerSize = outer ? outer->m_size : 0;
    const uint32_t size = outerSize + count + (append ? 1 : 0);
    // With 2 outer entries, 3 scopes, an append and an extra, the size is 6 and the full size 7,
    // which puts the extra at index 6.
    ScopeTypeChain* chain = allocate(gc, traits, size, size + (extra ? 1 : 0));
    uint32_t at = 0;
    for (; at < outerSize; ++at)
        chain->setEntry(at, outer->getScopeTraitsAt(at), outer->getScopeIsWithAt(at));
    for (uint32_t i = 0; i < count; ++i) chain->setEntry(at++, scopes[i].type, scopes[i].isWith);
    if (append) chain->setEntry(at++, append, false);
    if (extra) chain->setEntry(at, extra, false);
    return chain;
}

namespace {

// `create` with the `count` scope entries `scopeAt(0)` onward, gathered up to 250 on the
// stack and more in the collector's scratch memory.
template <class ScopeAt>
ScopeTypeChain* createFromEntries(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer, uint32_t count,
                                  Traits* append, Traits* extra, ScopeAt scopeAt) {
    using Scope = ScopeTypeChain::Scope;
    constexpr uint32_t kOnStack = 250;
    Scope onStack[kOnStack];
    Zunder::GC::ScratchMarker marker;
    Scope* scopes =
        count <= kOnStack ? onStack : static_cast<Scope*>(gc->pushScratch(count * sizeof(Scope), marker));
    for (uint32_t i = 0; i < count; ++i) scopes[i] = scopeAt(i);
    return ScopeTypeChain::create(gc, traits, outer, scopes, count, append, extra);
}

}  // namespace

ScopeTypeChain* ScopeTypeChain::createFromTypes(Zunder::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                                Traits* const* types, uint32_t count, uint32_t withCount,
                                                Traits* append, Traits* extra) {
    return createFromEntries(gc, traits, outer, count, append, extra, [&](uint32_t i) {
        // With count 5 and withCount 2, indexes 3 and 4 are flagged.
        return Scope{types[i], i + withCount >= count};
    });
}

ScopeTypeChain* ScopeTypeChain::createFromFrameState(Zunder::GC* gc, Traits* traits,
                                                     const ScopeTypeChain* outer, FrameState* state,
                                                     Traits* append, Traits* extra) {
    return createFromEntries(gc, traits, outer, uint32_t(state->scopeDepth), append, extra, [&](uint32_t i) {
        const FrameValue& value = state->scopeValue(int32_t(i));
        return Scope{value.traits, value.isWith != 0};
    });
}

ScopeTypeChain* ScopeTypeChain::cloneWithNewTraits(ScopeTypeChain* chain, Zunder::GC* gc, Traits* traits) {
    // The result may be the very chain passed in, so callers cannot count on a separate object.
    if (chain->m_traits == traits) return chain;
    ScopeTypeChain* copy = allocate(gc, traits, chain->m_size, chain->m_fullSize);
    for (uint32_t i = 0; i < chain->m_fullSize; ++i)
        copy->setEntry(i, chain->getScopeTraitsAt(i), chain->getScopeIsWithAt(i));
    return copy;
}

bool ScopeTypeChain::equals(const ScopeTypeChain* a, const ScopeTypeChain* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->m_size != b->m_size || a->m_fullSize != b->m_fullSize || a->m_traits != b->m_traits) return false;
    // Comparing raw words covers type identity and the `with` flag together.
    for (uint32_t i = 0; i < a->m_fullSize; ++i)
        if (a->m_entries[i] != b->m_entries[i]) return false;
    return true;
}

bool ScopeTypeChain::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_traits);
    // Running to m_fullSize keeps the extra entry's type reachable too, and the flag is stripped
    // because a tagged word is not the object's address.
    for (uint32_t i = 0; i < m_fullSize; ++i)
        gc->traceObjectPointer(static_cast<const void*>(getScopeTraitsAt(i)));
    return false;
}

}  // namespace Quenvar
