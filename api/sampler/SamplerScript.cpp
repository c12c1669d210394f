#include "api/sampler/SamplerScript.h"

namespace Quenvar {

void SamplerScript::clearSamples(ScriptObject* /*global*/) {}

void SamplerScript::startSampling(ScriptObject* /*global*/) {}

void SamplerScript::stopSampling(ScriptObject* /*global*/) {}

void SamplerScript::pauseSampling(ScriptObject* /*global*/) {}

void SamplerScript::sampleInternalAllocs(ScriptObject* /*global*/, bool /*on*/) {}

// No sampler keeps a callback here.
void SamplerScript::_setSamplerCallback(ScriptObject* /*global*/, ScriptObject* /*callback*/) {}

double SamplerScript::getSize(ScriptObject* /*global*/, Atom /*value*/) {
    return 0;
}

Atom SamplerScript::getMemberNames(ScriptObject* /*global*/, Atom /*object*/, bool /*instanceNames*/) {
    return kUndefinedAtom;
}

Atom SamplerScript::_getSamples(ScriptObject* /*global*/, ScriptObject* /*factory*/) {
    return kUndefinedAtom;
}

double SamplerScript::getSampleCount(ScriptObject* /*global*/) {
    return -1;
}

double SamplerScript::_getInvocationCount(ScriptObject* /*global*/, Atom /*object*/, ScriptObject* /*qname*/,
                                          uint32_t /*kind*/) {
    return -1;
}

bool SamplerScript::isGetterSetter(ScriptObject* /*global*/, Atom /*object*/, ScriptObject* /*qname*/) {
    return false;
}

ScriptObject* SamplerScript::getLexicalScopes(ScriptObject* /*global*/, ScriptObject* /*function*/) {
    return nullptr;
}

Atom SamplerScript::getSavedThis(ScriptObject* /*global*/, ScriptObject* /*function*/) {
    return kUndefinedAtom;
}

String* SamplerScript::getMasterString(ScriptObject* /*global*/, String* /*text*/) {
    return nullptr;
}

}  // namespace Quenvar
