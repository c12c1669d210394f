#pragma once
// A perspective projection of display objects drawn in 3D: the field of view, the
// projection centre and the focal length it gives over the stage, with the matrices that
// carry eye space to the device.
//
// Units: eye space is stage AA units (stage pixels times `aaScale`) around the
// projection centre, with z growing away from the viewer and the object plane z = 0 at
// the focal length (`focalLength`, AA units). A point (x, y, z) of eye space lands on
// the stage at (scaledCentre + x · f / z, ...): `projectionMatrix` maps it to the unit
// square of the stage half sizes (w = z), `screenMatrix` on to device AA units through
// the half sizes, the centre and the stage-to-screen matrix.
//
// `valid` says the matrices were built for the current stage size, AA scale and
// stage-to-screen matrix (`stageToScreen`, which a drawing takes back off the device to
// reach the stage); `update` rebuilds them only when it is clear.

#include <cstdint>

#include "base/geom/MATRIX.h"
#include "base/geom/MATRIX3D.h"
#include "base/geom/SRECT.h"

namespace coreplayer {

struct ProjectionParams {
    static constexpr double kDefaultFieldOfViewDegrees = 55.0;
    // 500 pixels, the stage of a movie whose frame is not known.
    static constexpr int32_t kDefaultStageTwips = 10000;
    // Near plane: eye z below focalLength / kNearPlaneDivisor is not drawn.
    static constexpr float kNearPlaneDivisor = 20.0f;

    Zunder::MATRIX3D projectionMatrix;
    float aaScale = 4.0f;
    int32_t halfWidth = 1000, halfHeight = 1000;
    float centreX = 250.0f, centreY = 250.0f;
    float scaledCentreX = 1000.0f, scaledCentreY = 1000.0f;
    double fieldOfView = 0.9599310885968813;
    float focalLength = 0.0f;
    Zunder::MATRIX3D screenMatrix;
    // Stage twips to device AA units, as the last update took it.
    Zunder::MATRIX stageToScreen;
    float minZ = 0.0f, maxZ = 0.0f;
    bool valid = false;

    // The default record: 55 degrees over a 500 x 500-pixel stage at AA 4, placed by
    // `stageToScreen` (stage twips to device AA units).
    explicit ProjectionParams(const Zunder::MATRIX& stageToScreen);
    // Over the stage `stage` (twips; its size counts) at `aa`, `degrees` wide.
    ProjectionParams(const Zunder::MATRIX& stageToScreen, int32_t aa, const Zunder::SRECT& stage,
                     double degrees);

    // The field of view, centres, sizes and matrices of `source`, rebuilt for
    // `stageToScreen`; without a source the default record.
    void copyFrom(const ProjectionParams* source, const Zunder::MATRIX& stageToScreen);
    // Rebuilds the matrices for a stage of `widthTwips` x `heightTwips` at `aa` unless
    // they are valid.
    void update(int32_t widthTwips, int32_t heightTwips, int32_t aa, const Zunder::MATRIX& stageToScreen);

    // The eye-space direction (x, y, f) through stage AA point (x, y).
    Zunder::Vector4 eyeRay(float stageX, float stageY) const;
    // Stage AA units to device AA units, the linear part of `stageToScreen` the last
    // update took (stage twips to device AA) scaled by 20 / aaScale.
    const Zunder::MATRIX3D& stageAAToScreen() const { return m_stageAAToScreen; }

private:
    Zunder::MATRIX3D m_stageAAToScreen;
};

}  // namespace coreplayer
