// The compiled bodies of Loader: the constructor runs the container's only; a load
// completes its context (a new one when none is given) and hands the request or the
// bytes with the context's fields to the native loader; unloading asks the
// native side to drop the content, with a deep stop for unloadAndStop. A load from a file
// promise opens the promise's stream and feeds what it holds to the native loader in
// chunks, at once for a synchronous promise, else as the promise's events say. The child
// operations a Loader does not allow raise IllegalOperationError 2069 whatever their
// arguments: its one child is the content, which only its loads change. Its dispatcher
// of uncaught errors is made on the first read and kept by the native half.

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.system.h"
#include "ApiConstants.h"
#include "BuiltinCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderClass.h"
#include "api/display/LoaderObject.h"
#include "api/events/TextEventObject.h"
#include "api/system/ApplicationDomainClass.h"
#include "api/system/ApplicationDomainObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/display/UncaughtErrorEventsOnFirstUse.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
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

namespace {

namespace Own = Loader::instance;
namespace Promise = vantor_desktop_IFilePromise::instance;
namespace Dispatcher = vantor_events_IEventDispatcher::instance;
namespace Input = ::abcblock::Builtin::vantor_utils_IDataInput::instance;

// A promise's stream is read in chunks of at most this many bytes.
constexpr uint32_t kPromiseChunk = 200000;

// The promise's events and the Loader's listener for each, in the order they are added.
struct PromiseListener {
    uint32_t type;
    ScriptObject* (*listener)(LoaderObject*);
};
constexpr PromiseListener kPromiseListeners[] = {
    {strings::complete, &Own::bind_private_onPromiseComplete},
    {strings::progress, &Own::bind_private_onPromiseProgress},
    {strings::socketData, &Own::bind_private_onPromiseProgress},
    {strings::close, &Own::bind_private_onPromiseClose},
    {strings::ioError, &Own::bind_private_onPromiseIOError},
};

// The last asynchronous promise, seen as a promise (null when it is none), loses the
// Loader's listeners and is closed.
void closePromise(LoaderObject* self, MethodEnv* env, ScriptObject* dispatcher) {
    ScriptObject* promise =
        isApiInstance(env->toplevel(), dispatcher, vantor_desktop_IFilePromise::classIndex) ? dispatcher
                                                                                            : nullptr;
    Own::call_private_unregisterPromiseStreamListeners(self);
    MethodFrameScope frame(env->core(), env);
    Promise::call_close(frame.frame(), promise);
}

}  // namespace

// A synchronous promise is read to its end here; an asynchronous one is left to its
// events, with the Loader listening on the promise itself.
Atom vantor_display_Loader_instance_loadFilePromise(LoaderObject* self, ScriptObject* p_promise,
                                                    ScriptObject* p_context, MethodEnv* env) {
    namespace Context = LoaderContext::instance;
    ScriptObject* context = vantor_display_Loader_instance_private_buildLoaderContext_(self, p_context, env);
    const double filter = Own::call_private_getJPEGLoaderContextdeblockingfilter_(self, context->toAtom());
    Toplevel* toplevel = env->toplevel();
    if (!p_promise)
        toplevel->throwArgumentError(coreplayer::PlayerErrorId::NullParameter,
                                     bodies::poolString(env, strings::promise));
    copyParameters(context, env);
    Own::call_private_loadFilePromiseStart_(
        self, Context::get_checkPolicyFile(context), Context::get_applicationDomain(context),
        Context::get_securityDomain(context), Context::get_requestedContentParent(context),
        Context::get_parameters(context), filter, Context::get_allowCodeImport(context));
    Own::set_private_ba_(self, constructBlockClass(toplevel, ClassBlock::Builtin,
                                                   imports::Builtin::vantor_utils_ByteArray::classIndex, {}));
    MethodFrameScope frame(env->core(), env);
    if (Promise::call_get_isAsync(frame.frame(), p_promise)) {
        ScriptObject* dispatcher =
            isApiInstance(toplevel, p_promise, vantor_events_IEventDispatcher::classIndex) ? p_promise
                                                                                           : nullptr;
        Own::set_private_iED_(self, dispatcher);
        for (const PromiseListener& entry : kPromiseListeners)
            Dispatcher::call_addEventListener(frame.frame(), dispatcher, bodies::poolString(env, entry.type),
                                              entry.listener(self), false, 0, false);
    }
    Own::set_private_stream_(self, Promise::call_open(frame.frame(), p_promise));
    if (!Own::get_private_stream_(self)) {
        Own::call_private_unregisterPromiseStreamListeners(self);
        Own::call_private_dispatchIOErrorEvent_(self, coreplayer::PlayerErrorId::StreamError);
        return kUndefinedAtom;
    }
    Own::set_private_isPromiseLoading_(self, true);
    if (!Promise::call_get_isAsync(frame.frame(), p_promise)) {
        Own::call_private_promiseReadBytes(self);
        if (Own::get_private_isPromiseLoading_(self)) Own::call_private_promiseLoadCompleted_(self);
    }
    return kUndefinedAtom;
}

