#pragma once
// Text lines on the GPU road. A line is built as on the software road, run by run, from
// its `LayoutLine`: raster runs (small anti-aliased glyphs on a line without render
// settings) into the line's glyph batch, which the GPU draws from an atlas of its images
// at the pixels the rasterizer would composite them at; outline runs into meshes, one a
// run, each glyph's outline through its glyph matrix in units of 1/16 twip of the line,
// filled by the non-zero rule with the run's colour and drawn through the state's matrix
// and colour transform.
//
// The build lives as long as the node's render cache (the display list frees that when
// the object's matrix or colour transform changes and a new layout of the line frees it
// too): the batch is in the cache, the meshes are remembered by the node and kept in the
// drawing context's mesh cache, which may evict them (the next draw builds again). A
// draw through another matrix or colour transform than the build's (a filtered
// ancestor's layer whose origin moved, which the display list does not see) builds
// again, as does a cache the software road built, and the other way round.
//
// A line drawn into a clip level (a mask layer, a mask, or inside a mask's outline) is
// built with outlines only: coverage images cannot write a stencil. Otherwise its device
// glyphs are painted into the node's device surface, drawn as a textured rectangle before
// the build's other runs.

#include <cstdint>
#include <memory>

#include "base/geom/CURVE.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"

namespace render {
class ShapeMeshGroup;
class ShapePathSink;
}  // namespace render

namespace coreplayer {

// The device surface's rectangle of a line: its device bounds (`scale` units to the pixel)
// in whole pixels, grown by a pixel on every side, inside `visible` (pixels); empty when
// nothing of it is left.
Zunder::SRECT textLineSurfaceRect(const Zunder::SRECT& deviceBounds, int32_t scale,
                                  const Zunder::SRECT& visible);

class TextLineGpuOutlines {
public:
    static constexpr int32_t kUnitsPerTwip = 16;

    TextLineGpuOutlines(render::ShapePathSink& sink, render::ShapeMeshGroup& group, bool clipOnly,
                        int32_t antialiasScale);

    bool clipOnly() const { return m_clipOnly; }
    // Device units per pixel of the target the raster runs are placed on.
    int32_t antialiasScale() const { return m_antialiasScale; }
    // The line's twips to the meshes' units.
    const Zunder::MATRIX& toMesh() const { return m_toMesh; }

    void beginRun(uint32_t argb);
    // A segment of a glyph's outline in the meshes' units; contours arrive segment
    // after segment, and one that does not start at the pen opens a new contour.
    void addCurve(const Zunder::CURVE& segment);
    void endRun();

private:
    render::ShapePathSink& m_sink;
    render::ShapeMeshGroup& m_group;
    const bool m_clipOnly;
    const int32_t m_antialiasScale;
    Zunder::MATRIX m_toMesh;
    uint32_t m_colour = 0;
    bool m_open = false;
    Zunder::SPOINT m_pen{0, 0};
};

}  // namespace coreplayer
