#pragma once
// Canvases in plain memory and shapes built from polygons, for the rasterizer's tests
// and benchmark.

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmaps/Canvas.h"
#include "soft/fills/RColor.h"
#include "soft/raster/EdgeBuilder.h"
#include "soft/raster/LayerGroupStack.h"
#include "soft/raster/REdge.h"
#include "soft/raster/RasterContext.h"

namespace coreplayer::testing {

class MemoryCanvas : public Canvas {
public:
    MemoryCanvas(int32_t width, int32_t height, uint32_t kind) : Canvas(width, height, kind) {
        const int bytes = kind == kRGB555 ? 2 : 4;
        m_rowBytes = width * bytes;
        m_pixels.assign(size_t(m_rowBytes) * size_t(height), 0);
        m_baseAddress = m_pixels.data();
    }
    uint32_t pixel32(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(m_pixels.data() + size_t(y) * size_t(m_rowBytes))[x];
    }
    uint16_t pixel15(int x, int y) const {
        return reinterpret_cast<const uint16_t*>(m_pixels.data() + size_t(y) * size_t(m_rowBytes))[x];
    }
    void fill32(uint32_t word) {
        auto* words = reinterpret_cast<uint32_t*>(m_pixels.data());
        for (size_t i = 0; i < m_pixels.size() / 4; ++i) words[i] = word;
    }
    const std::vector<uint8_t>& bytes() const { return m_pixels; }

private:
    std::vector<uint8_t> m_pixels;
};

}  // namespace coreplayer::testing

namespace coreplayer::testing {

// One solid fill and its shape's edges, ready to be added to a context.
struct SolidShape {
    SolidShape(uint32_t argb, uint8_t fillRule) : builder(&colour, fillRule) {
        colour.setKind(RColor::kSolid);
        colour.setSolid(nullptr, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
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

}  // namespace coreplayer::testing
