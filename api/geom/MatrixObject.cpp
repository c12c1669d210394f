/*
 * Converts a Matrix's script slots into the engine's matrix type. Both conversions first set an
 * identity, which fixes the form of the linear part, and then share one routine that overwrites
 * all six components.
 */
#include "api/geom/MatrixObject.h"

#include "base/geom/CoordinateUnits.h"
#include "vm/exec/SaturatingConversions.h"

namespace Quenvar {

namespace {

using coreplayer::kTwipsPerPixel;

}  // namespace

MatrixObject::MatrixObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

Zunder::MATRIX MatrixObject::toMATRIX(const Zunder::ContentVersionSource* player) const {
    Zunder::MATRIX matrix;
    matrix.setIdentity(player);
    storeInto(matrix);
    return matrix;
}

Zunder::MATRIX MatrixObject::toFloatMATRIX() const {
    Zunder::MATRIX matrix;
    matrix.setFloatIdentity();
    storeInto(matrix);
    return matrix;
}

// setComponents keeps the form the matrix has.
void MatrixObject::storeInto(Zunder::MATRIX& matrix) const {
    // Only the translation is scaled: a tx of 1.99 pixels becomes 39.8 and is stored as 39 twips,
    // while a to d carry over unscaled.
    matrix.setComponents(saturatingInt32(m_slots.tx * kTwipsPerPixel),
                         saturatingInt32(m_slots.ty * kTwipsPerPixel), saturatingFloatRange(m_slots.a),
                         saturatingFloatRange(m_slots.b), saturatingFloatRange(m_slots.c),
                         saturatingFloatRange(m_slots.d));
}

}  // namespace Quenvar
