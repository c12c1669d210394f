#pragma once
// An instance of NewObjectSample: nothing of its own while no sampler fills one in.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class NewObjectSampleObject : public ScriptObject {
public:
    NewObjectSampleObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

}  // namespace Quenvar
