#pragma once
// An instance of Telemetry: the class has no instance members, so its instances carry
// nothing of their own.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class TelemetryObject : public ScriptObject {
public:
    TelemetryObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

}  // namespace Quenvar
