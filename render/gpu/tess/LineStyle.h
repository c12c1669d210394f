#pragma once
// The style of a shape mesh's line path: the fill the stroke is painted with (owned)
// and the stroke parameters, which the stroke tessellator reads as one block in the
// order width, miter limit, start cap, end cap, join, scale flags.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "render/gpu/tess/FillStyle.h"

namespace render {

enum LineCap : uint32_t { kCapRound = 0, kCapNone = 1, kCapSquare = 2 };
enum LineJoin : uint32_t { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2 };
// Scale flags: no horizontal scaling, no vertical scaling (both: no scaling).
enum LineScaleFlags : uint32_t { kNoHorizontalScale = 4, kNoVerticalScale = 2 };

struct StrokeParameters {
    float width = 0;  // twips
    float miterLimit = 4.0f;
    uint32_t startCap = kCapRound;
    uint32_t endCap = kCapRound;
    uint32_t join = kJoinRound;
    uint32_t scaleFlags = 0;
};

class LineStyle {
public:
    LineStyle() : fill(std::make_unique<SolidFillStyle>()) {}
    virtual ~LineStyle() = default;
    virtual void setRatio(float ratio) {}

    void setFill(std::unique_ptr<FillStyle> style) { fill = std::move(style); }
    void setWidth(uint16_t width) { stroke.width = float(width); }
    // An 8.8 factor; below 1.0 counts as 1.0.
    void setMiterLimit(uint16_t factor) {
        stroke.miterLimit = float(std::max<uint32_t>(factor, 256)) / 256.0f;
    }

    std::unique_ptr<FillStyle> fill;
    StrokeParameters stroke;
};

}  // namespace render
