// The compiled bodies of MediaPromise. A promise is always read asynchronously: `open`
// hands out a stream over its media, a file stream over the stored media file when it
// has a URI and otherwise its live InputMediaStream, and the stream's "complete",
// "progress", "ioError" and "close" events appear on the promise itself until the
// stream's "close" detaches them.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.filesystem.h"
#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/filesystem/FileObject.h"
#include "api/filesystem/FileStreamObject.h"
#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaPromiseObject.h"
#include "scriptlib/api/events/NativeViewListeners.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Promise = vantor_media_MediaPromise;
namespace Dispatcher = vantor_events_EventDispatcher;

namespace {

// The stream events a promise reflects, in the order the listeners are added.
constexpr uint32_t kReflectedTypes[] = {strings::complete, strings::progress, strings::ioError,
                                        strings::close};

// Null and empty both count as having no URI. The pointer is tested first because length is called
// through it.
bool isNonEmpty(String* text) {
    return text && text->length() != 0;
}

// Builds the File through its script class with the URI as the single constructor argument. The
// URI is dereferenced here, so callers pass it only after isNonEmpty has accepted it.
FileObject* newFile(MethodEnv* env, String* uri) {
    const Atom arguments[] = {uri->toAtom()};
    return static_cast<FileObject*>(constructBlockClass(env->toplevel(), ClassBlock::Api,
                                                        vantor_filesystem_File::classIndex, arguments, 1));
}

// The promise's stream as an event dispatcher, or null when it is none.
EventDispatcherObject* streamDispatcher(MediaPromiseObject* self) {
    return dynamic_cast<EventDispatcherObject*>(Promise::instance::get_private_stream_(self));
}

}  // namespace

// Holds for both kinds of source, the stored file and the live stream, so neither is inspected.
bool vantor_media_MediaPromise_instance_get_isAsync(MediaPromiseObject* /*self*/, MethodEnv* /*env*/) {
    return true;
}

ScriptObject* vantor_media_MediaPromise_instance_open(MediaPromiseObject* self, MethodEnv* env) {
    String* uri = Promise::instance::call_getURI(self);
    if (isNonEmpty(uri)) {
        auto* fileStream = static_cast<FileStreamObject*>(constructBlockClass(
            env->toplevel(), ClassBlock::Api, vantor_filesystem_FileStream::classIndex, {}));
        // The order matters: registerEventHandlers finds the stream through this slot, and it must
        // run before openAsync so that the listeners are in place for every event the opening
        // causes.
        Promise::instance::set_private_stream_(self, fileStream);
        Promise::instance::call_private_registerEventHandlers(self);
        vantor_filesystem_FileStream::instance::call_openAsync(fileStream, newFile(env, uri),
                                                               bodies::poolString(env, strings::read));
        return Promise::instance::get_private_stream_(self);
    }
    auto* mediaStream =
        static_cast<InputMediaStreamObject*>(Promise::instance::call_getMediaStreamObject(self));
    // Without a URI and without a live stream there is nothing to open. Leaving here keeps the
    // stream slot and the listeners as they were.
    if (!mediaStream) return nullptr;
    Promise::instance::set_private_stream_(self, mediaStream);
    // Same order as for the file stream: slot, listeners, then open.
    Promise::instance::call_private_registerEventHandlers(self);
    vantor_media_InputMediaStream::instance::call_open(mediaStream);
    return Promise::instance::get_private_stream_(self);
}

// The listeners stay until the stream's own "close" arrives.
Atom vantor_media_MediaPromise_instance_close(MediaPromiseObject* self, MethodEnv* /*env*/) {
    // The two stream types are tried in turn, since each has its own close. A null slot fails both
    // casts, so closing a promise that has no stream does nothing.
    ScriptObject* stream = Promise::instance::get_private_stream_(self);
    if (auto* mediaStream = dynamic_cast<InputMediaStreamObject*>(stream))
        vantor_media_InputMediaStream::instance::call_close(mediaStream);
    else if (auto* fileStream = dynamic_cast<FileStreamObject*>(stream))
        vantor_filesystem_FileStream::instance::call_close(fileStream);
    return kUndefinedAtom;
}

Atom vantor_media_MediaPromise_instance_reportError(MediaPromiseObject* self, ScriptObject* p_e,
                                                    MethodEnv* env) {
    // The stream's IOErrorEvents also arrive here, through reflectURLStreamEvent, so a change
    // affects reported and reflected errors alike.
    Dispatcher::instance::call_dispatchEvent(self, eventBodies::eventOf(env, p_e));
    return kUndefinedAtom;
}

// Each call with a URI makes a new File, so two reads give two distinct objects. Without a URI the
// answer is null.
ScriptObject* vantor_media_MediaPromise_instance_get_file(MediaPromiseObject* self, MethodEnv* env) {
    String* uri = Promise::instance::call_getURI(self);
    return isNonEmpty(uri) ? newFile(env, uri) : nullptr;
}

Atom vantor_media_MediaPromise_instance_private_registerEventHandlers(MediaPromiseObject* self,
                                                                      MethodEnv* env) {
    EventDispatcherObject* stream = streamDispatcher(self);
    if (!stream) return kUndefinedAtom;
    // One bound method serves all four types. Removal has to name the same listener and the same
    // capture flag, false, or the dispatcher would not find the entry.
    ScriptObject* listener = Promise::instance::bind_private_reflectURLStreamEvent(self);
    for (uint32_t type : kReflectedTypes)
        Dispatcher::instance::call_addEventListener(stream, bodies::poolString(env, type), listener, false, 0,
                                                    false);
    return kUndefinedAtom;
}

Atom vantor_media_MediaPromise_instance_private_unregisterEventHandlers(MediaPromiseObject* self,
                                                                        MethodEnv* env) {
    EventDispatcherObject* stream = streamDispatcher(self);
    if (!stream) return kUndefinedAtom;
    ScriptObject* listener = Promise::instance::bind_private_reflectURLStreamEvent(self);
    // Walks the same table as the registration, so a type added to kReflectedTypes is both
    // attached and detached.
    for (uint32_t type : kReflectedTypes)
        Dispatcher::instance::call_removeEventListener(stream, bodies::poolString(env, type), listener,
                                                       false);
    return kUndefinedAtom;
}

Atom vantor_media_MediaPromise_instance_private_reflectURLStreamEvent(MediaPromiseObject* self,
                                                                      ScriptObject* p_e, MethodEnv* env) {
    // Errors are recognised by class, not by their type string, and null is ruled out before the
    // class test. The early return skips the close check, so the listeners survive an error and
    // still catch a later "close".
    if (p_e && isApiInstance(env->toplevel(), p_e, vantor_events_IOErrorEvent::classIndex)) {
        Promise::instance::call_reportError(self, p_e);
        return kUndefinedAtom;
    }
    auto* event = eventBodies::eventOf(env, p_e);
    Dispatcher::instance::call_dispatchEvent(self, event);
    // The type is compared after the dispatch, so the promise's own "close" listeners have run by
    // the time the four handlers are removed. "progress" and "complete" leave them attached.
    if (vantor_events_Event::instance::call_get_type(event)->equals(bodies::poolString(env, strings::close)))
        Promise::instance::call_private_unregisterEventHandlers(self);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
