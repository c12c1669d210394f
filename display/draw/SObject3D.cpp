// Display objects in 3D: the projection that applies, the eye-space matrix of an object
// with a 3D transform, its projected drawing (with the 3D objects inside it, which are
// projected through it rather than painted flat) and the way back from a stage or
// device point to the object's own plane.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/RenderClipState.h"
#include "display/draw/Surface3D.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

using Zunder::MATRIX3D;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// The 2D matrices from `object` (included) up to `ancestor` (excluded) as one 3D matrix:
// the object's twips to the ancestor's.
MATRIX3D chainTo(const SObject* object, const SObject* ancestor) {
    MATRIX3D chain;
    for (const SObject* at = object; at && at != ancestor; at = at->parent) {
        MATRIX3D step;
        step.setFromMATRIX(at->matrix);
        MATRIX3D::concat(chain, chain, step);
    }
    return chain;
}

// `m` followed by the matrices of `object` and its ancestors below the stage root,
// outermost first, each one's content moved by its scroll rectangle: the object's
// content as the update walk draws it, into what `m` maps to.
void throughChain(const SObject* object, const SObject* stageRoot, Zunder::MATRIX& m, int32_t aa,
                  bool scrolled = true) {
    if (!object || object == stageRoot) return;
    throughChain(object->parent, stageRoot, m, aa, scrolled);
    Zunder::MATRIX inner = object->matrix, outer = m;
    Zunder::MATRIX::concat(inner, outer, m);
    if (scrolled) object->scrollContent(m, aa);
}

// How far scroll rectangles move `object`'s content in the units `start` maps `top`'s
// twips to: those of `object` and its ancestors below `top`, and `top`'s own with
// `topScrolls`.
SPOINT scrollShift(const SObject* object, const SObject* top, const Zunder::MATRIX& start, int32_t aa,
                   bool topScrolls) {
    Zunder::MATRIX scrolled = start, plain = start;
    if (topScrolls) top->scrollContent(scrolled, aa);
    throughChain(object, top, scrolled, aa);
    throughChain(object, top, plain, aa, false);
    return SPOINT{scrolled.tx - plain.tx, scrolled.ty - plain.ty};
}

// The parent's twips to device AA units, as the object is drawn.
Zunder::MATRIX parentToDevice(const SObject* object) {
    DisplayList& list = object->player->displayList;
    Zunder::MATRIX m = list.stageMatrix;
    throughChain(object->parent, list.getRoot(), m, list.getAntialiasScale());
    return m;
}

// Eye space of `from` to that of `to`: both keep the stage plane where it is, each
// about its own centre at its own focal length.
void rebaseEyeSpace(MATRIX3D& world, const ProjectionParams& from, const ProjectionParams& to) {
    if (&from == &to) return;
    world.setOrAppendTranslation(MATRIX3D::Compose::Append, from.scaledCentreX - to.scaledCentreX,
                                 from.scaledCentreY - to.scaledCentreY, to.focalLength - from.focalLength);
}

// The eye-space matrix of a 3D object on the stage, in the eye space of the projection
// that applies to it: nested in its 3D ancestors' when it has any, else from its
// parents' placement on the stage.
ProjectionParams* worldOf(SObject* object, MATRIX3D& world) {
    ProjectionParams* projection = object->getPerspectiveProjection();
    if (!projection) return nullptr;
    SObject* outer = object->findNearest3DAncestor();
    if (!outer) {
        object->build3DWorldMatrix(parentToDevice(object), SPOINT{0, 0}, *projection, world);
        return projection;
    }
    MATRIX3D outerWorld;
    const ProjectionParams* outerProjection = worldOf(outer, outerWorld);
    if (!outerProjection) return nullptr;
    const MATRIX3D between = chainTo(object->parent, outer);
    MATRIX3D::concat(world, object->matrix3DOrPlacement(), between);
    MATRIX3D::concat(world, world, outerWorld);
    rebaseEyeSpace(world, *outerProjection, *projection);
    return projection;
}

