#pragma once
// A security domain record as script sees it: one object per record, made by
// `SecurityDomain.currentDomain` and never by a script's own `new`.

#include "vm/runtime/ScriptObject.h"

namespace net {
struct SecurityDomain;
}

namespace Quenvar {

class SecurityDomainObject : public ScriptObject {
public:
    SecurityDomainObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    net::SecurityDomain* domain() const { return m_domain; }
    void setDomain(net::SecurityDomain* domain) { m_domain = domain; }

    // ----- natives
    // The class makes its objects without running their constructor, so a constructor
    // that runs is a script's `new`: ArgumentError 2012.
    void ctor_impl();
    // Always null here.
    String* get_domainID() { return nullptr; }

private:
    // The player's security context table owns the record.
    net::SecurityDomain* m_domain = nullptr;
};

}  // namespace Quenvar
