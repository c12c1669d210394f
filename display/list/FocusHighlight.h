#pragma once
// The shape of the focus rectangle for one render pass: four bands of one solid colour
// as edges the rasterizer reads until the pass's paint, so the shape lives in the pass's
// frame and goes after the paint.

#include <memory>

#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"

namespace coreplayer {

struct FocusHighlight {
    static constexpr int kBands = 4;
    FocusHighlight() = default;
    FocusHighlight(const FocusHighlight&) = delete;
    FocusHighlight& operator=(const FocusHighlight&) = delete;
    ~FocusHighlight() {
        if (colour) colour->freeData();
    }
    std::unique_ptr<render::RColor> colour;
    render::REdge edges[2 * kBands];
};

}  // namespace coreplayer
