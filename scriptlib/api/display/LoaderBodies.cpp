// The compiled bodies of Loader: the constructor runs the container's only; a load
// completes its context (a new one when none is given) and hands the request or the
// bytes with the context's fields to the native loader; unloading asks the
// native side to drop the content, with a deep stop for unloadAndStop. The child
// operations a Loader does not allow raise IllegalOperationError 2069 whatever their
// arguments: its one child is the content, which only its loads change.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.system.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderClass.h"
#include "api/display/LoaderObject.h"
#include "api/system/ApplicationDomainClass.h"
#include "api/system/ApplicationDomainObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Loader = vantor_display_Loader;
namespace LoaderContext = vantor_system_LoaderContext;

Atom vantor_display_Loader_iinit(LoaderObject* self, MethodEnv* env) {
    Loader::constructBase(self, env);
    return kUndefinedAtom;
}

// A context given by the caller is completed in place: it gets a child of the current
// domain when it names none, so the caller sees that domain afterwards.
ScriptObject* vantor_display_Loader_instance_private_buildLoaderContext_(LoaderObject*,
                                                                         ScriptObject* p_context,
                                                                         MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    ScriptObject* context = p_context;
    if (!context)
        context = constructBlockClass(toplevel, ClassBlock::Api, vantor_system_LoaderContext::classIndex, {});
    if (!LoaderContext::instance::get_applicationDomain(context)) {
        auto* domainClass = static_cast<ApplicationDomainClass*>(
            apiClass(toplevel, vantor_system_ApplicationDomain::classIndex));
        const Atom current = domainClass ? domainClass->get_currentDomain()->toAtom() : kNullObjectAtom;
        LoaderContext::instance::set_applicationDomain(
            context, constructBlockClass(toplevel, ClassBlock::Api,
                                         vantor_system_ApplicationDomain::classIndex, {current}));
    }
    return context;
}

// The parameters become a shallow copy of their enumerable names and values, so the
// loaded content and the caller never share one object.
Atom vantor_display_Loader_statics_private_cloneParams(LoaderClass*, ScriptObject* p_context,
                                                       MethodEnv* env) {
    ScriptObject* copy = bodies::newPlainObject(env->toplevel());
    const Atom parameters = LoaderContext::instance::get_parameters(p_context);
    if (isObjectAtom(parameters)) {
        ScriptObject* source = atomObject(parameters);
        AvmCore* core = env->core();
        for (int index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            const Atom name =
                stringToAtom(core->internString(core->convertToString(source->nextName(index))));
            copy->setAtomProperty(name, source->nextValue(index));
        }
    }
    LoaderContext::instance::set_parameters(p_context, copy->toAtom());
    return kUndefinedAtom;
}

namespace {

void copyParameters(ScriptObject* context, MethodEnv* env) {
    if (!isNullOrUndefinedAtom(LoaderContext::instance::get_parameters(context)))
        vantor_display_Loader_statics_private_cloneParams(nullptr, context, env);
}

}  // namespace

Atom vantor_display_Loader_instance_load(LoaderObject* self, ScriptObject* p_request, ScriptObject* p_context,
                                         MethodEnv* env) {
    namespace Context = LoaderContext::instance;
    ScriptObject* context = vantor_display_Loader_instance_private_buildLoaderContext_(self, p_context, env);
    if (!Context::get_imageDecodingPolicy(context))
        bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass, env->core()->emptyString);
    const double filter =
        Loader::instance::call_private_getJPEGLoaderContextdeblockingfilter_(self, context->toAtom());
    copyParameters(context, env);
    Loader::instance::call_private_load_(
        self, p_request, Context::get_checkPolicyFile(context), Context::get_applicationDomain(context),
        Context::get_securityDomain(context), Context::get_requestedContentParent(context),
        Context::get_parameters(context), filter, Context::get_allowCodeImport(context),
        Context::get_imageDecodingPolicy(context));
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_loadBytes(LoaderObject* self, ScriptObject* p_bytes,
                                              ScriptObject* p_context, MethodEnv* env) {
    namespace Context = LoaderContext::instance;
    ScriptObject* context = vantor_display_Loader_instance_private_buildLoaderContext_(self, p_context, env);
    const double filter =
        Loader::instance::call_private_getJPEGLoaderContextdeblockingfilter_(self, context->toAtom());
    copyParameters(context, env);
    Loader::instance::call_private_loadBytes_(
        self, p_bytes, Context::get_checkPolicyFile(context), Context::get_applicationDomain(context),
        Context::get_securityDomain(context), Context::get_requestedContentParent(context),
        Context::get_parameters(context), filter, Context::get_allowCodeImport(context),
        Context::get_imageDecodingPolicy(context));
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_close(LoaderObject* self, MethodEnv*) {
    Loader::instance::call_private_close_(self);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_unload(LoaderObject* self, MethodEnv*) {
    Loader::instance::call_private_unload_(self, false, false);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_unloadAndStop(LoaderObject* self, bool p_gc, MethodEnv*) {
    Loader::instance::call_private_unload_(self, true, p_gc);
    return kUndefinedAtom;
}

namespace {

[[noreturn]] void refuseChildOperation(MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::LoaderMethodNotImplemented);
}

}  // namespace

ScriptObject* vantor_display_Loader_instance_addChild(LoaderObject*, ScriptObject*, MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_addChildAt(LoaderObject*, ScriptObject*, int32_t,
                                                        MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_removeChild(LoaderObject*, ScriptObject*, MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_removeChildAt(LoaderObject*, int32_t, MethodEnv* env) {
    refuseChildOperation(env);
}

Atom vantor_display_Loader_instance_setChildIndex(LoaderObject*, ScriptObject*, int32_t, MethodEnv* env) {
    refuseChildOperation(env);
}

}  // namespace abcblock::Api::code
