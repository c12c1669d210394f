#pragma once
// Drawing into a bitmap's canvas: a display object's subtree, or another bitmap, painted
// by the software rasterizer through a matrix, a colour transform, a blend mode, a clip
// and a smoothing flag, at an anti-aliasing scale of its own. The display list keeps one
// of these; its rasterizer shares the list's tables and thread slots but none of the
// stage's paint state, so a draw never disturbs a stage paint's context.
//
// Invariants:
// - renderStateRestored: the objects of a draw (the subtree and every mask it reaches)
//   get back their device bounds, flags word, raster target and render cache exactly as
//   they were, and the cache the draw built is freed; so the next stage frame is the
//   one that would have been drawn without it, and no draw marks the stage dirty.
// - drawTargetTracksNothing: while a draw runs its objects draw into `target()`, whose
//   tracking is off, and build their colours for `context()`; between draws the target
//   has no canvas.
// - drawnAreaInsideClip: the area a draw reports lies inside its clip, which lies inside
//   the canvas; every coordinate is checked in 64 bits before it becomes an int32.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"

namespace render {
class Canvas;
class RColor;
class RasterContext;
class SBitmapCore;
struct REdge;
}  // namespace render

namespace coreplayer {

class DisplayList;
class RasterTarget;
struct ProjectionParams;
struct RenderClipState;
struct SObject;

struct BitmapDrawTransform {
    // The stage's own quality: the display list's anti-aliasing scale.
    static constexpr int32_t kStageQuality = -1;

    // The source's twips to the bitmap's twips (20 to a pixel).
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    // A render::BlendMode; 0 and 1 paint normally.
    uint8_t blendMode = 0;
    // Bitmap pixels; only these may change.
    Zunder::SRECT clip;
    bool smoothing = false;
    // 1, 2, 4, 8 or 16, or kStageQuality.
    int32_t quality = kStageQuality;
};

class BitmapDrawing {
public:
    explicit BitmapDrawing(DisplayList& list);
    ~BitmapDrawing();
    BitmapDrawing(const BitmapDrawing&) = delete;
    BitmapDrawing& operator=(const BitmapDrawing&) = delete;

    // Each answers the pixels it may have changed (empty when nothing was drawn).
    Zunder::SRECT drawObject(SObject& object, render::Canvas& canvas, const BitmapDrawTransform& transform);
    // The subtree painted with `state` (AA units of `canvas` at `scale`, the object's own
    // matrix and colour transform included) over the whole canvas, or only over `clip`
    // (pixels) when one is given; also while the stage renders, as a cached surface
    // draws. Each drawing object draws one at a time.
    bool drawObjectAt(SObject& object, render::Canvas& canvas, const RenderClipState& state, int32_t scale,
                      const Zunder::SRECT* clip = nullptr);
    // Runs `paint` with a rasterizer over the whole of `canvas` at `scale` and paints
    // what it added; false when the canvas could not be bound or a drawing runs.
    bool paintWith(render::Canvas& canvas, int32_t scale,
                   const std::function<void(render::RasterContext&)>& paint);
    // `source` must not present `canvas`'s pixels.
    Zunder::SRECT drawBitmap(render::SBitmapCore& source, render::Canvas& canvas,
                             const BitmapDrawTransform& transform);

    // While `drawObject` draws: the object it draws, and the projection its 3D content
    // without a projection of its own is seen through: 55 degrees over the clip, centred
    // at half the clip's size, onto the bitmap's AA units. Null at any other time, and
    // for a clip whose size at the draw's scale does not fit in 32 bits of twips.
    const SObject* drawnObject() const { return m_drawnObject; }
    ProjectionParams* clipProjection() const { return m_clipProjection.get(); }

    RasterTarget* target() const { return m_target; }
    render::RasterContext* context() const { return m_context.get(); }
    bool isDrawing() const { return m_drawing; }

private:
    struct TreeStateRecord {
        SObject* object;
        Zunder::SRECT deviceBounds;
        uint32_t flags;
        RasterTarget* rasterTarget;
        render::REdge* edgeCache;
        render::REdge* edgeCopyList;
        render::RColor* colorList;
        // A text field's box and its clip shapes (edges and colours), which its drawing
        // keeps beside the glyphs.
        render::REdge* fieldEdges[2];
        render::RColor* fieldColours[2];
    };
    // Pre-order: the subtree of `object`, then the subtrees of masks outside it.
    void saveObjectTreeState(SObject& object, std::vector<TreeStateRecord>& records);
    void restoreObjectTreeState(std::vector<TreeStateRecord>& records);
    // Binds the canvas and clip; false when nothing of the clip is inside the canvas.
    bool beginPaint(render::Canvas& canvas, const BitmapDrawTransform& transform, int32_t scale,
                    Zunder::SRECT& clip);
    void endPaint();
    // Paints the subtree with `state` inside `transform`'s clip: `drawn` is the area of
    // the subtree (AA units) and `clip` the canvas pixels bound. False when the canvas
    // could not be bound.
    bool paintSubtree(SObject& object, render::Canvas& canvas, const BitmapDrawTransform& transform,
                      RenderClipState& state, int32_t scale, Zunder::SRECT& drawn, Zunder::SRECT& clip);
    int32_t scaleOf(const BitmapDrawTransform& transform) const;

    // Prepares the clip's projection and names the drawn object until the result dies.
    struct ProjectionScope;

    DisplayList& m_list;
    const SObject* m_drawnObject = nullptr;
    std::unique_ptr<ProjectionParams> m_clipProjection;
    RasterTarget* m_target = nullptr;
    std::unique_ptr<render::RasterContext> m_context;
    bool m_drawing = false;
    RasterTarget* m_outerTarget = nullptr;
};

// The matrix to AA units at `scale`: the linear part times scale / 20, the translation
// times scale / 20 in 64 bits and saturated.
Zunder::MATRIX bitmapDeviceMatrix(const Zunder::MATRIX& matrix, int32_t scale);

}  // namespace coreplayer
