#pragma once
// The one way engine code calls a method environment until method invocation proper
// exists: through the entry the execution manager installs in the method. A method
// without an entry cannot run, which is an error of the running code (Error 1001
// naming the method), never a crash.

#include <cstdint>

#include "core/Atom.h"

namespace Quenvar {

class MethodEnv;
class Toplevel;

// argv[0] is the receiver, argv[1..argc] the arguments. Errors go through `toplevel`.
Atom invokeMethodEnv(Toplevel* toplevel, MethodEnv* env, int32_t argc, Atom* argv);

}  // namespace Quenvar