// The eye-space matrix of `child`, a 3D object below `node` whose eye-space matrix
// in `projection`'s eye space is `nodeWorld`, and the projection it is drawn through.
ProjectionParams* childWorldOf(SObject& child, const MATRIX3D& nodeWorld, ProjectionParams& projection,
                               MATRIX3D& childWorld) {
    MATRIX3D::concat(childWorld, child.matrix3DOrPlacement(), nodeWorld);
    ProjectionParams* own = child.getPerspectiveProjection();
    if (!own) return &projection;
    rebaseEyeSpace(childWorld, projection, *own);
    return own;
}

// A flattened container: a 3D object with filters or a blend mode above 1 and a child
// with a 3D surface. It is not projected as a whole; its own drawing and its 3D
// descendants are projected into its surface, which is filtered and composited flat.
bool isFlattened(SObject& node) {
    if (!node.has3DSurface()) return false;
    const bool container =
        isSpriteKind(node.characterType) || node.characterType == int32_t(CharacterType::MainMovieClip);
    if (!container) return false;
    const CachedSurface* surface = node.aux().cachedSurface;
    if (!(surface && surface->filters.count) && node.aux().blendMode <= 1) return false;
    for (SObject* child = node.firstChild; child; child = child->nextSibling)
        if (child->has3DSurface()) return true;
    return false;
}

// A flattened container's own drawing, projected as a plane of its own; none when it
// draws nothing of its own.
CachedSurface* ownPlaneOf(SObject& node) {
    if (!(node.graphics() && node.graphics()->count())) return nullptr;
    CachedSurface* surface = node.ensureCachedSurface();
    return surface ? surface->ensureOwnPlane() : nullptr;
}

// The stage area, AA units, that the 3D descendants of `node` (whose eye-space matrix is
// `nodeWorld`) show, a flattened one's grown by its filters.
SRECT areaBelow(SObject& node, const MATRIX3D& nodeWorld, ProjectionParams& projection, int32_t aa) {
    SRECT area;
    area.setEmpty();
    if (CachedSurface* plane = isFlattened(node) ? ownPlaneOf(node) : nullptr)
        area = plane->projectedArea(node, nodeWorld, projection, aa);
    for (SObject* child = node.firstChild; child; child = child->nextSibling) {
        if (!(child->flags & SObject::kVisible) || (child->flags & SObject::kIsMask) ||
            !child->has3DSurface())
            continue;
        CachedSurface* surface = child->ensureCachedSurface();
        if (!surface) continue;
        MATRIX3D childWorld;
        ProjectionParams& childProjection = *childWorldOf(*child, nodeWorld, projection, childWorld);
        const bool flattened = isFlattened(*child);
        SRECT shown = flattened
                          ? surface->filteredArea(areaBelow(*child, childWorld, childProjection, aa), aa)
                          : surface->projectedArea(*child, childWorld, childProjection, aa);
        if (!shown.isEmpty()) SRECT::setUnion(area, area, shown);
        if (flattened) continue;
        shown = areaBelow(*child, childWorld, childProjection, aa);
        if (!shown.isEmpty()) SRECT::setUnion(area, area, shown);
    }
    return area;
}

// The ray from the eye along `ray` meets the plane of the object's x and y axes at
// origin + a·x + b·y; (a, b) are its local twips.
bool projectRay(const MATRIX3D& world, const double (&ray)[3], SPOINT& local) {
    const double ax[3] = {world.m[0], world.m[1], world.m[2]};
    const double ay[3] = {world.m[4], world.m[5], world.m[6]};
    const double origin[3] = {world.m[12], world.m[13], world.m[14]};
    // a·ax + b·ay − t·ray = −origin, by Cramer's rule.
    auto det3 = [](const double(&p)[3], const double(&q)[3], const double(&r)[3]) {
        return p[0] * (q[1] * r[2] - q[2] * r[1]) - q[0] * (p[1] * r[2] - p[2] * r[1]) +
               r[0] * (p[1] * q[2] - p[2] * q[1]);
    };
    const double negRay[3] = {-ray[0], -ray[1], -ray[2]};
    const double negOrigin[3] = {-origin[0], -origin[1], -origin[2]};
    const double det = det3(ax, ay, negRay);
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double u = det3(negOrigin, ay, negRay) / det;
    const double v = det3(ax, negOrigin, negRay) / det;
    const double t = det3(ax, ay, negOrigin) / det;
    if (!(t > 0.0) || !std::isfinite(u) || !std::isfinite(v)) return false;
    constexpr double kRange = 1073741823.0;
    local = {int32_t(std::lrint(std::clamp(u, -kRange, kRange))),
             int32_t(std::lrint(std::clamp(v, -kRange, kRange)))};
    return true;
}

}  // namespace

