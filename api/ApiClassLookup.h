#pragma once
// Classes of the script API library as native code reaches them.
//
// Natives name a class by its position in the library's class table, the class
// constant of the generated header (`abcblock::Api::vantor_system_Worker::classIndex`):
// the toplevel's manifest of the library makes the class on its first request, by
// running its defining script, and answers it from then on. A class may also be
// looked up by its public name in the definitions of the library's domain and its bases;
// that lookup, too, runs the defining script when it has not run yet.

#include <cstdint>

#include "vm/core/ApiVersion.h"

namespace Quenvar {

class ClassClosure;
class CodeContext;
class Domain;
class ScriptEnv;
class Toplevel;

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

// The class of that public name; null, and nothing raised, when no script of the
// domain defines the name (or more than one does).
ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name);

}  // namespace Quenvar
