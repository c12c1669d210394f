#pragma once
// What a stage plane's quad draws from: a texture of one quad program kind whose
// texture coordinates are frame pixels times its scale. The quad binds it to unit 0
// (a texture of several planes takes the units from there on), unbinds it when drawn,
// and then tells it where the plane landed, so whatever draws over the frame can draw
// there.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace render {

class PlaneTexture {
public:
    virtual int32_t quadProgramKind() = 0;
    // Frame pixels to texture coordinates, in u and v.
    virtual const float* planeTexCoordScale() = 0;
    // False when there is nothing to sample (no planes, a failed upload).
    virtual bool bindPlanes(uint32_t unitBase) = 0;
    virtual void unbindPlanes(uint32_t unitBase) = 0;
    // The quad was drawn over `destRect`, in view pixels.
    virtual void planeDrawn(const Zunder::SRECT& destRect) = 0;

protected:
    ~PlaneTexture() = default;
};

}  // namespace render
