#pragma once
// What engine code needs to call back into script (listeners, timers, responders): is
// a value a function, under which code context does it run, and the call itself. The
// caller enters the code context before it calls.

#include "vm/core/Atom.h"

namespace Quenvar {

class CodeContext;
class Toplevel;

// An instance of the builtin Function type; false for null and before that type exists.
bool isFunctionObject(ScriptObject* object);
// The code context a function object's code runs under; null for anything else.
CodeContext* getFunctionCodeContext(ScriptObject* object);
// The code context of the block that defined the object's type, through the type's
// initializer; null for function objects, catch scopes and activations, and types
// without an initializer.
CodeContext* getObjectCodeContext(ScriptObject* object);

// argv[0] is the receiver, argv[1..argc] the arguments.
Atom callScriptObject(ScriptObject* object, int argc, Atom* argv);
// TypeError 1006 for anything but an object.
Atom callAtom(Toplevel* toplevel, Atom value, int argc, Atom* argv);
// A call without arguments and with the null object as receiver.
Atom callScriptObjectNoArgs(ScriptObject* object);

}  // namespace Quenvar
