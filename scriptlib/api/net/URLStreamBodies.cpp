// The compiled bodies of URLStream and URLLoader. The stream's constructor only runs the
// dispatcher's. A loader owns one stream and hears its events through its own public
// methods: "open", "securityError" and "httpStatus" are sent on as they came (and
// "httpResponseStatus" once someone listens for it on the loader), "progress" after the
// loader's counters took the event's, and "complete" and "ioError" after the stream's
// bytes became the loader's data in its format: a ByteArray for "binary", URL variables
// for "variables" (the empty text for an empty body), text for any other format.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/net/URLStreamObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace URLLoader = vantor_net_URLLoader;
namespace URLStream = vantor_net_URLStream;
namespace EventDispatcher = vantor_events_EventDispatcher;
namespace ProgressEvent = vantor_events_ProgressEvent;

namespace {

ScriptObject* methodOf(MethodEnv* env, ScriptObject* self, uint32_t name) {
    return atomObject(eventBodies::getProperty(env, self->toAtom(), name));
}

// The loader's stream; the public "stream" may have been set to null, which is TypeError
// 1009 as any use of a null object is.
URLStreamObject* streamOf(MethodEnv* env, ScriptObject* loader) {
    ScriptObject* stream = URLLoader::instance::get_stream(loader);
    if (!stream) env->throwNullOrUndefinedError(kNullObjectAtom);
    return static_cast<URLStreamObject*>(stream);
}

}  // namespace

// ----- URLStream

Atom vantor_net_URLStream_iinit(URLStreamObject* self, MethodEnv* env) {
    URLStream::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

// ----- URLLoader

Atom vantor_net_URLLoader_iinit(EventDispatcherObject* self, ScriptObject* p_request, MethodEnv* env) {
    AvmCore* core = env->core();
    URLLoader::instance::storeSlotDefaults(self, env);
    URLLoader::instance::set_data(self, kUndefinedAtom);
    URLLoader::instance::set_dataFormat(self, core->internStringLatin1("text"));
    URLLoader::constructBase(self, nullptr, env);
    ScriptObject* stream = constructBlockClass(env->toplevel(), ClassBlock::Api, URLStream::classIndex, {});
    URLLoader::instance::set_stream(self, stream);
    auto* dispatcher = static_cast<EventDispatcherObject*>(stream);
    ScriptObject* redirect = methodOf(env, self, multinames::redirectEvent);
    ScriptObject* complete = methodOf(env, self, multinames::onComplete);
    ScriptObject* progress = methodOf(env, self, multinames::onProgress);
    const struct {
        const char* type;
        ScriptObject* listener;
    } registrations[] = {{"open", redirect},       {"ioError", complete},  {"securityError", redirect},
                         {"httpStatus", redirect}, {"progress", progress}, {"complete", complete}};
    for (const auto& registration : registrations)
        dispatcher->addListener(core->internStringLatin1(registration.type), registration.listener, false, 0,
                                false);
    if (p_request) URLLoader::instance::call_load(self, p_request);
    return kUndefinedAtom;
}

Atom vantor_net_URLLoader_instance_addEventListener(EventDispatcherObject* self, ::Quenvar::String* p_type,
                                                    ScriptObject* p_listener, bool p_useCapture,
                                                    int32_t p_priority, bool p_useWeakReference,
                                                    MethodEnv* env) {
    self->addEventListener(p_type, p_listener, p_useCapture, p_priority, p_useWeakReference);
    if (p_type && p_type->equalsLatin1("httpResponseStatus"))
        streamOf(env, self)->addListener(env->core()->internStringLatin1("httpResponseStatus"),
                                         methodOf(env, self, multinames::redirectEvent), false, 0, false);
    return kUndefinedAtom;
}

Atom vantor_net_URLLoader_instance_load(EventDispatcherObject* self, ScriptObject* p_request,
                                        MethodEnv* env) {
    URLStream::instance::call_load(streamOf(env, self), p_request);
    return kUndefinedAtom;
}

Atom vantor_net_URLLoader_instance_close(EventDispatcherObject* self, MethodEnv* env) {
    URLStream::instance::call_close(streamOf(env, self));
    return kUndefinedAtom;
}

Atom vantor_net_URLLoader_instance_redirectEvent(EventDispatcherObject* self, ScriptObject* p_event,
                                                 MethodEnv* /*env*/) {
    EventDispatcher::instance::call_dispatchEvent(self, static_cast<EventObject*>(p_event));
    return kUndefinedAtom;
}

// The data is replaced only once the whole conversion succeeded.
Atom vantor_net_URLLoader_instance_onComplete(EventDispatcherObject* self, ScriptObject* p_event,
                                              MethodEnv* env) {
    ByteArrayObject* bytes = ByteArrayObject::create(env->toplevel());
    URLStream::instance::call_readBytes(streamOf(env, self), bytes, 0, 0);
    ::Quenvar::String* format = URLLoader::instance::get_dataFormat(self);
    Atom data;
    if (format && format->equalsLatin1("binary")) {
        data = bytes->toAtom();
    } else if (format && format->equalsLatin1("variables") && bytes->byteArray().length() != 0) {
        data = constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_net_URLVariables::classIndex,
                                   {stringToAtom(bytes->_toString())})
                   ->toAtom();
    } else {
        data = stringToAtom(bytes->_toString());
    }
    URLLoader::instance::set_data(self, data);
    EventDispatcher::instance::call_dispatchEvent(self, static_cast<EventObject*>(p_event));
    return kUndefinedAtom;
}

Atom vantor_net_URLLoader_instance_onProgress(EventDispatcherObject* self, ScriptObject* p_event,
                                              MethodEnv* /*env*/) {
    auto* event = static_cast<EventObject*>(p_event);
    URLLoader::instance::set_bytesLoaded(
        self, uint32_t(AvmCore::doubleToInt32(ProgressEvent::instance::call_get_bytesLoaded(event))));
    URLLoader::instance::set_bytesTotal(
        self, uint32_t(AvmCore::doubleToInt32(ProgressEvent::instance::call_get_bytesTotal(event))));
    EventDispatcher::instance::call_dispatchEvent(self, event);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
