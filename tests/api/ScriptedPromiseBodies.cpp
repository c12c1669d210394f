// The bodies of the file-promise tests' promise: each call is logged as its name, and
// reportError as "reportError " with the error's id.

#include <string>

#include "ApiCallsPackage.vantor.events.h"
#include "FilePromisesCalls.h"
#include "FilePromisesCode.h"
#include "api/events/TextEventObject.h"
#include "tests/api/ListenerLog.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::FilePromises::code {

using namespace ::Quenvar;

namespace Promise = test_promise_ScriptedPromise::instance;

namespace {

// Each body appends one entry to the calling thread's ListenerLog before it returns, so a test can
// check which calls reached the promise and in what order. The two getters and open then answer
// from what the instance itself holds, through the Promise accessors, while close and reportError
// return undefined.
void logCall(const std::string& call) {
    ListenerLog::ofThisThread().calls.push_back(call);
}

}  // namespace

String* test_promise_ScriptedPromise_instance_get_relativePath(EventDispatcherObject* self, MethodEnv*) {
    logCall("relativePath");
    return Promise::get_path(self);
}

bool test_promise_ScriptedPromise_instance_get_isAsync(EventDispatcherObject* self, MethodEnv*) {
    logCall("isAsync");
    return Promise::get_async(self);
}

ScriptObject* test_promise_ScriptedPromise_instance_open(EventDispatcherObject* self, MethodEnv*) {
    logCall("open");
    const Atom source = Promise::get_source(self);
    // A source that is not an object atom becomes nullptr, so atomObject is applied only where
    // there is an object to take out.
    return isObjectAtom(source) ? atomObject(source) : nullptr;
}

Atom test_promise_ScriptedPromise_instance_close(EventDispatcherObject*, MethodEnv*) {
    logCall("close");
    return kUndefinedAtom;
}

Atom test_promise_ScriptedPromise_instance_reportError(EventDispatcherObject*, ScriptObject* p_e,
                                                       MethodEnv*) {
    // A null event is logged as "reportError -1" instead of being read. The cast is unchecked, so
    // a non-null p_e has to be a TextEventObject.
    const int32_t id =
        p_e ? Api::vantor_events_ErrorEvent::instance::call_get_errorID(static_cast<TextEventObject*>(p_e))
            : -1;
    logCall("reportError " + std::to_string(id));
    return kUndefinedAtom;
}

}  // namespace abcblock::FilePromises::code
