#pragma once
// A class of the script API library by its public name, looked up in the definitions
// of the toplevel's builtin domain, where the library is loaded: the lookup runs the
// class's defining script when it has not run yet. Null when no such class exists.

namespace Quenvar {

class ClassClosure;
class Toplevel;

ClassClosure* findApiClass(Toplevel* toplevel, const char* package, const char* name);

}  // namespace Quenvar
