#include "geom/ColorTransform.h"

namespace Zunder {

void ColorTransform::setIdentity() {
    flags = kIdentity;
    for (Pair& pair : pairs) pair = Pair{kUnitMultiplier, 0};
}

void ColorTransform::updateFlags() {
    bool multipliers = false;
    bool offsets = false;
    for (const Pair& pair : pairs) {
        multipliers |= pair.multiplier != kUnitMultiplier;
        offsets |= pair.offset != 0;
    }
    flags = (multipliers ? kMultipliers : 0) | (offsets ? kOffsets : 0);
}

}  // namespace Zunder
