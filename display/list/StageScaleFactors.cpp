/*
 * Converts between stage and device units through one cached product, which set() recomputes when
 * either settable factor changes.
 */
#include "display/list/StageScaleFactors.h"

#include <cmath>

namespace coreplayer {

void StageScaleFactors::reset() {
    m_factors[0] = m_factors[1] = m_factors[2] = 1.0f;
}

bool StageScaleFactors::set(int index, float value) {
    // NaN fails the comparison too, so it is refused along with zero and negatives.
    if ((index != 0 && index != 1) || !(value > 0)) return false;
    if (m_factors[index] == value) return true;
    m_factors[index] = value;
    m_factors[2] = m_factors[0] * m_factors[1];
    return true;
}

float StageScaleFactors::get(int index) const {
    return index >= 0 && index <= 2 ? m_factors[index] : 0.0f;
}

int32_t StageScaleFactors::toDeviceUnits(int32_t n) const {
    float product = float(n) * m_factors[2];
    // Ties go to even in the default rounding mode: 3 at scale 1.5 is 4.5, giving 4.
    return int32_t(std::lrint(double(product)));
}

int32_t StageScaleFactors::toStageUnits(int32_t n) const {
    // A round trip can change n: at scale 0.5, 3 becomes 2 device units, then 4.
    return int32_t(std::lrintf(float(n) / m_factors[2]));
}

Zunder::SRECT StageScaleFactors::toStageRect(const Zunder::SRECT& rect) const {
    return {toStageUnits(rect.xmin), toStageUnits(rect.xmax), toStageUnits(rect.ymin),
            toStageUnits(rect.ymax)};
}

bool StageScaleFactors::differs(const StageScaleFactors& a, const StageScaleFactors& b) {
    return a.m_factors[0] != b.m_factors[0] || a.m_factors[1] != b.m_factors[1];
}

}  // namespace coreplayer
