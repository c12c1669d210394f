#pragma once
// The package functions of vantor.sampler. This player's VM core makes no sampler, so
// each function gives its empty answer and does nothing: the sample count is -1, sizes
// and invocation counts are 0 and -1, the iterators and the saved `this` undefined, the
// scope chain and the master string null, and no binding is a getter or a setter. None
// of them looks at its arguments.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class ScriptObject;
class String;

class SamplerScript {
public:
    // ----- natives; `global` is the global object of the running script
    static void clearSamples(ScriptObject* global);
    static void startSampling(ScriptObject* global);
    static void stopSampling(ScriptObject* global);
    static void pauseSampling(ScriptObject* global);
    static void sampleInternalAllocs(ScriptObject* global, bool on);
    static void _setSamplerCallback(ScriptObject* global, ScriptObject* callback);
    static double getSize(ScriptObject* global, Atom value);
    static Atom getMemberNames(ScriptObject* global, Atom object, bool instanceNames);
    static Atom _getSamples(ScriptObject* global, ScriptObject* factory);
    static double getSampleCount(ScriptObject* global);
    static double _getInvocationCount(ScriptObject* global, Atom object, ScriptObject* qname, uint32_t kind);
    static bool isGetterSetter(ScriptObject* global, Atom object, ScriptObject* qname);
    static ScriptObject* getLexicalScopes(ScriptObject* global, ScriptObject* function);
    static Atom getSavedThis(ScriptObject* global, ScriptObject* function);
    static String* getMasterString(ScriptObject* global, String* text);
};

}  // namespace Quenvar
