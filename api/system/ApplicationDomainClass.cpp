/*
 * Makes domain objects in native code and binds each one before handing it out. For currentDomain
 * the context and the environment come from the calling code.
 */
#include "api/system/ApplicationDomainClass.h"

#include "api/system/ApplicationDomainObject.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerToplevel.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ApplicationDomainClass::ApplicationDomainClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ApplicationDomainObject>) {
    createVanillaPrototype();
}

ApplicationDomainObject* ApplicationDomainClass::create(coreplayer::SecurityContext* context,
                                                        DomainEnv* domainEnv) {
    // The fresh instance has no environment yet, so bind has to follow at once; a null context
    // gives a null security domain record.
    auto* made = static_cast<ApplicationDomainObject*>(ivtable()->createInstanceProc(this));
    made->bind(domainEnv, toplevel(), context, context ? context->exactDomain : nullptr);
    return made;
}

ApplicationDomainObject* ApplicationDomainClass::get_currentDomain() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    // Without a player toplevel there is no caller to ask: the object stays unbound and its
    // definition accessors give their neutral answers.
    if (!playerToplevel) return create(nullptr, nullptr);
    return create(playerToplevel->getCallerSecurityContext(), playerToplevel->getCallerDomainEnv());
}

uint32_t ApplicationDomainClass::get_MIN_DOMAIN_MEMORY_LENGTH() {
    return DomainEnv::kDefaultDomainMemorySize;
}

}  // namespace Quenvar
