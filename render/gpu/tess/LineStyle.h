#pragma once
// The style of a shape mesh's line path: the fill the stroke is painted with (owned)
// and the stroke parameters the stroke tessellator reads.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/StrokeParameters.h"

namespace render {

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
