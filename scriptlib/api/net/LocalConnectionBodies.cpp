// The compiled bodies of the script VM's LocalConnection, which has no transport here:
// the stub properties hold what the script sets (only `client`), every operation does
// nothing, `domain` is null and the class is not supported.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "api/net/LocalConnectionClass.h"
#include "api/net/LocalConnectionObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace LocalConnection = vantor_net_LocalConnection;

namespace {

ScriptObject* stubPropertiesOf(LocalConnectionObject* self) {
    return atomObject(LocalConnection::instance::get_private_stubProperties(self));
}

}  // namespace

Atom vantor_net_LocalConnection_iinit(LocalConnectionObject* self, MethodEnv* env) {
    LocalConnection::instance::set_private_stubProperties(self, kNullObjectAtom);
    LocalConnection::constructBase(self, nullptr, env);
    vantor_net_LocalConnection_instance_private_initStubProperties(self, env);
    vantor_net_LocalConnection_instance_private_setStubProperty(
        self, env->core()->internStringLatin1("client"), kNullObjectAtom, env);
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_private_initStubProperties(LocalConnectionObject* self,
                                                                    MethodEnv* env) {
    LocalConnection::instance::set_private_stubProperties(
        self, static_cast<ObjectClass*>(env->toplevel()->objectClass())->construct()->toAtom());
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_private_setStubProperty(LocalConnectionObject* self, String* p_name,
                                                                 Atom p_value, MethodEnv* env) {
    stubPropertiesOf(self)->setAtomProperty(p_name->toAtom(), p_value);
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_private_getStubProperty(LocalConnectionObject* self, String* p_name,
                                                                 MethodEnv* env) {
    return stubPropertiesOf(self)->getAtomProperty(p_name->toAtom());
}

Atom vantor_net_LocalConnection_instance_close(LocalConnectionObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_connect(LocalConnectionObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

String* vantor_net_LocalConnection_instance_get_domain(LocalConnectionObject*, MethodEnv*) {
    return nullptr;
}

// The rest arguments are gathered as the script does, and dropped: nothing is sent.
Atom vantor_net_LocalConnection_instance_send(LocalConnectionObject*, String*, String*, const Atom* rest,
                                              uint32_t restCount, MethodEnv* env) {
    ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_get_client(LocalConnectionObject* self, MethodEnv* env) {
    const Atom client = vantor_net_LocalConnection_instance_private_getStubProperty(
        self, env->core()->internStringLatin1("client"), env);
    return client == kUndefinedAtom ? kNullObjectAtom : client;
}

Atom vantor_net_LocalConnection_instance_set_client(LocalConnectionObject* self, Atom p_value,
                                                    MethodEnv* env) {
    return vantor_net_LocalConnection_instance_private_setStubProperty(
        self, env->core()->internStringLatin1("client"), p_value, env);
}

bool vantor_net_LocalConnection_instance_get_isPerUser(LocalConnectionObject*, MethodEnv*) {
    return false;
}

Atom vantor_net_LocalConnection_instance_set_isPerUser(LocalConnectionObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_allowDomain(LocalConnectionObject*, const Atom*, uint32_t,
                                                     MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_net_LocalConnection_instance_allowInsecureDomain(LocalConnectionObject*, const Atom*, uint32_t,
                                                             MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_net_LocalConnection_statics_get_isSupported(LocalConnectionClass*, MethodEnv*) {
    return false;
}

}  // namespace abcblock::Api::code
