#pragma once
// Canvases in plain memory and shapes built from polygons, for the rasterizer's tests
// and benchmark.

#include <cstdint>
#include <memory>
#include <vector>

#include <cstring>

#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeBuilder.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "tests/render/MemoryCanvas.h"

namespace render::testing {

// A memory canvas, locked for the rasterizer while it lives.
class PaintCanvas {
public:
    PaintCanvas(int32_t width, int32_t height, uint32_t kind) : canvas(&factory, width, height, kind) {
        canvas.lock(nullptr, 0);
    }
    ~PaintCanvas() { canvas.unlock(0); }
    PaintCanvas(const PaintCanvas&) = delete;
    PaintCanvas& operator=(const PaintCanvas&) = delete;

    uint32_t pixel32(int x, int y) const {
        uint32_t word;
        std::memcpy(&word, canvas.memory.data() + size_t(y) * size_t(canvas.getRowBytes()) + size_t(x) * 4,
                    4);
        return word;
    }
    uint16_t pixel15(int x, int y) const {
        uint16_t pixel;
        std::memcpy(&pixel, canvas.memory.data() + size_t(y) * size_t(canvas.getRowBytes()) + size_t(x) * 2,
                    2);
        return pixel;
    }
    void fill32(uint32_t word) {
        for (size_t i = 0; i + 4 <= canvas.memory.size(); i += 4)
            std::memcpy(canvas.memory.data() + i, &word, 4);
    }
    const std::vector<uint8_t>& bytes() const { return canvas.memory; }

    TestCanvasFactory factory;
    MemoryCanvas canvas;
};

}  // namespace render::testing

namespace render::testing {

// The run a colour fetches over [x0, x1) of `row` onto pixels of `under`.
inline std::vector<RGBI> fetchRow(RasterContext& context, RColor& colour, int32_t x0, int32_t x1, int32_t row,
                                  RGBI under = RGBI{}) {
    std::vector<RGBI> run(size_t(x1 - x0), under);
    context.pixelRow = row;
    colour.fetchRun(&colour, x0, x1, run.data());
    return run;
}

// One solid fill and its shape's edges, ready to be added to a context.
struct SolidShape {
    SolidShape(uint32_t argb, uint8_t fillRule) : builder(&colour, fillRule) {
        colour.setKind(RColor::kSolid);
        colour.setSolid(nullptr, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF),
                        int(argb >> 24));
    }
    // A closed polygon of sub-pixel points.
    void polygon(std::initializer_list<Zunder::SPOINT> points) {
        const Zunder::SPOINT* list = points.begin();
        const size_t count = points.size();
        for (size_t i = 0; i < count; ++i) builder.addLine(list[i], list[(i + 1) % count]);
    }
    void rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    bool addTo(RasterContext& context, uintptr_t clip = 0, const LayerGroupStack* groups = nullptr) {
        colour.freeData();
        colour.buildCache(&context);
        return context.addShape(builder.edges(), &colour, clip, groups);
    }

    RColor colour;
    EdgeBuilder builder;
};

}  // namespace render::testing
