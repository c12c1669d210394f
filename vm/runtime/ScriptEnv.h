#pragma once
// The environment of a script's initializer: a method environment that also holds the
// script's global object once the script has been initialized (null before).

#include "memory/GCMember.h"
#include "methods/MethodEnv.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

class ScriptEnv : public MethodEnv {
public:
    using MethodEnv::MethodEnv;

    Zunder::RCMember<ScriptObject> global;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        MethodEnv::gcTrace(gc, cursor);
        gc->traceObjectPointer(global);
        return false;
    }
};

}  // namespace Quenvar
