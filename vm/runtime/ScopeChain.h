#pragma once
// The scope values a method environment captured, at run time, with the VTable whose
// toplevel all code under the chain uses, the block of the code and the chain's
// default XML namespace. The values are counted atom stores; their number is the full
// size of the chain's scope type chain.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {

class VTable;

class ScopeChain : public Zunder::GCTraceableObject {
public:
    // The first values, as many as the outer chain's type chain captures, are copied
    // from the outer chain; the others start empty. A null type chain has no entries.
    static ScopeChain* create(Zunder::GC* gc, VTable* vtable, AbcEnv* abcEnv, ScopeTypeChain* scopeTraits,
                              const ScopeChain* outer, Namespace* defaultXmlNamespace);
    // The chain itself when it has this VTable and block already; otherwise a new chain
    // over them with `scopeTraits` (or the old type chain for the VTable's type), the old
    // default XML namespace and the captured values.
    static ScopeChain* cloneWithNewVTable(ScopeChain* chain, Zunder::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                          ScopeTypeChain* scopeTraits = nullptr);

    ~ScopeChain() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    VTable* vtable() const { return m_vtable; }
    AbcEnv* abcEnv() const { return m_abcEnv; }
    ScopeTypeChain* scopeTraits() const { return m_scopeTraits; }
    uint32_t getSize() const { return m_scopeTraits ? m_scopeTraits->size() : 0; }
    uint32_t getFullSize() const { return m_fullSize; }
    Atom getScope(uint32_t index) const { return m_scopes[index]; }
    void setScope(Zunder::GC* gc, uint32_t index, Atom value);
    Namespace* getDefaultNamespace() const { return m_defaultXmlNamespace; }
    void setDefaultNamespace(Namespace* ns) { m_defaultXmlNamespace = ns; }

private:
    ScopeChain(VTable* vtable, AbcEnv* abcEnv, ScopeTypeChain* scopeTraits, Namespace* defaultXmlNamespace);
    static void* operator new(size_t, void* memory) { return memory; }

    Zunder::GCMember<VTable> m_vtable;
    Zunder::GCMember<AbcEnv> m_abcEnv;
    Zunder::GCMember<ScopeTypeChain> m_scopeTraits;
    Zunder::RCMember<Namespace> m_defaultXmlNamespace;
    // Kept here: the destructor may run after the type chain died in the same sweep.
    uint32_t m_fullSize;
    Atom m_scopes[1];
    // gcTrace names m_vtable, m_abcEnv, m_scopeTraits, m_defaultXmlNamespace and every
    // scope atom; the scopes follow the object.
};

}  // namespace Quenvar