// The nearest own projection of the object or an ancestor, placed on the stage; else the
// movie root's default, for an object on a movie root's tree. While a script draws a
// subtree into a bitmap, the subtree's top stands for the root: its objects without a
// projection of their own are seen through the drawing's, about the clip's centre.
ProjectionParams* SObject::getPerspectiveProjection() {
    if (!player) return nullptr;
    const BitmapDrawing* drawing = player->displayList.bitmapDrawer.get();
    ProjectionParams* drawingProjection = drawing ? drawing->clipProjection() : nullptr;
    for (SObject* at = this; at; at = at->parent) {
        if (at->ownProjection) return at->placeOwnProjection();
        if (drawingProjection && at == drawing->drawnObject()) return drawingProjection;
        if (at->characterType == int32_t(CharacterType::MainMovieClip))
            return player->displayList.rootProjection();
    }
    return nullptr;
}

namespace {

// A centre coordinate in pixels as twips an integer holds; NaN 0.
int32_t centreTwips(float pixels) {
    if (!(pixels == pixels)) return 0;
    constexpr double kRange = 1073741823.0;
    return int32_t(std::lrint(std::clamp(double(pixels) * kTwipsPerPixel, -kRange, kRange)));
}

}  // namespace

// The own record with its centre carried from the object's pixels to the stage's, for
// the stage the root movie's frame spans.
ProjectionParams* SObject::placeOwnProjection() {
    DisplayList& list = player->displayList;
    if (!placedProjection) placedProjection = new ProjectionParams(list.stageMatrix);
    ProjectionParams& placed = *placedProjection;
    placed = *ownProjection;
    Zunder::SPOINT centre;
    player->withAncestorMatrices(matrix, this, false)
        .transformPoint(
            Zunder::SPOINT{centreTwips(ownProjection->centreX), centreTwips(ownProjection->centreY)}, centre);
    placed.centreX = float(centre.x) / float(kTwipsPerPixel);
    placed.centreY = float(centre.y) / float(kTwipsPerPixel);
    const SRECT frame = list.projectionFrame();
    const int64_t width =
        frame.isEmpty() ? ProjectionParams::kDefaultStageTwips : int64_t(frame.xmax) - frame.xmin;
    const int64_t height =
        frame.isEmpty() ? ProjectionParams::kDefaultStageTwips : int64_t(frame.ymax) - frame.ymin;
    placed.valid = false;
    placed.update(int32_t(width), int32_t(height), list.getAntialiasScale(), list.stageMatrix);
    return &placed;
}

void SObject::setPerspectiveProjection(const ProjectionParams* record) {
    if (!record) {
        delete ownProjection;
        ownProjection = nullptr;
    } else if (!ownProjection) {
        ownProjection = new ProjectionParams(*record);
    } else if (ownProjection != record) {
        *ownProjection = *record;
    }
    if (ownProjection) ownProjection->valid = false;
    setDirty(kDirty);
}

bool SObject::has3DAncestor() const {
    return findNearest3DAncestor() != nullptr;
}

// A 2D object's chain and the stage root's own matrix are taken in stage twips and
// scaled by AA / 20, a 2D object's content moved as the scroll rectangles of it and its
// ancestors move it; a 3D object's own matrix goes before what its parent gives.
bool SObject::getConcatenatedMatrix3D(MATRIX3D& out, const ProjectionParams* projection) {
    out = MATRIX3D::identity();
    if (projection) {
        if (!has3DSurface() || !player) return false;
        const ProjectionParams* applied = worldOf(this, out);
        if (!applied) return false;
        rebaseEyeSpace(out, *applied, *projection);
        return true;
    }
    const int32_t aa = getAntialiasScale();
    const float toAA = float(aa) / float(kTwipsPerPixel);
    if (!parent) {
        if (!has3DSurface()) return false;
        out = matrix3DOrPlacement();
        for (int axis = 0; axis < 3; ++axis)
            for (int i = 0; i < 3; ++i) out.m[4 * axis + i] *= toAA;
        return true;
    }
    if (has3DSurface()) {
        MATRIX3D outer;
        if (!parent->getConcatenatedMatrix3D(outer, nullptr)) return false;
        MATRIX3D::concat(out, matrix3DOrPlacement(), outer);
        return true;
    }
    if (!player) return false;
    out.setFromMATRIX(player->withAncestorMatrices(matrix, this, false));
    out.setOrAppendScale(MATRIX3D::Compose::Append, toAA, toAA, toAA);
    const SPOINT shift =
        scrollShift(this, player->displayList.getRoot(), CachedSurface::flatMatrix(player, aa), aa, false);
    out.m[12] += float(shift.x);
    out.m[13] += float(shift.y);
    return true;
}

