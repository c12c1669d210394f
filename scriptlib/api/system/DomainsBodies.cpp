// The compiled bodies of ApplicationDomain and SecurityDomain: their constructors run
// the Object constructor and hand over to the native half.

#include "ApiCallsPackage.vantor.system.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/system/SecurityDomainObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_system_ApplicationDomain_iinit(ApplicationDomainObject* self,
                                           ApplicationDomainObject* p_parentDomain, MethodEnv* env) {
    vantor_system_ApplicationDomain::constructBase(self, env);
    vantor_system_ApplicationDomain::instance::call_private_ctor(self, p_parentDomain);
    return kUndefinedAtom;
}

Atom vantor_system_SecurityDomain_iinit(SecurityDomainObject* self, MethodEnv* env) {
    vantor_system_SecurityDomain::constructBase(self, env);
    vantor_system_SecurityDomain::instance::call_private_ctor_impl(self);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
