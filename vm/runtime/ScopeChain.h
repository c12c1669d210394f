#pragma once
// The scopes a method environment captured, at run time. So far it carries the block
// the code belongs to and the chain's default XML namespace.

#include "abc/AbcEnv.h"
#include "core/Namespace.h"
#include "memory/GCMember.h"

namespace Quenvar {

class ScopeChain : public Zunder::GCTraceableObject {
public:
    explicit ScopeChain(AbcEnv* abcEnv, Namespace* defaultXmlNamespace = nullptr)
        : m_abcEnv(abcEnv), m_defaultXmlNamespace(defaultXmlNamespace) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_abcEnv);
        gc->traceObjectPointer(m_defaultXmlNamespace);
        return false;
    }

    AbcEnv* abcEnv() const { return m_abcEnv; }
    Namespace* getDefaultNamespace() const { return m_defaultXmlNamespace; }
    void setDefaultNamespace(Namespace* ns) { m_defaultXmlNamespace = ns; }

private:
    Zunder::GCMember<AbcEnv> m_abcEnv;
    Zunder::RCMember<Namespace> m_defaultXmlNamespace;
};

}  // namespace Quenvar