// Local twips through the 3D transform to the parent's twips, through the parents to the
// device raster and on to the stage's own twips, to stage AA units, and about the
// projection centre at the focal length.
void SObject::build3DWorldMatrix(const Zunder::MATRIX& parentToDevice, SPOINT rasterOrigin,
                                 const ProjectionParams& projection, MATRIX3D& world) const {
    MATRIX3D toDevice;
    toDevice.setFromMATRIX(parentToDevice);
    toDevice.m[12] += float(rasterOrigin.x);
    toDevice.m[13] += float(rasterOrigin.y);
    MATRIX3D fromStage;
    fromStage.setFromMATRIX(projection.stageToScreen);
    if (!fromStage.invert()) fromStage = MATRIX3D::identity();
    world = matrix3DOrPlacement();
    MATRIX3D::concat(world, world, toDevice);
    MATRIX3D::concat(world, world, fromStage);
    const float toAA = projection.aaScale / float(kTwipsPerPixel);
    world.setOrAppendScale(MATRIX3D::Compose::Append, toAA, toAA, toAA);
    world.setOrAppendTranslation(MATRIX3D::Compose::Append, -projection.scaledCentreX,
                                 -projection.scaledCentreY, projection.focalLength);
}

// The device point goes back through the stage-to-screen placement onto stage AA units,
// where the eye ray through it starts.
bool SObject::projectDevicePoint(const MATRIX3D& world, const ProjectionParams& projection, double deviceX,
                                 double deviceY, SPOINT& local) {
    const MATRIX3D& toScreen = projection.stageAAToScreen();
    const double a = toScreen.m[0], b = toScreen.m[1], c = toScreen.m[4], d = toScreen.m[5];
    const double linear = a * d - b * c;
    if (linear == 0.0) return false;
    const double sx = deviceX - toScreen.m[12], sy = deviceY - toScreen.m[13];
    const double qx = (d * sx - c * sy) / linear, qy = (a * sy - b * sx) / linear;
    const double ray[3] = {qx - projection.scaledCentreX, qy - projection.scaledCentreY,
                           projection.focalLength};
    return projectRay(world, ray, local);
}

// The stage point is carried onto the device unrounded: a whole device unit is a
// quarter pixel or more, which a turned plane stretches further.
bool SObject::projectStagePoint(SPOINT stageTwips, SPOINT& local) {
    SObject* plane = has3DSurface() ? this : findNearest3DAncestor();
    if (!plane || !player) return false;
    MATRIX3D world;
    const ProjectionParams* projection = worldOf(plane, world);
    if (!projection) return false;
    MATRIX3D toDevice;
    toDevice.setFromMATRIX(player->displayList.stageMatrix);
    const double stage[3] = {double(stageTwips.x), double(stageTwips.y), 0.0};
    double device[3];
    toDevice.transformPoints(stage, device, 1);
    SPOINT onPlane;
    if (!projectDevicePoint(world, *projection, device[0], device[1], onPlane)) return false;
    if (plane == this) {
        local = onPlane;
        return true;
    }
    // From the plane's twips down through the 2D matrices between, the content moved by
    // the scroll rectangles of the plane and the objects between as its surface paints it.
    Zunder::MATRIX toPlane;
    toPlane.setIdentity(player);
    for (SObject* at = this; at && at != plane; at = at->parent) {
        Zunder::MATRIX inner = toPlane, step = at->matrix;
        Zunder::MATRIX::concat(inner, step, toPlane);
    }
    const int32_t aa = getAntialiasScale();
    const SPOINT shift = scrollShift(parent, plane, CachedSurface::flatMatrix(player, aa), aa, true);
    toPlane.tx += int32_t(int64_t(shift.x) * kTwipsPerPixel / aa);
    toPlane.ty += int32_t(int64_t(shift.y) * kTwipsPerPixel / aa);
    Zunder::MATRIX fromPlane;
    if (!toPlane.invert(fromPlane, player)) return false;
    fromPlane.transformPoint(onPlane, local);
    return true;
}

