/*
 * Draws a display object with its subtree, or a bare bitmap, into a given canvas outside the
 * normal frame. It keeps a raster context and raster target of its own and lends them a canvas
 * between beginPaint and endPaint. For an object, the tree's render state is first moved aside and
 * pointed at this target, then the bounds are placed, the tree is updated and the old state is put
 * back, so the frame's caches survive. Matrices arrive in twips, painting happens in anti-aliasing
 * units, and the rectangles returned are in canvas pixels. One drawing runs at a time: m_drawing
 * makes a nested call return without painting.
 */
#include "display/draw/BitmapDrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SRECT;

namespace {

// Pins a value to the 32-bit range instead of letting it wrap: 3000000000 becomes 2147483647.
int32_t saturated(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

SRECT noPixels() {
    SRECT none;
    none.setEmpty();
    return none;
}

bool isEmptyArea(const SRECT& rect) {
    // A rectangle without width or height, or with its sides crossed, counts as empty too, even
    // where isEmpty() does not say so.
    return rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax;
}

// The pixels an area of AA units touches, rounded outward, inside `clip`.
SRECT pixelsOf(const SRECT& area, int32_t scale, const SRECT& clip) {
    if (isEmptyArea(area)) return noPixels();
    // At a scale of 4, x from 5 to 13 touches pixels 1 to 4. The floor matters left of zero: -1
    // belongs to pixel -1, where integer division would give 0.
    auto down = [scale](int32_t v) { return int32_t(std::floor(double(v) / scale)); };
    auto up = [scale](int32_t v) { return int32_t(std::ceil(double(v) / scale)); };
    const SRECT pixels{std::max(down(area.xmin), clip.xmin), std::min(up(area.xmax), clip.xmax),
                       std::max(down(area.ymin), clip.ymin), std::min(up(area.ymax), clip.ymax)};
    // Clipping can cross the sides of an area that lies wholly outside, so the result is tested
    // again.
    return isEmptyArea(pixels) ? noPixels() : pixels;
}

// Device bounds of the subtree through `toDevice`, as updateChild composes the children's
// matrices (and their scroll rectangles at `scale`) and their grid mappings (`scale9`
// the root's); the root's own matrix is not applied. Returns the union.
// `parentToDevice` places the object's parent: an object with a 3D surface of its own
// covers its projection, which can reach past its flat bounds.
SRECT placeSubtree(SObject& object, const MATRIX& parentToDevice, const MATRIX& toDevice, int32_t scale,
                   const Scale9Mapping* scale9) {
    MATRIX own = toDevice;
    // Each object's deviceBounds is overwritten on the way down, which is why the tree state has
    // to be saved before this runs.
    object.calcDrawnBounds(own, scale9, object.deviceBounds);
    SRECT all = object.deviceBounds;
    // Only the outermost 3D object adds its projected area; one beneath a 3D ancestor adds only
    // its drawn bounds here.
    if (object.has3DSurface() && !object.has3DAncestor()) {
        RenderContext parentContext;
        parentContext.matrix = parentToDevice;
        SRECT::setUnion(all, all, object.projected3DArea(parentContext, scale));
    }
    for (SObject* child = object.firstChild; child; child = child->nextSibling) {
        MATRIX childMatrix = child->matrix, outer = toDevice, composed;
        // The child's own matrix applies first and then the parent's. The scroll offset comes
        // after, as it is worked out on the composed matrix.
        MATRIX::concat(childMatrix, outer, composed);
        child->scrollContent(composed, scale);
        // The returned mapping may point into this local, so it must live until the recursive call
        // below has ended.
        Scale9Mapping mappingStorage;
        const Scale9Mapping* childScale9 = child->getScale9Mapping(toDevice, mappingStorage, scale9);
        SRECT::setUnion(all, all, placeSubtree(*child, toDevice, composed, scale, childScale9));
    }
    return all;
}

}  // namespace

MATRIX bitmapDeviceMatrix(const MATRIX& matrix, int32_t scale) {
    // At a scale of 4 the factor is 0.2: a tx of 100 twips becomes 20 units, which is 5 pixels.
    // Translations are multiplied in 64 bits before the division and then pinned, so a far
    // position does not wrap round.
    const double linear = double(scale) / kTwipsPerPixel;
    MATRIX device = matrix;
    device.setComponents(saturated(int64_t(matrix.tx) * scale / kTwipsPerPixel),
                         saturated(int64_t(matrix.ty) * scale / kTwipsPerPixel), matrix.getA() * linear,
                         matrix.getB() * linear, matrix.getC() * linear, matrix.getD() * linear);
    return device;
}

BitmapDrawing::BitmapDrawing(DisplayList& list) : m_list(list) {
    // The tables must exist before the next line dereferences them.
    list.ensureRasterTables();
    m_context = std::make_unique<render::RasterContext>(*list.rasterGlobals, *list.rasterSlots);
    m_context->gradientRamps = &list.player->gradientRamps;
    m_context->telemetry = list.player->heap() ? list.player->heap()->telemetry : nullptr;
    m_target = new RasterTarget(&list, list.player);
    // This count is the drawing's own share in the target and is given back in the destructor.
    m_target->retain();
    m_target->trackingOff = 1;
    m_target->canvasBorrowed = 1;
}

BitmapDrawing::~BitmapDrawing() {
    // The target is counted and may outlive this drawing if someone else still holds it, so its
    // links to the canvas and the list are cut before the release.
    m_target->canvas = nullptr;
    m_target->owner = nullptr;
    m_target->release();
}

int32_t BitmapDrawing::scaleOf(const BitmapDrawTransform& transform) const {
    switch (transform.quality) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
            return transform.quality;
        default:
            // Any other quality, such as 0 or 3, takes the list's current scale, held within 1 to
            // 16.
            return std::clamp(m_list.getAntialiasScale(), 1, 16);
    }
}

