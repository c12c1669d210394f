#pragma once
// The native half of a Rectangle: no field of its own, only the script slots `x`, `y`,
// `width` and `height`, four doubles in declaration order where the block's
// native-class row places them. Scripts store any Number there, NaN and infinities too.
//
// `toSRECT` turns them into the integer edges natives pass on. Every edge it gives lies
// within plus or minus `kLargestEdge`: a finite or infinite edge is clamped to that range
// before it is rounded, and a NaN edge is 0, so no value outside an integer's range
// reaches the rounding.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "base/geom/SRECT.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class RectangleObject : public ScriptObject {
public:
    // 2^30 - 1.
    static constexpr double kLargestEdge = 1073741823.0;

    RectangleObject(VTable* vtable, ScriptObject* delegate);

    // xmin from `x`, xmax from `x + width`, ymin from `y`, ymax from `y + height`, the sums
    // taken before clamping, each rounded to the nearest integer in the current rounding
    // mode (halves to even by default). Nothing is sorted: a negative width gives xmax
    // below xmin. No unit changes; callers that need twips scale the result.
    Zunder::SRECT toSRECT() const;
    // The same edges with each value rounded on its own first: xmax is round(x) +
    // round(width), ymax round(y) + round(height).
    Zunder::SRECT toSRECTRoundingEachValue() const;

    abcblock::Api::vantor_geom_Rectangle::instance::Slots m_slots{};
};

}  // namespace Quenvar
