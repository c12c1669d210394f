#pragma once
// Operations on script values that both the interpreter and compiled code perform.

#include "core/Atom.h"

namespace Quenvar {

class AvmCore;

// The interpreter's add operator. Two integers add in the full integer payload and
// fall back to a double only outside it; two numbers add as doubles; a string or a Date
// on either side concatenates; two E4X values make a list of both; anything else is
// converted to primitives first.
Atom interpAdd(AvmCore* core, Atom a, Atom b);

}  // namespace Quenvar