// Records every object of the subtree, parents before children, then strips its caches and points
// it at this drawing's target. The caches are moved into the records, not freed.
void BitmapDrawing::saveObjectTreeState(SObject& object, std::vector<TreeStateRecord>& records) {
    const size_t first = records.size();
    auto visit = [&](auto& self, SObject& at) -> void {
        records.push_back(TreeStateRecord{&at,
                                          at.deviceBounds,
                                          at.flags,
                                          at.rasterTarget,
                                          at.edgeCache,
                                          at.edgeCopyList,
                                          at.colorList,
                                          {},
                                          {}});
        // Keeps the old target alive while the object points elsewhere; restoreObjectTreeState
        // gives this count back.
        if (at.rasterTarget) at.rasterTarget->retain();
        at.edgeCache = at.edgeCopyList = nullptr;
        at.colorList = nullptr;
        // A field with draw caches would not draw again: they are the frame's, and the
        // bitmap's are made for it.
        if (textclassic::RichEdit* field = at.richEdit()) {
            // This reference into the vector is valid only until the next push_back, so it is
            // finished with before the children are visited.
            TreeStateRecord& saved = records.back();
            // Slot 0 holds the decorations and slot 1 the clip shapes; the restore reads them back
            // in the same order.
            render::EEdgeList* lists[2] = {&field->decorations, &field->clipShapes};
            for (int i = 0; i < 2; ++i) {
                saved.fieldEdges[i] = lists[i]->edges;
                saved.fieldColours[i] = lists[i]->colours;
                *lists[i] = render::EEdgeList{};
            }
        }
        at.setRasterTarget(m_target);
        for (SObject* child = at.firstChild; child; child = child->nextSibling) self(self, *child);
    };
    visit(visit, object);
    // A mask outside the subtree is drawn from its own place in the tree; its cache
    // moves aside as well.
    for (size_t i = first; i < records.size(); ++i) {
        SObject* mask = records[i].object->getMaskLink();
        if (!mask) continue;
        // An object must not be recorded twice. The second record would hold the already emptied
        // caches, and restoring it after the first would free the frame's caches just put back.
        const bool known = std::any_of(records.begin(), records.end(), [mask](const TreeStateRecord& record) {
            return record.object == mask;
        });
        if (!known) visit(visit, *mask);
    }
}

