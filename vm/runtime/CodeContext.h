#pragma once
// The content a piece of running code belongs to: its domain environment (and through
// it the toplevel and security domain) and the compatibility switches of its content
// version. The host derives its own code contexts from this one and may add fields;
// the VM reads only these two.

#include "base/memory/GCMember.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {

class DomainEnv;

class CodeContext : public Zunder::GCTraceableObject {
public:
    CodeContext(DomainEnv* domainEnv, CompatibilityFlags* compatibility)
        : m_domainEnv(domainEnv), m_compatibility(compatibility) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override;

    DomainEnv* domainEnv() const { return m_domainEnv; }
    CompatibilityFlags* compatibilityFlags() const { return m_compatibility; }

private:
    Zunder::GCMember<DomainEnv> m_domainEnv;
    Zunder::GCMember<CompatibilityFlags> m_compatibility;
    // gcTrace names m_domainEnv and m_compatibility.
};

// Makes the code context of a new code domain's builtin code; the host supplies it.
class CodeContextFactory {
public:
    virtual ~CodeContextFactory() = default;
    virtual CodeContext* create(DomainEnv* domainEnv, CompatibilityFlags* compatibility) = 0;
};

}  // namespace Quenvar
