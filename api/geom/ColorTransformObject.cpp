/*
 * Packs the eight script slots into the engine record's 16-bit pairs, one per colour channel, then
 * refreshes the record's flags.
 */
#include "api/geom/ColorTransformObject.h"

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "vm/exec/SaturatingConversions.h"

namespace Quenvar {

namespace {

// Infinity saturates to 0x7FFFFFFF and is kept as -1; minus infinity saturates to 0x80000000 and
// is kept as 0.
int16_t lowSixteenBitsOf(double value) {
    return int16_t(uint16_t(uint32_t(saturatingInt32(value))));
}

Zunder::ColorTransform::Pair pairOf(double multiplier, double offset) {
    return {lowSixteenBitsOf(multiplier * Zunder::ColorTransform::kUnitMultiplier), lowSixteenBitsOf(offset)};
}

}  // namespace

ColorTransformObject::ColorTransformObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

void ColorTransformObject::toColorTransform(Zunder::ColorTransform& record) const {
    using Channel = Zunder::ColorTransform::Channel;
    record.pairs[Channel::kAlpha] = pairOf(m_slots.alphaMultiplier, m_slots.alphaOffset);
    record.pairs[Channel::kRed] = pairOf(m_slots.redMultiplier, m_slots.redOffset);
    record.pairs[Channel::kGreen] = pairOf(m_slots.greenMultiplier, m_slots.greenOffset);
    record.pairs[Channel::kBlue] = pairOf(m_slots.blueMultiplier, m_slots.blueOffset);
    // Comes after the four pairs are stored, so the flags describe the new values.
    record.updateFlags();
}

}  // namespace Quenvar
