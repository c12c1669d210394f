#pragma once
// The native half of a Vector3D: no field of its own, only the script slots `x`, `y`, `z`
// and `w`, four doubles in declaration order where the block's native-class row places
// them. Natives read and write them there; they hold no collected pointer.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Vector3DObject : public ScriptObject {
public:
    Vector3DObject(VTable* vtable, ScriptObject* delegate);

    abcblock::Api::vantor_geom_Vector3D::instance::Slots m_slots{};
};

}  // namespace Quenvar
