#pragma once
// Classes of the script API library as native code reaches them.
//
// Natives name a class by its position in the library's class table, the class
// constant of the generated header (`abcblock::Api::vantor_system_Worker::classIndex`):
// the toplevel's manifest of the library makes the class on its first request, by
// running its defining script, and answers it from then on. A class may also be
// looked up by its public name in the definitions of the toplevel's builtin domain;
// that lookup, too, runs the defining script when it has not run yet.

#include <cstdint>

namespace Quenvar {

class ClassClosure;
class ScriptEnv;
class Toplevel;

// Gives `toplevel` the manifest of the library whose entry script is `entryScript`; the
// loader of the library calls it once, after preparing the library's scripts.
void installApiClassManifest(Toplevel* toplevel, ScriptEnv* entryScript);

// The class at `classIndex`; null while the toplevel has no library loaded.
ClassClosure* apiClass(Toplevel* toplevel, uint32_t classIndex);

// The class of that public name; null, and nothing raised, when no script of the
// domain defines the name (or more than one does).
ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name);

}  // namespace Quenvar
