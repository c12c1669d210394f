// The compiled bodies of FilePromiseWrapper. The wrapper reaches its promise only
// through the IFilePromise interface, whatever class implements it, and its data source
// only through IEventDispatcher. Between `open` and `close` of an asynchronous promise
// its nine listeners sit on the data source and pass each event's facts to the native
// half; a synchronous promise's data source gets none.

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/events/TextEventObject.h"
#include "api/system/FilePromiseWrapperObject.h"
#include "scriptlib/api/events/NativeViewListeners.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Wrapper = vantor_desktop_FilePromiseWrapper;
namespace Promise = vantor_desktop_IFilePromise::instance;
namespace Dispatcher = vantor_events_IEventDispatcher::instance;

namespace {

using Listener = ScriptObject* (*)(FilePromiseWrapperObject*);

// The data source's events and the wrapper's listener for each, in the order they are
// added.
struct Forwarding {
    // The string pool index of the event's type name, looked up when listeners are added or
    // removed.
    uint32_t type;
    // A function that binds the handler to a given wrapper, not the bound listener itself, so the
    // table can be constant and serve every wrapper.
    Listener listener;
};
// Adding and removing both walk this table, so a new row takes effect in both. Handlers are
// shared: onDataSourceEvent serves three types and passes the type on, and socketData goes to the
// progress handler, so its event must offer bytesLoaded and bytesTotal.
constexpr Forwarding kForwardings[] = {
    {strings::open, &Wrapper::instance::bind_private_onDataSourceEvent},
    {strings::close, &Wrapper::instance::bind_private_onDataSourceEvent},
    {strings::complete, &Wrapper::instance::bind_private_onDataSourceEvent},
    {strings::progress, &Wrapper::instance::bind_private_onDataSourceProgress},
    {strings::socketData, &Wrapper::instance::bind_private_onDataSourceProgress},
    {strings::ioError, &Wrapper::instance::bind_private_onDataSourceIOError},
    {strings::securityError, &Wrapper::instance::bind_private_onDataSourceSecurityError},
    {strings::httpStatus, &Wrapper::instance::bind_private_onHTTPStatus},
    {strings::httpResponseStatus, &Wrapper::instance::bind_private_onHTTPStatus},
};

ScriptObject* promiseOf(FilePromiseWrapperObject* self) {
    return Wrapper::instance::get_private_filePromise_(self);
}

// The data source seen as an event dispatcher: null for null, TypeError 1034 for an
// object that is none.
ScriptObject* coercedToDispatcher(MethodEnv* env, ScriptObject* source) {
    if (!source) return nullptr;
    ClassClosure* type = apiClass(env->toplevel(), vantor_events_IEventDispatcher::classIndex);
    // If the interface's class cannot be found, the source passes through unchecked.
    if (!type) return source;
    return atomObject(env->toplevel()->coerce(source->toAtom(), type->ivtable()->traits()));
}

// The data source when it is an event dispatcher, else null.
ScriptObject* dispatcherOrNull(MethodEnv* env, ScriptObject* source) {
    // Used by close, where a source of the wrong kind should be skipped; open uses
    // coercedToDispatcher, which throws for it.
    return source && isApiInstance(env->toplevel(), source, vantor_events_IEventDispatcher::classIndex)
               ? source
               : nullptr;
}

}  // namespace

Atom vantor_desktop_FilePromiseWrapper_iinit(FilePromiseWrapperObject* self, ScriptObject* p_filePromise,
                                             MethodEnv* env) {
    Wrapper::instance::storeSlotDefaults(self, env);
    Wrapper::constructBase(self, env);
    // Stored before the closures are handed over, because each of them reaches the promise through
    // this slot.
    Wrapper::instance::set_private_filePromise_(self, p_filePromise);
    namespace Own = Wrapper::instance;
    // Gives the native half the five closures through which it calls back into the wrapper. They
    // are passed by position, open, close, reportError, relativePath, isAsync, so the order must
    // match the native method.
    Own::call_private_nativeInitMethodClosures(
        self, Own::bind_private_open(self), Own::bind_private_close(self),
        Own::bind_private_reportError(self), Own::bind_private_relativePath(self),
        Own::bind_private_isAsync(self));
    return kUndefinedAtom;
}

