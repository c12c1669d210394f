#pragma once
// The native half of a Matrix: no field of its own, only the script slots `a`, `b`, `c`,
// `d`, `tx` and `ty`, six doubles in declaration order where the block's native-class
// row places them. Natives read and write them there; they hold no collected pointer.
//
// `toMATRIX` gives the engine's matrix: the translation becomes twips, pixels times 20
// truncated toward zero, and the linear part keeps the form of the player's identity.
// A NaN value becomes 0 and every other value saturates (twips at the 32-bit range, the
// linear part at the largest float), so no value reaches a conversion it does not fit.

#include "ApiSlotStorage.h"
#include "base/geom/MATRIX.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class MatrixObject : public ScriptObject {
public:
    MatrixObject(VTable* vtable, ScriptObject* delegate);

    Zunder::MATRIX toMATRIX(const Zunder::ContentVersionSource* player) const;
    // The same in float form whatever the player's.
    Zunder::MATRIX toFloatMATRIX() const;

    abcblock::Api::vantor_geom_Matrix::instance::Slots m_slots{};

private:
    void storeInto(Zunder::MATRIX& matrix) const;
};

}  // namespace Quenvar