void BitmapDrawing::restoreObjectTreeState(std::vector<TreeStateRecord>& records) {
    for (TreeStateRecord& record : records) {
        SObject& object = *record.object;
        // The edges made for the bitmap are freed before the saved pointers return; the other way
        // round, the frame's own would be freed.
        object.freeEdges();
        if (textclassic::RichEdit* field = object.richEdit()) {
            field->freeDrawCaches();
            field->decorations = render::EEdgeList{record.fieldEdges[0], record.fieldColours[0]};
            field->clipShapes = render::EEdgeList{record.fieldEdges[1], record.fieldColours[1]};
        }
        object.edgeCache = record.edgeCache;
        object.edgeCopyList = record.edgeCopyList;
        object.colorList = record.colorList;
        object.deviceBounds = record.deviceBounds;
        // The flags come back after the freeing calls above, so changes those make to them do not
        // stay.
        object.flags = record.flags;
        object.setRasterTarget(record.rasterTarget);
        // Balances the retain made on saving, and comes last so the target is still alive while it
        // is handed back.
        if (record.rasterTarget) record.rasterTarget->release();
    }
    // With the records gone, a second call does nothing.
    records.clear();
}

bool BitmapDrawing::beginPaint(render::Canvas& canvas, const BitmapDrawTransform& transform, int32_t scale,
                               SRECT& clip) {
    const SRECT whole{0, canvas.width.get(), 0, canvas.height.get()};
    // Each false return comes before the target, the context or the list is touched, so a failed
    // begin needs no endPaint. A successful one must be matched by it, or the canvas stays locked
    // and the list keeps this target.
    if (isEmptyArea(transform.clip) || isEmptyArea(whole)) return false;
    SRECT::setIntersection(clip, transform.clip, whole);
    if (isEmptyArea(clip) || !canvas.lock(&clip, 0)) return false;
    m_target->canvas = &canvas;
    m_target->pixelKind = canvas.kind.get();
    m_target->antialiasScale = scale;
    m_context->effectiveSwfVersion = m_list.player->getEffectiveSwfVersion();
    m_context->beginPaint(&canvas, &clip, scale);
    m_context->resetEdges();
    m_context->readBackTarget = 1;
    m_target->paintContext = m_context.get();
    // The target active before is remembered so that endPaint can reinstate it.
    m_outerTarget = m_list.activeDrawTarget;
    m_list.activeDrawTarget = m_target;
    m_drawing = true;
    return true;
}

void BitmapDrawing::endPaint() {
    // When the player has been aborted the collected edges are dropped unpainted. Otherwise they
    // are painted now, while the canvas is still attached and locked.
    if (m_list.player->isAborted()) {
        m_context->resetEdges();
    } else {
        m_context->flush();
    }
    // The pointer is saved because the target forgets the canvas below, while the unlock has to
    // come last.
    render::Canvas* canvas = m_target->canvas;
    m_context->beginPaint(nullptr, nullptr, 0);
    m_target->canvas = nullptr;
    m_target->paintContext = nullptr;
    m_target->pixelKind = RasterTarget::kNoCanvasKind;
    m_list.activeDrawTarget = m_outerTarget;
    m_outerTarget = nullptr;
    m_drawing = false;
    canvas->unlock(0);
}