ScriptObject* vantor_desktop_FilePromiseWrapper_instance_get_filePromise(FilePromiseWrapperObject* self,
                                                                         MethodEnv*) {
    return promiseOf(self);
}

ScriptObject* vantor_desktop_FilePromiseWrapper_instance_private_open(FilePromiseWrapperObject* self,
                                                                      MethodEnv* env) {
    // The interface calls below take a method frame, and this scope supplies one until the body
    // returns.
    MethodFrameScope frame(env->core(), env);
    ScriptObject* promise = promiseOf(self);
    // The source is kept in its slot because close needs the same object to take the listeners off
    // again.
    Wrapper::instance::set_private_dataSource_(self, Promise::call_open(frame.frame(), promise));
    // Asked after the promise has been opened, and asked again in close. The promise must give the
    // same answer both times, or the listeners added here stay on the source.
    if (Promise::call_get_isAsync(frame.frame(), promise)) {
        // An asynchronous promise whose source is no dispatcher throws here, when the promise is
        // already open and the source already stored. A null source passes and gets no listeners.
        ScriptObject* dispatcher = coercedToDispatcher(env, Wrapper::instance::get_private_dataSource_(self));
        Wrapper::instance::call_private_registerEventHandlers(self, dispatcher);
    }
    return Wrapper::instance::get_private_dataSource_(self);
}

Atom vantor_desktop_FilePromiseWrapper_instance_private_close(FilePromiseWrapperObject* self,
                                                              MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    ScriptObject* promise = promiseOf(self);
    // The listeners come off before the promise closes, so events the source sends during that
    // close are no longer forwarded.
    if (Promise::call_get_isAsync(frame.frame(), promise)) {
        // A null source, as when open stored none, gives null here, and the unregister call then
        // does nothing.
        ScriptObject* dispatcher = dispatcherOrNull(env, Wrapper::instance::get_private_dataSource_(self));
        Wrapper::instance::call_private_unregisterEventHandlers(self, dispatcher);
    }
    Promise::call_close(frame.frame(), promise);
    return kUndefinedAtom;
}

// Passes the error event on to the promise as it is; the wrapper keeps no record of it.
Atom vantor_desktop_FilePromiseWrapper_instance_private_reportError(FilePromiseWrapperObject* self,
                                                                    ScriptObject* p_e, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Promise::call_reportError(frame.frame(), promiseOf(self), p_e);
    return kUndefinedAtom;
}

// Asks the promise each time and caches nothing, so a later call can give a different path.
String* vantor_desktop_FilePromiseWrapper_instance_private_relativePath(FilePromiseWrapperObject* self,
                                                                        MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Promise::call_get_relativePath(frame.frame(), promiseOf(self));
}

// The same question that open and close put to the promise directly.
bool vantor_desktop_FilePromiseWrapper_instance_private_isAsync(FilePromiseWrapperObject* self,
                                                                MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Promise::call_get_isAsync(frame.frame(), promiseOf(self));
}

Atom vantor_desktop_FilePromiseWrapper_instance_private_registerEventHandlers(FilePromiseWrapperObject* self,
                                                                              ScriptObject* p_dispatcher,
                                                                              MethodEnv* env) {
    // Null means there is nothing to listen to, which is not an error.
    if (!p_dispatcher) return kUndefinedAtom;
    MethodFrameScope frame(env->core(), env);
    // The last three arguments are no capture, priority 0 and no weak reference. The source
    // therefore holds the bound listeners strongly, and through them the wrapper, until close
    // removes them.
    for (const Forwarding& forwarding : kForwardings)
        Dispatcher::call_addEventListener(frame.frame(), p_dispatcher,
                                          bodies::poolString(env, forwarding.type), forwarding.listener(self),
                                          false, 0, false);
    return kUndefinedAtom;
}

