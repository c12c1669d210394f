#pragma once
// The native half of a Matrix: no field of its own, only the script slots `a`, `b`, `c`,
// `d`, `tx` and `ty`, six doubles in declaration order where the block's native-class
// row places them. Natives read and write them there; they hold no collected pointer.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class MatrixObject : public ScriptObject {
public:
    MatrixObject(VTable* vtable, ScriptObject* delegate);

    abcblock::Api::vantor_geom_Matrix::instance::Slots m_slots{};
};

}  // namespace Quenvar
