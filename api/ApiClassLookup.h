#pragma once
// A class of the script API library by its public name, looked up in the definitions
// of the toplevel's builtin domain, where the library is loaded: the lookup runs the
// class's defining script when it has not run yet. Null, and nothing raised, when no
// script of that domain defines the name (or more than one does).

namespace Quenvar {

class ClassClosure;
class Toplevel;

ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name);

}  // namespace Quenvar