// Drains the stream: whole chunks while more than one chunk's worth is there, then the
// rest (perhaps nothing); a listener or native that ends the load stops it between chunks.
Atom vantor_display_Loader_instance_private_promiseReadBytes(LoaderObject* self, MethodEnv* env) {
    ScriptObject* stream = Own::get_private_stream_(self);
    if (!stream) return kUndefinedAtom;
    MethodFrameScope frame(env->core(), env);
    while (Input::call_get_bytesAvailable(frame.frame(), stream) > kPromiseChunk &&
           Own::get_private_isPromiseLoading_(self)) {
        Input::call_readBytes(frame.frame(), stream, Own::get_private_ba_(self), 0, kPromiseChunk);
        Own::call_private_promiseLoadProgress_(self, Own::get_private_ba_(self));
    }
    if (!Own::get_private_isPromiseLoading_(self)) return kUndefinedAtom;
    Input::call_readBytes(frame.frame(), stream, Own::get_private_ba_(self), 0,
                          Input::call_get_bytesAvailable(frame.frame(), stream));
    Own::call_private_promiseLoadProgress_(self, Own::get_private_ba_(self));
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_private_unregisterPromiseStreamListeners(LoaderObject* self,
                                                                             MethodEnv* env) {
    ScriptObject* dispatcher = Own::get_private_iED_(self);
    if (!dispatcher) return kUndefinedAtom;
    MethodFrameScope frame(env->core(), env);
    for (const PromiseListener& entry : kPromiseListeners)
        Dispatcher::call_removeEventListener(frame.frame(), dispatcher, bodies::poolString(env, entry.type),
                                             entry.listener(self), false);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_private_onPromiseProgress(LoaderObject* self, ScriptObject*, MethodEnv*) {
    Own::call_private_promiseReadBytes(self);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_private_onPromiseComplete(LoaderObject* self, ScriptObject*, MethodEnv*) {
    Own::call_private_unregisterPromiseStreamListeners(self);
    if (Own::get_private_isPromiseLoading_(self)) {
        Own::call_private_promiseReadBytes(self);
        Own::call_private_promiseLoadCompleted_(self);
    }
    Own::set_private_isPromiseLoading_(self, false);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_private_onPromiseClose(LoaderObject* self, ScriptObject*, MethodEnv*) {
    Own::call_private_unregisterPromiseStreamListeners(self);
    Own::set_private_isPromiseLoading_(self, false);
    Own::call_private_promiseLoadClose_(self);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_private_onPromiseIOError(LoaderObject* self, ScriptObject* p_event,
                                                             MethodEnv* env) {
    Own::call_private_unregisterPromiseStreamListeners(self);
    Own::set_private_isPromiseLoading_(self, false);
    if (!p_event) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    Own::call_private_dispatchIOErrorEvent_(
        self, vantor_events_ErrorEvent::instance::call_get_errorID(static_cast<TextEventObject*>(p_event)));
    return kUndefinedAtom;
}

// The promise an asynchronous load used is closed while a load of it still feeds.
// Otherwise the native half decides: it stops a URL load started since, and with no
// load running it is IOError 2029 and nothing changes (the last promise is kept, but a
// load after it stays closable).
Atom vantor_display_Loader_instance_close(LoaderObject* self, MethodEnv* env) {
    ScriptObject* promise = Own::get_private_iED_(self);
    if (promise && Own::get_private_isPromiseLoading_(self)) closePromise(self, env, promise);
    Own::set_private_isPromiseLoading_(self, false);
    Own::call_private_close_(self);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_unload(LoaderObject* self, MethodEnv* env) {
    Own::set_private_isPromiseLoading_(self, false);
    if (ScriptObject* promise = Own::get_private_iED_(self)) closePromise(self, env, promise);
    Own::call_private_unload_(self, false, false);
    return kUndefinedAtom;
}

ScriptObject* vantor_display_Loader_instance_get_uncaughtErrorEvents(LoaderObject* self, MethodEnv* env) {
    return uncaughtErrorEventsOnFirstUse(self, env, &Loader::instance::call_private_getUncaughtErrorEvents_,
                                         &Loader::instance::call_private_setUncaughtErrorEvents_);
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
