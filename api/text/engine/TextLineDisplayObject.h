#pragma once
// The display-list node of a text line (`TextLineObject`): it reports the line's bounds
// and draws the line's glyphs, which it takes from the line's `LayoutLine` every time it
// builds its render cache. Its character is the movie's synthetic text-line character
// (id 0xFFF1, kind 14).
//
// Glyphs are drawn in runs of one font, size, colour, hinting and rendering code and
// rotation, by one of three roads:
// - raster glyphs: on a line without render settings, an anti-aliased run ("cff"
//   rendering) of at most 100 pixels on the device (the largest component of the render
//   matrix × 20 / the anti-aliasing scale × the size) has each glyph rendered by the
//   layout library's glyph engine as coverage at its pen, quantised to quarter pixels,
//   into one grey glyph batch over the line's ink box;
// - the anti-aliased glyph engine: on a line with render settings, an anti-aliased run
//   whose size in twips times the engine's scale is at most 2000 has each glyph drawn
//   by `SMaravexRenderer` from its face's outline, hinted at its pixel size, fitted to
//   whole pixels for "horizontalStem" hinting and turned with its run, into the
//   engine's grey glyph fill over the line's bounds; the images are made before the
//   drawing lets go of the faces. On the GPU road both anti-aliased roads fit every
//   run as "horizontalStem" runs are fitted;
// - filled outlines: every other run gets one solid fill, and each glyph's outline (1024
//   units to the em) is added to the node's edges through its glyph matrix, moved to
//   the glyph's position in whole twips and composed with the render matrix. Shape hit
//   tests always take this road.
// The edges stay until the node's cache is freed (a new layout of the line frees it),
// so a line's shape is built once.
//
// There is no text device here: the glyphs of device fonts take the same two roads, as
// those of a line whose block asks for device text as outlines do.
//
// On the GPU road (TextLineGpu.cpp) the same build draws the raster glyphs' batch and
// the glyph engine's from an atlas texture each, and the outline runs become one mesh
// each, tessellated in the line's own units and kept in the drawing context's mesh
// cache with the render cache.
//
// Bounds: the line's ink bounds (the glyphs' box, one pixel of margin on the far sides),
// through the matrix for transformed bounds; empty for a line without glyphs.

#include <cstdint>

#include "display/node/SObject.h"

namespace Quenvar {
class TextLineObject;
}

namespace render {
class GLDrawContext;
class MeshCacheEntry;
struct DrawState;
}  // namespace render

namespace coreplayer {

class TextLineGpuOutlines;

class TextLineDisplayObject final : public SObject {
public:
    static TextLineDisplayObject* create(CorePlayer* owner);
    ~TextLineDisplayObject() override;

    void getBounds(uint32_t flag, Zunder::SRECT& out) override;
    void calcTransformedBounds(Zunder::MATRIX& m, Zunder::SRECT& out) override;
    void draw(const RenderClipState& state, int forHitTest, int allowTextLine) override;

    // The text line this node shows, null once their link is broken.
    Quenvar::TextLineObject* line() const;

    // The GPU road: the line drawn through the drawing context with the state's matrix
    // and colour transform (TextLineGpu.cpp); false when some of it could not be drawn.
    bool drawWithGPU(render::GLDrawContext& gpu, const render::DrawState& state);
    // The outline runs' meshes of the last GPU build, null when there is none.
    render::MeshCacheEntry* gpuOutlines() const { return m_gpuOutlines; }

    // Up to this many glyphs of a run are kept without heap memory.
    static constexpr int kInlineGlyphs = 50;

private:
    explicit TextLineDisplayObject(CorePlayer* owner) : SObject(owner) {}
    // Builds the render cache for the GPU: raster and glyph-engine runs into the line's
    // glyph fills as on the software road, outline runs into `outlines`.
    void buildForGPU(const RenderClipState& state, TextLineGpuOutlines& outlines);
    static void forgetGpuOutlines(void* node, render::MeshCacheEntry* outlines);

    // The render cache was built by the GPU road (its outline runs have no edges), for
    // that matrix and colour transform (the raster runs' images and colours are).
    bool m_gpuBuilt = false;
    bool m_gpuClipOnly = false;
    Zunder::MATRIX m_gpuMatrix;
    Zunder::ColorTransform m_gpuColorTransform;
    render::MeshCacheEntry* m_gpuOutlines = nullptr;
};

}  // namespace coreplayer
