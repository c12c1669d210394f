#pragma once
// The package functions of vantor.sampler. They drive the script sampler of the VM core
// that runs the caller, which the core makes on the first start (or the first choice
// of internal allocations) by content that may sample. Every function but
// getSampleCount, getSize and isGetterSetter first asks whether the calling content may
// sample (a local-trusted, runtime or application sandbox); when it may not, or while
// the core has no sampler, the function gives its empty answer and does nothing: the
// sample count is -1, sizes 0, invocation counts -1, the iterators and the saved `this`
// undefined, the scope chain and the master string null, and no binding is a getter or
// a setter.

#include <cstdint>

#include "vm/core/Atom.h"

namespace devtools {
class ScriptSampler;
}  // namespace devtools

namespace Quenvar {

class ScriptObject;
class String;
class Toplevel;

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

    // ----- for the sample objects
    // Bytes used by a value, as getSize answers with a sampler.
    static double sizeOfValue(Atom value);
    // The value a typed sample's object word stands for: a string, a namespace or an
    // object, by the sample's type word.
    static Atom atomOfSampledValue(void* object, uint64_t typeWord);
    // The class a typed sample names: String or Namespace (of the toplevel the sample
    // recorded), Class or Function for a live class or function, else the class of the
    // recorded class description, and Object when none is found.
    static ScriptObject* classOfSampledType(Toplevel* world, uint64_t typeWord, Atom object);
    // The size getter of NewObjectSample: the recorded size, or the object's own.
    static double sampledSize(double recordedSize, Atom object);
};

}  // namespace Quenvar
