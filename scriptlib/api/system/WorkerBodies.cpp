// The compiled bodies of Worker and WorkerDomain: the static `current` getters answer
// the class's own object, and the public members that forward to an internal native
// do only that.

#include "ApiCallsPackage.vantor.system.h"
#include "ApiScripts.h"
#include "api/system/WorkerClass.h"
#include "api/system/WorkerDomainClass.h"
#include "api/system/WorkerDomainObject.h"
#include "api/system/WorkerObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Worker = vantor_system_Worker;
namespace WorkerDomain = vantor_system_WorkerDomain;

Atom vantor_system_Worker_cinit(WorkerClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_Worker_iinit(WorkerObject* self, MethodEnv* env) {
    Worker::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

WorkerObject* vantor_system_Worker_statics_get_current(WorkerClass* self, MethodEnv* /*env*/) {
    return self->current();
}

Atom vantor_system_Worker_instance_setSharedProperty(WorkerObject* self, ::Quenvar::String* p_key,
                                                     Atom p_value, MethodEnv* /*env*/) {
    Worker::instance::call_private_internalSetSharedProperty(self, p_key, p_value);
    return kUndefinedAtom;
}

Atom vantor_system_Worker_instance_getSharedProperty(WorkerObject* self, ::Quenvar::String* p_key,
                                                     MethodEnv* /*env*/) {
    return Worker::instance::call_private_internalGetSharedProperty(self, p_key);
}

::Quenvar::String* vantor_system_Worker_instance_get_state(WorkerObject* self, MethodEnv* /*env*/) {
    return Worker::instance::call_private_internalGetState(self);
}

Atom vantor_system_Worker_instance_addEventListener(WorkerObject* self, ::Quenvar::String* p_type,
                                                    ScriptObject* p_listener, bool p_useCapture,
                                                    int32_t p_priority, bool p_useWeakReference,
                                                    MethodEnv* /*env*/) {
    Worker::instance::call_private_internalAddEventListener(self, p_type, p_listener, p_useCapture,
                                                            p_priority, p_useWeakReference);
    return kUndefinedAtom;
}

Atom vantor_system_Worker_instance_removeEventListener(WorkerObject* self, ::Quenvar::String* p_type,
                                                       ScriptObject* p_listener, bool p_useCapture,
                                                       MethodEnv* /*env*/) {
    Worker::instance::call_private_internalRemoveEventListener(self, p_type, p_listener, p_useCapture);
    return kUndefinedAtom;
}

Atom vantor_system_WorkerDomain_cinit(WorkerDomainClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_WorkerDomain_iinit(WorkerDomainObject* self, MethodEnv* env) {
    WorkerDomain::constructBase(self, env);
    return kUndefinedAtom;
}

WorkerDomainObject* vantor_system_WorkerDomain_statics_get_current(WorkerDomainClass* self,
                                                                   MethodEnv* /*env*/) {
    return self->current();
}

}  // namespace abcblock::Api::code
