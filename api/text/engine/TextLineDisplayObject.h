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
// Those are the roads of the outline pass. Glyphs of device faces are the text device's
// (`CTTextDevice::drawGlyphRun`): a device pass draws them before the outline pass,
// which then takes only the other runs. Each run takes one pass by its own face; a line
// whose block asks for device text as outlines, a hit test and a mask's drawing (the
// device paints colour, not clip coverage) leave every run to the outline pass. The
// device pass draws either straight into the target, its glyphs becoming the node's
// edges through a device text context clipped to the visible part of the line, or
// through the node's device surface: an offscreen bitmap of the line's device-pixel box
// (grown by a pixel, inside the target), painted by the device, listed in the player's
// bitmap cache (kind 13, whose purge lets it go) and kept while its size holds; on the
// software road it is composited as a clipped bitmap fill over its rectangle, on the GPU
// road drawn as a textured rectangle. `chooseDevicePassRoad` says which. The device
// pass runs whenever the render cache (on the GPU, the build) is made, so the surface is
// painted again with it; a purge of the surface frees the cache and marks the node dirty.
//
// On the GPU road (TextLineGpu.cpp) the same build draws the raster glyphs' batch and
// the glyph engine's from an atlas texture each, and the outline runs become one mesh
// each, tessellated in the line's own units and kept in the drawing context's mesh
// cache with the render cache.
//
// Bounds: the line's ink bounds (the glyphs' box, one pixel of margin on the far sides),
// through the matrix for transformed bounds; empty for a line without glyphs.

#include <cstdint>
#include <memory>

#include "display/node/SObject.h"

namespace Quenvar {
class TextLineObject;
}

namespace render {
class Canvas;
class GLDrawContext;
class RasterContext;
class SBitmapCore;
class MeshCacheEntry;
struct DrawState;
}  // namespace render

namespace coreplayer {

class TextLineGpuOutlines;
class TextLineSurfaceCacheItem;

// How the device pass draws a line's device glyphs.
enum class DevicePassRoad : uint8_t { kNothing, kDirect, kSurface };

// What the choice depends on.
struct DevicePassConditions {
    bool gpu = false;                  // a GPU render interface draws
    bool canvasKind0 = false;          // the target's canvas is of kind 0 (16-bit)
    bool clipFailsTest = false;        // a clip is given and the object fails the clip test
    bool pendingClipMasks = false;     // the render state has clip masks pending
    bool hasTarget = false;            // there is a target to draw into
    bool targetDrawsDirectly = false;  // the target can be drawn into directly
};

// Through the surface on the GPU road; on the software road through it for a 16-bit
// canvas, a failed clip test or pending clip masks; otherwise nothing without a target,
// through the surface for a target that cannot be drawn into directly, else directly.
DevicePassRoad chooseDevicePassRoad(const DevicePassConditions& conditions);

class TextLineDisplayObject final : public SObject {
public:
    static TextLineDisplayObject* create(CorePlayer* owner);
    ~TextLineDisplayObject() override;

    void getBounds(uint32_t flag, Zunder::SRECT& out) override;
    void calcTransformedBounds(Zunder::MATRIX& m, Zunder::SRECT& out) override;
    void draw(const RenderClipState& state, int forHitTest, int allowTextLine) override;
    void update(render::RasterContext* rasterizer, RenderClipState& state, uintptr_t clipColour,
                uint32_t passFlags) override;

    // The bytes the node holds: itself, and its device surface with what presents it.
    uint64_t memorySize() const;
    // The device surface, null until a device pass draws through it (or once released).
    render::Canvas* deviceSurface() const { return m_deviceSurface.get(); }
    // The road the last device pass took.
    DevicePassRoad lastDevicePassRoad() const { return m_lastDevicePassRoad; }
    // Lets the surface go (unlocked first), with its cache entry; what was composited
    // from it is drawn again.
    void releaseDeviceSurface();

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
    explicit TextLineDisplayObject(CorePlayer* owner);
    // Builds the render cache for the GPU: raster and glyph-engine runs into the line's
    // glyph fills as on the software road, outline runs into `outlines`.
    void buildForGPU(const RenderClipState& state, TextLineGpuOutlines& outlines);
    static void forgetGpuOutlines(void* node, render::MeshCacheEntry* outlines);

    // Lets the surface, its cache entry and its bitmap's pixels go, nothing else.
    void dropDeviceSurface();
    // The bytes of the device surface's pixels, 0 without one.
    uint64_t deviceSurfaceBytes() const;
    // The device pass of the software road; its output joins the render cache.
    void drawDevicePass(const RenderClipState& state, Quenvar::TextLineObject& shown);
    void drawDeviceDirect(const RenderClipState& state, Quenvar::TextLineObject& shown,
                          render::RasterContext& rasterizer);
    // The surface of `rect` (device pixels) painted with the line's device glyphs for
    // `state` at `scale` sub-pixels; false when it cannot be made or painted.
    bool paintDeviceSurface(const RenderClipState& state, Quenvar::TextLineObject& shown,
                            const Zunder::SRECT& rect, int32_t scale);
    bool drawDeviceSurfaceSoftware(const RenderClipState& state, Quenvar::TextLineObject& shown,
                                   render::RasterContext& rasterizer);
    // The GPU road's device pass (TextLineGpu.cpp).
    bool drawDeviceSurfaceWithGPU(render::GLDrawContext& gpu, const render::DrawState& state,
                                  Quenvar::TextLineObject& shown, bool repaint);
    // The line's box through a matrix (the device bounds where the line is drawn).
    Zunder::SRECT boundsThrough(const Zunder::MATRIX& matrix);
    // The device pass runs for this drawing (else the outline pass takes every run).
    bool takesDevicePass(const Quenvar::TextLineObject& shown, bool hitTest, bool clipOnly) const;

    // The render cache was built by the GPU road (its outline runs have no edges), for
    // that matrix and colour transform (the raster runs' images and colours are).
    bool m_gpuBuilt = false;
    bool m_gpuClipOnly = false;
    Zunder::MATRIX m_gpuMatrix;
    Zunder::ColorTransform m_gpuColorTransform;
    render::MeshCacheEntry* m_gpuOutlines = nullptr;

    // The clip the update walk draws the node with, while it does.
    uintptr_t m_updateClip = 0;
    DevicePassRoad m_lastDevicePassRoad = DevicePassRoad::kNothing;
    // The device surface, locked for its whole life once painted; the bitmap presenting
    // its pixels (made on first use); the surface's place in device pixels; its entry in
    // the player's bitmap cache.
    bool m_surfaceLocked = false;
    std::unique_ptr<render::SBitmapCore> m_surfaceBitmap;
    std::unique_ptr<render::Canvas> m_deviceSurface;
    Zunder::SRECT m_surfaceRect;
    std::unique_ptr<TextLineSurfaceCacheItem> m_surfaceEntry;
    // Marks the surface's cache entry used, so a purge takes others first.
    void touchSurfaceEntry();
    friend class TextLineSurfaceCacheItem;
};

}  // namespace coreplayer
