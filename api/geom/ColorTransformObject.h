#pragma once
// The native half of a ColorTransform: no field of its own, only the script slots, eight
// doubles in declaration order where the block's native-class row places them: the red,
// green, blue and alpha multipliers, then the red, green, blue and alpha offsets.
// Scripts store any Number there, NaN and infinities too.
//
// `toColorTransform` turns them into the engine's record. Each value (a multiplier times
// 256, an offset as it is) is first truncated toward zero into 32 bits, NaN giving 0 and
// values beyond the range saturating, so no value outside an integer's range reaches the
// conversion; the record's 16-bit field then keeps the low 16 bits of that integer, so a
// multiplier of 200 (51200) is stored as -14336.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Zunder {
struct ColorTransform;
}

namespace Quenvar {

class ColorTransformObject : public ScriptObject {
public:
    ColorTransformObject(VTable* vtable, ScriptObject* delegate);

    // Fills every pair of `record` and its flags.
    void toColorTransform(Zunder::ColorTransform& record) const;

    abcblock::Api::vantor_geom_ColorTransform::instance::Slots m_slots{};
};

}  // namespace Quenvar
