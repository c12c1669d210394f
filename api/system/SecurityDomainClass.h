#pragma once
// The class object of SecurityDomain: it keeps the one script object of each security
// domain record (by the record's table key), made on the first `currentDomain` of content
// of that domain.

#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace net {
struct SecurityDomain;
}

namespace Quenvar {

class SecurityDomainObject;

class SecurityDomainClass : public ClassClosure {
public:
    explicit SecurityDomainClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // The calling code's security domain record's object; null without running code or
    // a record.
    SecurityDomainObject* get_currentDomain();

private:
    // The record's address as a name -> its object.
    Zunder::RCMember<ScriptObject> m_objects;
    // gcTrace names m_objects.
};

}  // namespace Quenvar