Atom vantor_desktop_FilePromiseWrapper_instance_private_unregisterEventHandlers(
    FilePromiseWrapperObject* self, ScriptObject* p_dispatcher, MethodEnv* env) {
    if (!p_dispatcher) return kUndefinedAtom;
    MethodFrameScope frame(env->core(), env);
    // Each handler is bound again here, so removal depends on the dispatcher treating this closure
    // as the one added earlier. The capture argument must also be false as it was then, because
    // listeners are kept apart by it.
    for (const Forwarding& forwarding : kForwardings)
        Dispatcher::call_removeEventListener(frame.frame(), p_dispatcher,
                                             bodies::poolString(env, forwarding.type),
                                             forwarding.listener(self), false);
    return kUndefinedAtom;
}

// Serves open, close and complete alike: the type is read from the event, and the native half
// tells them apart by that name.
Atom vantor_desktop_FilePromiseWrapper_instance_private_onDataSourceEvent(FilePromiseWrapperObject* self,
                                                                          ScriptObject* p_e, MethodEnv* env) {
    EventObject* event = eventBodies::eventOf(env, p_e);
    Wrapper::instance::call_private_nativeOnDataSourceEvent(
        self, vantor_events_Event::instance::call_get_type(event));
    return kUndefinedAtom;
}

Atom vantor_desktop_FilePromiseWrapper_instance_private_onDataSourceProgress(FilePromiseWrapperObject* self,
                                                                             ScriptObject* p_e,
                                                                             MethodEnv* env) {
    namespace Progress = vantor_events_ProgressEvent::instance;
    EventObject* event = eventBodies::eventOf(env, p_e);
    // The event's byte counts are doubles, and the native method takes them as 32-bit integers,
    // loaded first and total second.
    Wrapper::instance::call_private_nativeOnDataSourceProgress(
        self, AvmCore::doubleToInt32(Progress::call_get_bytesLoaded(event)),
        AvmCore::doubleToInt32(Progress::call_get_bytesTotal(event)));
    return kUndefinedAtom;
}

namespace {

// An error event's text and id with the event itself, as the error natives take them.
template <class Native>
void forwardError(FilePromiseWrapperObject* self, MethodEnv* env, ScriptObject* e, Native native) {
    // The cast is not checked, so this may be used just for events that are error events; the
    // table sends it ioError and securityError.
    auto* event = static_cast<TextEventObject*>(eventBodies::eventOf(env, e));
    // The native method comes in as a parameter, so both error handlers share this body and differ
    // in that argument alone.
    native(self, vantor_events_TextEvent::instance::call_get_text(event),
           vantor_events_ErrorEvent::instance::call_get_errorID(event), event);
}

}  // namespace

Atom vantor_desktop_FilePromiseWrapper_instance_private_onDataSourceIOError(FilePromiseWrapperObject* self,
                                                                            ScriptObject* p_e,
                                                                            MethodEnv* env) {
    forwardError(self, env, p_e, &Wrapper::instance::call_private_nativeOnDataSourceIOError);
    return kUndefinedAtom;
}

Atom vantor_desktop_FilePromiseWrapper_instance_private_onDataSourceSecurityError(
    FilePromiseWrapperObject* self, ScriptObject* p_e, MethodEnv* env) {
    forwardError(self, env, p_e, &Wrapper::instance::call_private_nativeOnDataSourceSecurityError);
    return kUndefinedAtom;
}

// Serves both httpStatus and httpResponseStatus. The status code goes separately, and the whole
// event goes with it, so the native half has access to the rest of what it carries.
Atom vantor_desktop_FilePromiseWrapper_instance_private_onHTTPStatus(FilePromiseWrapperObject* self,
                                                                     ScriptObject* p_e, MethodEnv* env) {
    EventObject* event = eventBodies::eventOf(env, p_e);
    Wrapper::instance::call_private_nativeOnHTTPStatus(
        self, vantor_events_HTTPStatusEvent::instance::call_get_status(event), event);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
