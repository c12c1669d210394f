#include "api/system/ApplicationDomainObject.h"

#include "avm1/actions/ActionList.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {

bool ApplicationDomainObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_domainEnv);
    gc->traceObjectPointer(m_toplevel);
    return ScriptObject::gcTrace(gc, cursor);
}

void ApplicationDomainObject::bind(DomainEnv* domainEnv, Toplevel* owner,
                                   coreplayer::SecurityContext* context,
                                   net::SecurityDomain* securityDomain) {
    m_domainEnv = domainEnv;
    m_toplevel = owner;
    m_securityContext = context;
    m_securityDomain = securityDomain;
}

// A domain without a parent sits right below the system domain, in an environment of
// its own whose toplevel is the calling code's.
void ApplicationDomainObject::ctor(ScriptObject* parentDomain) {
    AvmCore* vm = core();
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    net::SecurityDomain* callerDomain = caller ? caller->exactDomain : nullptr;
    if (auto* parent = static_cast<ApplicationDomainObject*>(parentDomain); parent && parent->m_domainEnv) {
        Domain* domain = Domain::create(vm, parent->m_domainEnv->domain());
        bind(DomainEnv::create(vm, domain, parent->m_domainEnv), parent->m_toplevel, nullptr, callerDomain);
        return;
    }
    Domain* domain = Domain::create(vm, vm->builtinDomain);
    DomainEnv* env = DomainEnv::create(vm, domain, nullptr);
    env->setToplevel(toplevel());
    bind(env, toplevel(), nullptr, callerDomain);
}

}  // namespace Quenvar
