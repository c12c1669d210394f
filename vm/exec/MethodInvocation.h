#pragma once
// The one way engine code calls a method environment in the atom convention: through
// the atom entry the execution manager installed in the method. A method without an
// entry (made before the core had a manager, or left unverified by bulk verification)
// cannot run, which is an error of the running code (Error 1001 naming the method),
// never a crash.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class MethodEnv;
class Toplevel;

// argv[0] is the receiver, argv[1..argc] the arguments. Errors go through `toplevel`.
Atom invokeMethodEnv(Toplevel* toplevel, MethodEnv* env, int32_t argc, Atom* argv);

}  // namespace Quenvar
