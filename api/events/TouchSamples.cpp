/*
 * Keeps touch samples in one flat float buffer, with a count and a flag for coordinates still in
 * window twips. Attached samples arrive with the flag set and are converted in place by the first
 * read that has a player and a root. Samples from a script replace the buffer and clear the flag.
 */
#include "api/events/TouchSamples.h"

#include <memory>
#include <utility>

#include "base/geom/CoordinateUnits.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/MATRIX.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void TouchSamples::attachSamples(std::unique_ptr<float[]> buffer, uint32_t floatCount) {
    m_sampleBuffer = std::move(buffer);
    // A null buffer forces the count to 0, so the loops over the samples never touch it.
    m_sampleFloatCount = m_sampleBuffer ? floatCount : 0;
    m_samplesNeedConversion = true;
}

// The inverse of the root's matrix and the stage matrix, in float form, carries window
// twips into the root's space; the result is then divided into pixels.
void TouchSamples::convertToStagePixels(coreplayer::CorePlayer* player) {
    coreplayer::SObject* root = player->displayList.getRoot();
    if (!root) return;
    Zunder::MATRIX toWindow = player->withAncestorMatrices(root->matrix, root, true);
    Zunder::MATRIX fromWindow;
    toWindow.invert(fromWindow, player);
    Zunder::MATRIX identity;
    identity.setIdentity(player);
    Zunder::MATRIX fromWindowFloat;
    Zunder::MATRIX::concatFloat(fromWindow, identity, fromWindowFloat, false);
    for (uint32_t i = 0; i + 1 < m_sampleFloatCount; i += kFloatsPerSample) {
        Zunder::FloatPoint local;
        fromWindowFloat.transformFloatPoint({m_sampleBuffer[i], m_sampleBuffer[i + 1]}, local);
        m_sampleBuffer[i] = local.x / float(coreplayer::kTwipsPerPixel);
        m_sampleBuffer[i + 1] = local.y / float(coreplayer::kTwipsPerPixel);
    }
    // Converting twice would treat stage pixels as window twips. The early return for a missing
    // root leaves the flag set, so a later read tries again.
    m_samplesNeedConversion = false;
}

uint32_t TouchSamples::getSamples(Toplevel* toplevel, ByteArrayObject* bytes, bool append,
                                  coreplayer::CorePlayer* player) {
    if (!bytes) toplevel->throwNullArgumentError("bytes");
    if (!append) bytes->clear();
    if (m_samplesNeedConversion && player) convertToStagePixels(player);
    for (uint32_t i = 0; i < m_sampleFloatCount; ++i) bytes->writeFloat(m_sampleBuffer[i]);
    return m_sampleFloatCount / kFloatsPerSample;
}

void TouchSamples::setSamples(Toplevel* toplevel, ByteArrayObject* bytes) {
    if (!bytes) toplevel->throwNullArgumentError("bytes");
    // Ten bytes give two floats; the two left over are ignored. Under four bytes leave a null
    // buffer and a count of 0.
    const uint32_t floatCount = bytes->get_length() / sizeof(float);
    m_sampleBuffer.reset();
    if (floatCount) m_sampleBuffer = std::make_unique<float[]>(floatCount);  // zeroed
    m_sampleFloatCount = floatCount;
    m_samplesNeedConversion = false;
    for (uint32_t i = 0; i < floatCount; ++i) m_sampleBuffer[i] = float(bytes->readFloat());
}

bool TouchSamples::isToolButtonDown(int32_t index) const {
    // The index wraps at 32, which keeps the shift defined: 33 tests bit 1 and -1 tests bit 31.
    return (m_toolButtonMask & (1u << (uint32_t(index) & 31))) != 0;
}

}  // namespace Quenvar
