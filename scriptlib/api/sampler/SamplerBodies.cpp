// The package functions of vantor.sampler that wrap an internal native: getSamples hands
// it the class factory, and the three invocation counts name the kind of binding. And
// the getters of NewObjectSample over the fields the sample iterator fills in.

#include "ApiCallsPackage.vantor.sampler.h"
#include "api/ApiClassLookup.h"
#include "api/sampler/SamplerScript.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom script356_vantor_sampler_setSamplerCallback(ScriptObject* self, ScriptObject* p_p0, MethodEnv* /*env*/) {
    SamplerScript::_setSamplerCallback(self, p_p0);
    return kUndefinedAtom;
}

Atom script356_vantor_sampler_getSamples(ScriptObject* self, MethodEnv* env) {
    auto* factory = blockClass(env->toplevel(), ClassBlock::Api, vantor_sampler_ClassFactory::classIndex);
    return SamplerScript::_getSamples(self, factory);
}

double script356_vantor_sampler_getInvocationCount(ScriptObject* self, Atom p_p0, ScriptObject* p_p1,
                                                   MethodEnv* /*env*/) {
    return SamplerScript::_getInvocationCount(self, p_p0, p_p1, 0);
}

double script356_vantor_sampler_getGetterInvocationCount(ScriptObject* self, Atom p_p0, ScriptObject* p_p1,
                                                         MethodEnv* /*env*/) {
    return SamplerScript::_getInvocationCount(self, p_p0, p_p1, 1);
}

double script356_vantor_sampler_getSetterInvocationCount(ScriptObject* self, Atom p_p0, ScriptObject* p_p1,
                                                         MethodEnv* /*env*/) {
    return SamplerScript::_getInvocationCount(self, p_p0, p_p1, 2);
}

Atom vantor_sampler_NewObjectSample_instance_get_object(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_sampler_NewObjectSample::instance::get_internal_recordedObject(self);
}

double vantor_sampler_NewObjectSample_instance_get_size(ScriptObject* self, MethodEnv* /*env*/) {
    namespace fields = vantor_sampler_NewObjectSample::instance;
    return SamplerScript::sampledSize(fields::get_internal_recordedSize(self),
                                      fields::get_internal_recordedObject(self));
}

}  // namespace abcblock::Api::code
