#pragma once
// The class object behind `fscommand`: a command for the application that hosts the
// movie. Five commands pass unchecked ("allowscale", "exec", "quit", "fullscreen",
// "trapAllKeys"); any other needs the right to script the host (SecurityError 2149).
// The command goes into the player's request queue as "FSCommand:" and the command,
// with the arguments as the target, and the queue pass hands it to the platform.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class FSCommandClass : public ClassClosure {
public:
    explicit FSCommandClass(VTable* classVTable);

    // ----- natives
    void _fscommand(String* command, String* args);
};

}  // namespace Quenvar