// Gives the drawing a projection sized to the clip for as long as the scope lives, together with
// the object being drawn. The destructor clears both, whichever way the draw ends.
struct BitmapDrawing::ProjectionScope {
    ProjectionScope(BitmapDrawing& drawing, const SObject& object, const SRECT& clip, int32_t scale,
                    const MATRIX& form)
        : drawing(drawing) {
        const int64_t width = int64_t(clip.xmax) - clip.xmin, height = int64_t(clip.ymax) - clip.ymin;
        // Width and height in twips times the scale must fit 32 bits: at scale 4 the limit is
        // 2147483647 / 80 = 26843545 pixels. An empty or larger clip sets up no projection.
        const int64_t limit = INT32_MAX / (int64_t(kTwipsPerPixel) * scale);
        if (width <= 0 || height <= 0 || width > limit || height > limit) return;
        // The copy gives only a starting value, since all six components are replaced: no
        // translation or turn, just twips to anti-aliasing units.
        MATRIX twipsToBitmap = form;
        twipsToBitmap.setComponents(0, 0, double(scale) / kTwipsPerPixel, 0, 0,
                                    double(scale) / kTwipsPerPixel);
        // The view is measured in twips from zero, so a clip of 200 by 100 pixels gives 4000 by
        // 2000 wherever it lies on the canvas.
        drawing.m_clipProjection = std::make_unique<ProjectionParams>(
            twipsToBitmap, scale,
            SRECT{0, int32_t(width * kTwipsPerPixel), 0, int32_t(height * kTwipsPerPixel)},
            ProjectionParams::kDefaultFieldOfViewDegrees);
        drawing.m_drawnObject = &object;
    }
    ~ProjectionScope() {
        drawing.m_clipProjection.reset();
        drawing.m_drawnObject = nullptr;
    }
    BitmapDrawing& drawing;
};

SRECT BitmapDrawing::drawObject(SObject& object, render::Canvas& canvas,
                                const BitmapDrawTransform& transform) {
    // Refused during another draw and also while the list itself is rendering, whose caches are
    // then in use.
    if (m_drawing || m_list.rendering) return noPixels();
    const int32_t scale = scaleOf(transform);
    const ProjectionScope projection(*this, object, transform.clip, scale, transform.matrix);
    RenderClipState state;
    state.matrix = bitmapDeviceMatrix(transform.matrix, scale);
    state.colorTransform = transform.colorTransform;
    // As a container with a blend mode on the stage: the layer is tinted once as a whole.
    if (transform.blendMode > render::kBlendNormalTransparent) {
        state.layers.push(transform.blendMode);
        // Moving the colour transform to the layer and resetting the state keeps it from applying
        // twice. Left on overlapping children, a half alpha would let one show through the other.
        // An object without children keeps the transform in the state.
        if (state.colorTransform.flags != 0 && object.firstChild) {
            RenderClipState::setLayerTransform(state.layers, 0, state.colorTransform);
            state.colorTransform.setIdentity();
        }
    }

    SRECT drawn, clip;
    // An empty subtree reports success without setting the clip, so the area is tested before the
    // clip is read.
    if (!paintSubtree(object, canvas, transform, state, scale, drawn, clip) || isEmptyArea(drawn))
        return noPixels();
    return pixelsOf(drawn, scale, clip);
}

bool BitmapDrawing::drawObjectAt(SObject& object, render::Canvas& canvas, const RenderClipState& state,
                                 int32_t scale, const SRECT* clip) {
    if (m_drawing) return false;
    BitmapDrawTransform whole;
    // Only the clip of this transform is used; matrix, colours and layers come from the caller's
    // state. Without a clip the whole canvas is open to painting.
    whole.clip = clip ? *clip : SRECT{0, canvas.width.get(), 0, canvas.height.get()};
    RenderClipState own = state;
    // A copied state leaves its grid mapping behind; the object's own is wanted here.
    own.hasScale9 = state.hasScale9;
    if (state.hasScale9) own.scale9 = state.scale9;
    SRECT drawn, painted;
    return paintSubtree(object, canvas, whole, own, scale, drawn, painted);
}

bool BitmapDrawing::paintWith(render::Canvas& canvas, int32_t scale,
                              const std::function<void(render::RasterContext&)>& paint) {
    if (m_drawing) return false;
    BitmapDrawTransform whole;
    whole.clip = SRECT{0, canvas.width.get(), 0, canvas.height.get()};
    SRECT clip;
    // If the canvas is empty or cannot be locked, the callback is not run.
    if (!beginPaint(canvas, whole, scale, clip)) return false;
    // m_drawing is set while the callback runs, so it can add to the context but cannot start
    // another draw through this same object.
    paint(*m_context);
    endPaint();
    return true;
}

