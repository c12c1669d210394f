#pragma once
// The class object of ApplicationDomain: a plain class object whose prototype is a new
// empty Object; it makes the domain objects the loaders and `currentDomain` hand out.

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
struct SecurityContext;
}

namespace Quenvar {

class ApplicationDomainObject;
class DomainEnv;

class ApplicationDomainClass : public ClassClosure {
public:
    explicit ApplicationDomainClass(VTable* classVTable);

    // A new object over an existing environment, with this class's toplevel, the context
    // and the context's security domain record; no script constructor runs.
    ApplicationDomainObject* create(coreplayer::SecurityContext* context, DomainEnv* domainEnv);

    // ----- natives
    // A new object on every call, for the calling code's context and environment.
    ApplicationDomainObject* get_currentDomain();
    uint32_t get_MIN_DOMAIN_MEMORY_LENGTH();
};

}  // namespace Quenvar
