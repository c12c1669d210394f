#pragma once
// Classes of the script API library as native code reaches them.
//
// Natives and compiled bodies name a class by its position in its block's class table,
// the class constant of the generated header (`abcblock::Api::vantor_system_Worker::classIndex`,
// or a builtin class's id): the toplevel's manifest of that block makes the class on its
// first request, by running its defining script, and answers it from then on. No engine
// code looks an API class up by its name.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vm/core/Atom.h"

#include "vm/core/ApiVersion.h"

namespace Quenvar {

class ClassClosure;
class CodeContext;
class Domain;
class ScriptEnv;
class ScriptObject;
class Toplevel;

// The block whose class table a class index numbers.
enum class ClassBlock : uint8_t { Builtin, Api };

// Parses the library with its natives into `domain` at `apiVersion`, prepares its
// scripts for `toplevel` under `codeContext` and installs its manifest; answers the
// entry script. A player's core loads it at version 68 into a child of the builtin
// domain. May raise the parser's and verifier's errors.
ScriptEnv* loadApiLibrary(Toplevel* toplevel, Domain* domain, CodeContext* codeContext,
                          ApiVersion apiVersion);

// Gives `toplevel` the manifest of the library whose entry script is `entryScript`; the
// loader of the library calls it once, after preparing the library's scripts.
void installApiClassManifest(Toplevel* toplevel, ScriptEnv* entryScript);

// The class at `classIndex`; null while the toplevel has no library loaded.
ClassClosure* apiClass(Toplevel* toplevel, uint32_t classIndex);

// Whether `object` is an instance of the class at `classIndex`; false while the toplevel
// has no library loaded.
bool isApiInstance(Toplevel* toplevel, ScriptObject* object, uint32_t classIndex);

// The class at `classIndex` of `block`'s table; null while the toplevel has no API
// library loaded (for `ClassBlock::Api`).
ClassClosure* blockClass(Toplevel* toplevel, ClassBlock block, uint32_t classIndex);

// A new instance of that class, made by its constructor from `arguments` (at most
// `kMostConstructArguments`); null while the class is missing. The constructor's
// errors propagate.
inline constexpr size_t kMostConstructArguments = 25;  // the stream statistics' 25
ScriptObject* constructBlockClass(Toplevel* toplevel, ClassBlock block, uint32_t classIndex,
                                  const Atom* arguments, size_t count);
inline ScriptObject* constructBlockClass(Toplevel* toplevel, ClassBlock block, uint32_t classIndex,
                                         std::initializer_list<Atom> arguments) {
    return constructBlockClass(toplevel, block, classIndex, arguments.begin(), arguments.size());
}

}  // namespace Quenvar