// The object's own matrix, colour transform, visibility and mask are the caller's
// business: `state` alone places the subtree. Whatever leaves this function, the tree's
// saved render state is put back.
bool BitmapDrawing::paintSubtree(SObject& object, render::Canvas& canvas,
                                 const BitmapDrawTransform& transform, RenderClipState& state, int32_t scale,
                                 SRECT& drawn, SRECT& clip) {
    // Set before placing, because bounds are worked out ahead of beginPaint, which sets it again.
    m_target->antialiasScale = scale;
    std::vector<TreeStateRecord> records;
    struct Restorer {
        BitmapDrawing& drawing;
        // The restorer is declared after the records and so is destroyed before them. It also
        // stands before the save, which covers every return below.
        std::vector<TreeStateRecord>& records;
        ~Restorer() { drawing.restoreObjectTreeState(records); }
    } restorer{*this, records};
    saveObjectTreeState(object, records);
    drawn =
        placeSubtree(object, state.matrix, state.matrix, scale, state.hasScale9 ? &state.scale9 : nullptr);
    // Nothing to draw is still a success; the canvas is not locked and clip is left unset.
    if (isEmptyArea(drawn)) return true;
    if (!beginPaint(canvas, transform, scale, clip)) return false;
    object.update(m_context.get(), state, 0, 0);
    // Flushes before the restorer runs on return, so the caches made for this drawing are freed
    // only after they have been painted.
    endPaint();
    return true;
}

SRECT BitmapDrawing::drawBitmap(render::SBitmapCore& source, render::Canvas& canvas,
                                const BitmapDrawTransform& transform) {
    if (m_drawing || m_list.rendering) return noPixels();
    const int32_t scale = scaleOf(transform);
    const MATRIX toDevice = bitmapDeviceMatrix(transform.matrix, scale);
    // A source 100 pixels wide spans 2000 twips; one too wide for 32 bits is pinned at the largest
    // value.
    const SRECT bounds{0, saturated(int64_t(source.width.get()) * kTwipsPerPixel), 0,
                       saturated(int64_t(source.height.get()) * kTwipsPerPixel)};
    SRECT drawn;
    toDevice.transformRect(bounds, drawn);
    SRECT clip;
    // beginPaint stands last so that it runs only when there is an area to paint, and no early
    // return leaves the canvas locked.
    if (isEmptyArea(bounds) || isEmptyArea(drawn) || !beginPaint(canvas, transform, scale, clip))
        return noPixels();
    // These lists belong to this call, not to a node's cache, and are freed at the end.
    render::RColor* colours = nullptr;
    render::REdge* edges = nullptr;
    BitmapRectangle rectangle{&source, bounds, toDevice, &transform.colorTransform, transform.smoothing,
                              false};
    addBitmapRectangle(m_list.player, &m_list, m_context.get(), rectangle, true, &colours, &edges);
    render::LayerGroupStack layers;
    if (transform.blendMode > render::kBlendNormalTransparent) layers.push(transform.blendMode);
    // Both lists stay empty when there was no memory for the colour, and then no shape is added.
    if (edges && colours) m_context->addShape(edges, colours, 0, layers.count ? &layers : nullptr);
    endPaint();
    // Edges and colours may go only after endPaint, whose flush still paints from them.
    m_list.player->edgeAllocator.freeChain(edges);
    while (render::RColor* colour = colours) {
        // The next link is read before the colour that holds it is deleted.
        colours = colour->nextInShape;
        delete colour;
    }
    // The pixels touched are rounded outward, which also takes in the wider edges of a reduced,
    // smoothed bitmap.
    return pixelsOf(drawn, scale, clip);
}

}  // namespace coreplayer
