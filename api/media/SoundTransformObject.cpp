/*
 * Converts between the script's transform, held as fractions, and the SoundXform used by the
 * player, held in whole percent, so finer steps are lost.
 */
#include "api/media/SoundTransformObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

// 0.25 becomes 25; a product beyond the 32-bit range is held at its limit.
int32_t percentOf(double value) {
    return saturatingInt32(value * 100);
}

}  // namespace

SoundTransformObject* SoundTransformObject::create(Toplevel* toplevel, const coreplayer::SoundXform& xform) {
    auto* made = static_cast<SoundTransformObject*>(constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_media_SoundTransform::classIndex, {}));
    // Overwrites the defaults left by the argument-free construction.
    made->fromSoundXform(xform);
    return made;
}

coreplayer::SoundXform SoundTransformObject::toSoundXform() const {
    // Filled by position, so this order must match SoundXform's members.
    return {percentOf(m_volume), percentOf(m_leftToLeft), percentOf(m_rightToLeft), percentOf(m_leftToRight),
            percentOf(m_rightToRight)};
}

void SoundTransformObject::fromSoundXform(const coreplayer::SoundXform& xform) {
    // The floating divisor keeps the fraction: 75 gives 0.75, not 0.
    m_volume = xform.volume / 100.0;
    m_leftToLeft = xform.leftToLeft / 100.0;
    m_rightToLeft = xform.rightToLeft / 100.0;
    m_leftToRight = xform.leftToRight / 100.0;
    m_rightToRight = xform.rightToRight / 100.0;
}

SoundTransformClass::SoundTransformClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SoundTransformObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
