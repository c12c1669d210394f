#pragma once
// The class object of Vector3D: a plain class object whose prototype is a new empty
// Object. Its static slots hold the three axis vectors the class initializer makes.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Vector3DClass : public ClassClosure {
public:
    explicit Vector3DClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_geom_Vector3D::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
