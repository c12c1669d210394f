#pragma once
// The device scale of a stage: factor 0 is the contents scale (device pixels per view
// point), factor 1 the browser zoom, factor 2 always their product. All start at 1.0;
// only factors 0 and 1 can be set, and only to positive values.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace coreplayer {

class StageScaleFactors {
public:
    StageScaleFactors() { reset(); }
    void reset();
    bool set(int index, float value);
    float get(int index) const;
    int32_t toDeviceUnits(int32_t n) const;
    int32_t toStageUnits(int32_t n) const;
    // Each coordinate divided by factor 2; the empty rectangle is not treated apart.
    Zunder::SRECT toStageRect(const Zunder::SRECT& rect) const;
    static void copy(StageScaleFactors& to, const StageScaleFactors& from) { to = from; }
    // Factor 2 follows from the others, so it is not compared.
    static bool differs(const StageScaleFactors& a, const StageScaleFactors& b);

private:
    float m_factors[3];
};

}  // namespace coreplayer