SRECT SObject::projected3DArea(const RenderContext& parentContext, int32_t aaScale) {
    SRECT area;
    area.setEmpty();
    ProjectionParams* projection = has3DSurface() ? getPerspectiveProjection() : nullptr;
    CachedSurface* surface = projection ? ensureCachedSurface() : nullptr;
    if (!surface) return area;
    MATRIX3D world;
    if (has3DAncestor()) {
        projection = worldOf(this, world);
        if (!projection) return area;
    } else {
        build3DWorldMatrix(parentContext.matrix, SPOINT{0, 0}, *projection, world);
    }
    const int32_t aa = aaScale > 0 ? aaScale : player->displayList.getAntialiasScale();
    if (isFlattened(*this)) {
        const SRECT below = areaBelow(*this, world, *projection, aa);
        return below.isEmpty() ? below : surface->filteredArea(below, aa);
    }
    return surface->projectedArea(*this, world, *projection, aa);
}

// At the top of a 3D subtree the device point's ray is followed; below it the point
// lies on the plane of the nearest 3D ancestor, which gives the device point back.
bool SObject::enter3DPlane(const RenderContext& parentContext, RenderContext& context, SPOINT& point) {
    const int32_t aa = getAntialiasScale();
    const double scale = double(aa) / kTwipsPerPixel;
    SObject* outer = nullptr;
    for (SObject* at = parent; at && !outer; at = at->parent)
        if (at->transform3D) outer = at;
    SPOINT local;
    if (!outer) {
        ProjectionParams* projection = getPerspectiveProjection();
        if (!projection) return false;
        MATRIX3D world;
        build3DWorldMatrix(parentContext.matrix, SPOINT{0, 0}, *projection, world);
        if (!projectDevicePoint(world, *projection, point.x, point.y, local)) return false;
    } else {
        MATRIX3D outerWorld, world;
        const ProjectionParams* outerProjection = worldOf(outer, outerWorld);
        const ProjectionParams* projection = outerProjection ? worldOf(this, world) : nullptr;
        if (!projection) return false;
        // The point's place on the outer plane, projected as that plane is drawn, is the
        // device point it was entered with.
        const double onOuter[3] = {point.x / scale, point.y / scale, 0.0};
        double eye[3];
        outerWorld.transformPoints(onOuter, eye, 1);
        Zunder::Vector4 device;
        outerProjection->screenMatrix.projectPointXY(device, float(eye[0]), float(eye[1]), float(eye[2]));
        if (!std::isfinite(device.x) || !std::isfinite(device.y) ||
            !projectDevicePoint(world, *projection, device.x, device.y, local))
            return false;
    }
    context.matrix = CachedSurface::flatMatrix(player, aa);
    point = {int32_t(std::lrint(local.x * scale)), int32_t(std::lrint(local.y * scale))};
    return true;
}

std::optional<bool> SObject::hitTestShapeIn3D(SPOINT device) {
    SObject* top = nullptr;
    for (SObject* at = this; at; at = at->parent)
        if (at->transform3D) top = at;
    if (!top || !player) return std::nullopt;
    RenderContext parentContext;
    parentContext.matrix = parentToDevice(top);
    parentContext.colorTransform.setIdentity();
    Scale9Mapping gridStorage;
    const Scale9Mapping* grid = top->getInheritedScale9Mapping(gridStorage);
    std::vector<SObject*> collected;
    SObject* hit = nullptr;
    top->hitTestTree(hit, parentContext, grid, device, nullptr, true, false, false, &collected);
    for (SObject* object : collected)
        for (SObject* at = object; at; at = at->parent)
            if (at == this) return true;
    return false;
}

