#pragma once
// The stroke of a line style as the stroke tessellator and the fill set-up read it: width
// (twips), miter limit, start cap, end cap, join and scale mode, in that order.

#include <cstdint>

namespace render {

// The line style's codes.
enum class StrokeCap : uint32_t { Round = 0, None = 1, Square = 2 };
enum class StrokeJoin : uint32_t { Round = 0, Bevel = 1, Miter = 2 };
enum class StrokeScaleMode : uint32_t { Normal = 0, Horizontal = 2, Vertical = 4, None = 6 };

// A line style's stroke, in the order the line style supplies it; the width in twips.
struct StrokeParameters {
    float width = 0;
    float miterLimit = 4;
    StrokeCap startCap = StrokeCap::Round;
    StrokeCap endCap = StrokeCap::Round;
    StrokeJoin join = StrokeJoin::Round;
    StrokeScaleMode scaleMode = StrokeScaleMode::Normal;
};

}  // namespace render
