/*
 * Builds the matrices that take eye space to the stage's unit square and on to the device. Both
 * constructors and `copyFrom` set the field of view, centre and sizes first and then call
 * `update`, which derives everything else from them. `update` returns at once while `valid` is
 * set, so code that changes an input has to clear the flag before calling it.
 */
#include "display/draw/ProjectionParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/geom/CoordinateUnits.h"

namespace coreplayer {

using Zunder::MATRIX3D;

namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

}  // namespace

ProjectionParams::ProjectionParams(const Zunder::MATRIX& stageToScreen) {
    copyFrom(nullptr, stageToScreen);
}

ProjectionParams::ProjectionParams(const Zunder::MATRIX& stageToScreen, int32_t aa,
                                   const Zunder::SRECT& stage, double degrees) {
    fieldOfView = degrees * kDegreesToRadians;
    aaScale = float(aa);
    // The difference is taken in 64 bits, since the edges of an extreme rectangle can lie further
    // apart than 32 bits hold; it is clamped for `update` below.
    const int64_t width = stage.isEmpty() ? kDefaultStageTwips : int64_t(stage.xmax) - stage.xmin;
    const int64_t height = stage.isEmpty() ? kDefaultStageTwips : int64_t(stage.ymax) - stage.ymin;
    // Half the stage in pixels, at 20 twips each: 10000 twips give 250, which AA 4 scales to 1000.
    centreX = float(width) / 40.0f;
    centreY = float(height) / 40.0f;
    scaledCentreX = aaScale * centreX;
    scaledCentreY = aaScale * centreY;
    update(int32_t(std::clamp<int64_t>(width, 0, INT32_MAX)),
           int32_t(std::clamp<int64_t>(height, 0, INT32_MAX)), aa, stageToScreen);
    minZ = maxZ = 0.0f;
}

void ProjectionParams::copyFrom(const ProjectionParams* source, const Zunder::MATRIX& stageToScreen) {
    if (source) {
        if (source != this) *this = *source;
        // A flag copied as set would make `update` keep the matrices of the source's own
        // placement.
        valid = false;
        const int32_t aa = std::max(int32_t(aaScale), 1);
        // The stage size is worked back from the half sizes in whole pixels: 1000 at AA 4 is 2000
        // / 4 = 500 pixels, or 10000 twips, from which `update` gets 1000 again.
        update(wholePixelsToTwips((2 * halfWidth) / aa), wholePixelsToTwips((2 * halfHeight) / aa), aa,
               stageToScreen);
        return;
    }
    fieldOfView = kDefaultFieldOfViewDegrees * kDegreesToRadians;
    aaScale = 4.0f;
    halfWidth = halfHeight = 1000;
    scaledCentreX = scaledCentreY = 1000.0f;
    centreX = centreY = 250.0f;
    valid = false;
    update(kDefaultStageTwips, kDefaultStageTwips, 4, stageToScreen);
    minZ = maxZ = 0.0f;
}

void ProjectionParams::update(int32_t widthTwips, int32_t heightTwips, int32_t aa,
                              const Zunder::MATRIX& stageToScreen) {
    if (valid) return;
    aa = std::max(aa, 1);
    halfWidth = int32_t((int64_t(aa) * widthTwips) / 40);
    halfHeight = int32_t((int64_t(aa) * heightTwips) / 40);
    aaScale = float(aa);
    scaledCentreX = aaScale * centreX;
    scaledCentreY = aaScale * centreY;
    // A stage without height projects as a square one.
    const float width = float(std::max(halfWidth, 1)), height = float(std::max(halfHeight, 1));
    focalLength = projectionMatrix.setOrAppendPerspective(MATRIX3D::Compose::Set, width, height, fieldOfView);
    // The unit square back to AA units about the centre, then onto the device.
    MATRIX3D stageTwipsToScreen;
    stageTwipsToScreen.setFromMATRIX(stageToScreen);
    // AA units become twips first, 5 twips per unit at AA 4, because `stageToScreen` takes twips.
    m_stageAAToScreen.setOrAppendScale(MATRIX3D::Compose::Set, float(kTwipsPerPixel) / aaScale,
                                       float(kTwipsPerPixel) / aaScale, 1.0f);
    MATRIX3D::concat(m_stageAAToScreen, m_stageAAToScreen, stageTwipsToScreen);
    screenMatrix = projectionMatrix;
    screenMatrix.setOrAppendScale(MATRIX3D::Compose::Append, width, height, 1.0f);
    // The centre is in stage AA units, so it is added after the unit square is scaled up and
    // before the step to the device.
    screenMatrix.setOrAppendTranslation(MATRIX3D::Compose::Append, scaledCentreX, scaledCentreY, 0.0f);
    MATRIX3D::concat(screenMatrix, screenMatrix, m_stageAAToScreen);
    this->stageToScreen = stageToScreen;
    valid = true;
}

Zunder::Vector4 ProjectionParams::eyeRay(float stageX, float stageY) const {
    // The stage plane lies at the focal length, so the projection centre itself gives (0, 0, f).
    return {stageX - scaledCentreX, stageY - scaledCentreY, focalLength, 1.0f};
}

}  // namespace coreplayer
