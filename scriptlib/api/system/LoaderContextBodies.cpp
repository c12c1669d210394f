// The compiled bodies of LoaderContext and JPEGLoaderContext: a new context takes its
// three arguments and the defaults (no parent, no parameters, images decoded on demand);
// code import is allowed unless the calling code is the application's own, and
// `allowLoadBytesCodeExecution` is the same field under its older name.

#include "ApiCallsPackage.vantor.system.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace LoaderContext = vantor_system_LoaderContext;
namespace JPEGLoaderContext = vantor_system_JPEGLoaderContext;

namespace {

bool callerIsApplicationContent(MethodEnv* env) {
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(env->toplevel());
    coreplayer::SecurityContext* caller = toplevel ? toplevel->getCallerSecurityContext() : nullptr;
    return caller && caller->sandboxType == coreplayer::SecurityContext::kApplication;
}

}  // namespace

Atom vantor_system_LoaderContext_iinit(ScriptObject* self, bool p_checkPolicyFile,
                                       ScriptObject* p_applicationDomain, ScriptObject* p_securityDomain,
                                       MethodEnv* env) {
    namespace Instance = LoaderContext::instance;
    Instance::storeSlotDefaults(self, env);
    Instance::set_parameters(self, kNullObjectAtom);
    LoaderContext::constructBase(self, env);
    Instance::set_checkPolicyFile(self, p_checkPolicyFile);
    Instance::set_applicationDomain(self, p_applicationDomain);
    Instance::set_securityDomain(self, p_securityDomain);
    Instance::set_requestedContentParent(self, nullptr);
    Instance::set_parameters(self, kNullObjectAtom);
    Instance::set_imageDecodingPolicy(self, env->core()->internStringLatin1("onDemand"));
    Instance::set_allowCodeImport(self, !callerIsApplicationContent(env));
    return kUndefinedAtom;
}

bool vantor_system_LoaderContext_instance_get_allowLoadBytesCodeExecution(ScriptObject* self, MethodEnv*) {
    return LoaderContext::instance::get_allowCodeImport(self);
}

Atom vantor_system_LoaderContext_instance_set_allowLoadBytesCodeExecution(ScriptObject* self, bool p_value,
                                                                          MethodEnv*) {
    LoaderContext::instance::set_allowCodeImport(self, p_value);
    return kUndefinedAtom;
}

Atom vantor_system_JPEGLoaderContext_iinit(ScriptObject* self, double p_deblockingFilter,
                                           bool p_checkPolicyFile, ScriptObject* p_applicationDomain,
                                           ScriptObject* p_securityDomain, MethodEnv* env) {
    JPEGLoaderContext::instance::storeSlotDefaults(self, env);
    JPEGLoaderContext::constructBase(self, p_checkPolicyFile, p_applicationDomain, p_securityDomain, env);
    JPEGLoaderContext::instance::set_deblockingFilter(self, p_deblockingFilter);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
