#include "api/geom/MatrixObject.h"

#include <cfloat>
#include <cmath>

#include "vm/exec/SaturatingConversions.h"

namespace Quenvar {

namespace {

constexpr double kTwipsPerPixel = 20.0;

double linearComponent(double value) {
    if (std::isnan(value)) return 0;
    return std::fmin(std::fmax(value, -double(FLT_MAX)), double(FLT_MAX));
}

}  // namespace

MatrixObject::MatrixObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

Zunder::MATRIX MatrixObject::toMATRIX(const Zunder::ContentVersionSource* player) const {
    Zunder::MATRIX matrix;
    matrix.setIdentity(player);
    matrix.setComponents(saturatingInt32(m_slots.tx * kTwipsPerPixel),
                         saturatingInt32(m_slots.ty * kTwipsPerPixel), linearComponent(m_slots.a),
                         linearComponent(m_slots.b), linearComponent(m_slots.c), linearComponent(m_slots.d));
    return matrix;
}

}  // namespace Quenvar