namespace {

void draw3DDescendants(SObject& node, const MATRIX3D& nodeWorld, ProjectionParams& projection,
                       render::RasterContext& rasterizer, const RenderClipState& nodeState,
                       uintptr_t clipColour, SPOINT rasterOrigin);

// Projects the 3D descendants of the flattened `node` into its surface, with the colours
// of the chain above them but none of its blend layers, which apply when the surface is
// composited with `nodeState`.
bool drawFlattened(SObject& node, const MATRIX3D& nodeWorld, ProjectionParams& projection,
                   render::RasterContext& rasterizer, const RenderClipState& nodeState, uintptr_t clipColour,
                   SPOINT rasterOrigin) {
    CachedSurface* surface = node.ensureCachedSurface();
    if (!surface) return false;
    const SRECT area = areaBelow(node, nodeWorld, projection, std::max(rasterizer.aaScale, 1));
    RenderClipState inner;
    static_cast<RenderContext&>(inner) = nodeState;
    return surface->renderFlattened(
        node, nodeState, area, rasterizer, clipColour, rasterOrigin,
        [&](render::RasterContext& canvas, SPOINT canvasOrigin) {
            if (CachedSurface* plane = ownPlaneOf(node)) {
                plane->contentChanged = 1;
                plane->render3D(node, inner, nodeWorld, projection, canvas, 0, canvasOrigin);
            }
            draw3DDescendants(node, nodeWorld, projection, canvas, inner, 0, canvasOrigin);
        });
}

// The 3D objects below `node`, whose eye-space matrix is `nodeWorld`, projected through
// it in drawing order; each is painted flat with the colours of the chain above it.
void draw3DDescendants(SObject& node, const MATRIX3D& nodeWorld, ProjectionParams& projection,
                       render::RasterContext& rasterizer, const RenderClipState& nodeState,
                       uintptr_t clipColour, SPOINT rasterOrigin) {
    for (SObject* child = node.firstChild; child; child = child->nextSibling) {
        if (!(child->flags & SObject::kVisible) || (child->flags & SObject::kIsMask)) continue;
        RenderClipState childState = nodeState;
        Zunder::ColorTransform::concat(childState.colorTransform, child->aux().colorTransform);
        MATRIX3D childWorld;
        ProjectionParams* childProjection = &projection;
        if (child->has3DSurface()) {
            childProjection = childWorldOf(*child, nodeWorld, projection, childWorld);
        } else {
            MATRIX3D own;
            own.setFromMATRIX(child->matrix);
            MATRIX3D::concat(childWorld, own, nodeWorld);
        }
        if (child->has3DSurface() && isFlattened(*child)) {
            if (const uint8_t blendMode = child->aux().blendMode;
                blendMode > 1 && childState.layers.count < RenderClipState::kMaxLayers)
                childState.layers.push(blendMode);
            if (drawFlattened(*child, childWorld, *childProjection, rasterizer, childState, clipColour,
                              rasterOrigin))
                child->flags |= SObject::kDrawn;
            continue;
        }
        if (child->has3DSurface()) {
            if (CachedSurface* surface = child->ensureCachedSurface();
                surface && surface->render3D(*child, childState, childWorld, *childProjection, rasterizer,
                                             clipColour, rasterOrigin))
                child->flags |= SObject::kDrawn;
        }
        if (child->firstChild)
            draw3DDescendants(*child, childWorld, *childProjection, rasterizer, childState, clipColour,
                              rasterOrigin);
    }
}

}  // namespace

bool SObject::draw3D(render::RasterContext* rasterizer, const RenderClipState& parentState,
                     const RenderClipState& state, uintptr_t clipColour) {
    if (has3DAncestor()) return true;
    ProjectionParams* projection = rasterizer ? getPerspectiveProjection() : nullptr;
    CachedSurface* surface = projection ? ensureCachedSurface() : nullptr;
    if (!surface) return false;
    const SPOINT origin = paintedRasterOrigin();
    MATRIX3D world;
    build3DWorldMatrix(parentState.matrix, origin, *projection, world);
    if (isFlattened(*this)) {
        if (!drawFlattened(*this, world, *projection, *rasterizer, state, clipColour, origin)) return false;
        flags |= kDrawn;
        return true;
    }
    if (!surface->render3D(*this, state, world, *projection, *rasterizer, clipColour, origin)) return false;
    flags |= kDrawn;
    draw3DDescendants(*this, world, *projection, *rasterizer, state, clipColour, origin);
    return true;
}

}  // namespace coreplayer
