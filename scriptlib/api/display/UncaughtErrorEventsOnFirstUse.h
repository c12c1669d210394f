#pragma once
// The `uncaughtErrorEvents` getter of a Loader and of a LoaderInfo: the dispatcher the
// native half keeps, made and handed to it on the first read, so every read answers
// the same object.

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

template <class Self, class Read, class Keep>
::Quenvar::ScriptObject* uncaughtErrorEventsOnFirstUse(Self* self, ::Quenvar::MethodEnv* env, Read read,
                                                       Keep keep) {
    if (::Quenvar::ScriptObject* events = read(self)) return events;
    ::Quenvar::ScriptObject* events = ::Quenvar::constructBlockClass(
        env->toplevel(), ::Quenvar::ClassBlock::Api, vantor_events_UncaughtErrorEvents::classIndex, {});
    keep(self, events);
    return events;
}

}  // namespace abcblock::Api::code
