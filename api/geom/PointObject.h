#pragma once
// The native half of a Point: no field of its own, only the script slots `x` and `y`,
// two doubles in declaration order where the block's native-class row places them.
// Natives read and write them there; they hold no collected pointer.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class PointObject : public ScriptObject {
public:
    PointObject(VTable* vtable, ScriptObject* delegate);

    abcblock::Api::vantor_geom_Point::instance::Slots m_slots{};
};

}  // namespace Quenvar
