/*
 * Draws a display tree through the GPU drawing context, parents before children. `drawTreeWithGPU`
 * enters at `updateChild`, which builds a child's state from its parent's, opens its mask if it
 * has one, and passes it to `drawFilteredWithGPU` or, when that declines, to `update`. `update`
 * draws the object itself, then visits its children, sending mask layers and the siblings they
 * clip through `updateClipBracket`. `drawObjectWithGPU` picks the routine for one object and
 * serves both visible content and mask outlines. The walk shares the current target's origin,
 * swapped only around a filtered subtree, and the context's clip levels, which must be popped once
 * the clipped content is drawn.
 */
#include "display/draw/GpuTreeDraw.h"

#include <algorithm>
#include <memory>

#include "api/text/engine/TextLineDisplayObject.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/ContentVersionSource.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/EditTextDraw.h"
#include "display/draw/GpuFilteredDraw.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/draw/StaticTextDraw.h"
#include "display/draw/VideoDraw.h"
#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "display/node/Scale9Mapping.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ShapeRecordReader.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/MorphShapeRecord.h"
#include "render/gpu/textures/GLBitmapTexture.h"

namespace coreplayer {

using Zunder::ColorTransform;
using Zunder::MATRIX;
using Zunder::SRECT;

namespace {

// The character's own slot for its mesh group (shape and morph characters hold one).
constexpr uint32_t kGpuMeshGroupKey = 0;
constexpr uint8_t kGpuWindingRuleFlag = 0x04;
// Bounds reaching past this on either side make the shape be read in its wide form; -32768 already
// counts as past.
constexpr int32_t kGpuNarrowLimit = 32767;

// What a parent hands down. Each child works on its own copy, so its changes never reach its
// siblings. `scale9` means something only while `hasScale9` is set; otherwise null is passed on in
// its place.
struct GpuWalkState {
    RenderContext context;
    render::BlendModeStack blend;
    bool hasScale9 = false;
    Scale9Mapping scale9;
};

render::DrawState gpuDrawStateOf(const RenderContext& context, const render::BlendModeStack& blend) {
    render::DrawState state;
    state.matrix = context.matrix;
    state.colorTransform = context.colorTransform;
    state.blendStack = blend;
    return state;
}

// True when one whole axis is mapped to nothing, so that an area becomes a line or a point. The
// test is for exact zeros: a very small scale does not count.
bool gpuMatrixCollapses(const MATRIX& m) {
    return (m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0);
}

// No alpha at all is left: the object and what it draws are invisible.
bool gpuLeavesNoAlpha(const ColorTransform& transform) {
    // With `flags` at zero the pairs are not consulted. A zero multiplier with a positive offset
    // still shows, so both must be zero.
    const ColorTransform::Pair& alpha = transform.pairs[ColorTransform::kAlpha];
    return transform.flags != 0 && alpha.multiplier == 0 && alpha.offset == 0;
}

// A shape under a colour transform whose alpha multiplier and offset add up to less
// than one draws nothing.
bool gpuShapeInvisible(const ColorTransform& transform) {
    // Wider than the test above: multiplier 256 with offset -256 sums to 0 and hides the shape,
    // while 256 with -255 sums to 1 and draws.
    const ColorTransform::Pair& alpha = transform.pairs[ColorTransform::kAlpha];
    return transform.flags != 0 && int32_t(alpha.multiplier) + int32_t(alpha.offset) < 1;
}

// Floor of the minimum and ceiling of the maximum, in pixels.
SRECT gpuPixelRect(const SRECT& rect, int32_t antialiasScale) {
    // At a scale of 1 or less the units already are pixels. An empty rectangle goes back as it
    // came, so that it stays empty.
    if (rect.isEmpty() || antialiasScale <= 1) return rect;
    auto down = [&](int32_t v) {
        // Integer division cuts toward zero, so a negative value is rounded by its magnitude: at
        // scale 4, 5 gives 1 and -5 gives -((5 + 3) / 4) = -2. The 64-bit step keeps the negation
        // of the lowest int32 from overflowing.
        return int32_t(v >= 0 ? v / antialiasScale : -((-int64_t(v) + antialiasScale - 1) / antialiasScale));
    };
    // The ceiling is the mirrored floor: at scale 4, 5 gives -down(-5) = 2 and -5 gives -down(5) =
    // -1.
    auto up = [&](int32_t v) { return -down(-v); };
    // The initialiser order is xmin, xmax, ymin, ymax, not corner by corner.
    return SRECT{down(rect.xmin), up(rect.xmax), down(rect.ymin), up(rect.ymax)};
}

bool gpuWideBounds(const SRECT& bounds) {
    return !bounds.isEmpty() && (bounds.xmin < -kGpuNarrowLimit || bounds.ymin < -kGpuNarrowLimit ||
                                 bounds.xmax > kGpuNarrowLimit || bounds.ymax > kGpuNarrowLimit);
}

// The parser over the character's data in its movie's buffer; false when the data is
// not there.
bool gpuOpenCharacterData(SCharacter& shape, SParser& parser) {
    if (!shape.movie || shape.dataPos < 0) return false;
    const SParser& source = shape.movie->parser;
    if (!source.buffer || shape.dataPos > source.bufferLength()) return false;
    // The range is cut to what the buffer holds: position 90 with length 50 in a buffer of 100
    // ends at 100. The sum is taken in 64 bits so that a large length cannot wrap.
    const int64_t end = std::min<int64_t>(int64_t(shape.dataPos) + shape.dataLength, source.bufferLength());
    parser.attachShared(source, shape.dataPos, int32_t(end));
    return true;
}

// The bitmaps a shape's bitmap fills name: the fill bitmaps of the shape's movie, as
// the software reader finds them, each through its texture in the drawing context.
class GpuShapeBitmaps final : public render::ShapeBitmapLookup {
public:
    GpuShapeBitmaps(render::GLDrawContext& gpu, const ScriptPlayer* movie) : m_gpu(gpu), m_movie(movie) {}
    render::TextureSource* bitmapFor(uint16_t characterId, bool* translucent) override {
        render::SBitmapCore* bitmap = m_movie ? m_movie->bitmapForFill(characterId) : nullptr;
        // When there is no bitmap, `translucent` is left untouched.
        return bitmap ? meshTextureOf(m_gpu, *bitmap, translucent) : nullptr;
    }

private:
    render::GLDrawContext& m_gpu;
    const ScriptPlayer* m_movie;
};

// Reads and tessellates the character; null when it cannot be read.
std::unique_ptr<render::MeshCacheEntry> gpuBuildMeshGroup(render::GLDrawContext& gpu, SObject& object) {
    // The object must have a character; `gpuDrawShape` has already dereferenced it before calling
    // here.
    SCharacter& shape = *object.character;
    SParser parser;
    if (!gpuOpenCharacterData(shape, parser)) return nullptr;
    const bool morph = shape.type == CharacterType::MorphShape;
    GpuShapeBitmaps bitmaps(gpu, shape.movie);
    render::ShapeReaderState reader;
    // The reader points at a local, so the lookup serves only while the shape is being read.
    reader.bitmaps = &bitmaps;
    // From DefineShape3 on, and in morph shapes, colours are stored with an alpha byte; a wrong
    // answer here would put the parser out of step with the data.
    reader.withAlpha =
        morph || shape.tagCode == TagCode::DefineShape3 || shape.tagCode == TagCode::DefineShape4;
    // This and the smoothing answer below come from the object whose draw builds the group. Later
    // draws of the same character find the stored group and do not ask again.
    reader.nonZeroWinding = object.getSwfVersion() >= 10 && (shape.shapeFlags & kGpuWindingRuleFlag);
    reader.smoothingAllowed =
        object.parent && (object.parent->aux().displayBits & SObjectAuxiliaryData::kMovieClipFlag);
    reader.morphBitmapMatricesMove = shape.movie && Zunder::prefersFloatMatrices(shape.movie->player);
    const bool wide = gpuWideBounds(shape.bounds);
    if (morph) {
        render::MorphShapeRecorder recorder(&gpu.pathBuilder);
        return render::readMorphShape(reader, recorder, parser, shape.tagCode == TagCode::DefineMorphShape2,
                                      wide);
    }
    return render::readShape(reader, gpu.pathBuilder, parser, shape.tagCode == TagCode::DefineShape4, wide);
}

// True also covers a shape with nothing to show; false means the character could not be read or
// its group could not be stored.
bool gpuDrawShape(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state,
                  const Scale9Mapping* scale9) {
    SCharacter& shape = *object.character;
    const bool morph = shape.type == CharacterType::MorphShape;
    // Only plain shapes are tested here; morph shapes go on to their group whatever the alpha.
    if (!morph && gpuShapeInvisible(state.colorTransform)) return true;
    render::MeshCacheEntry* entry = shape.findGpuCacheEntry(kGpuMeshGroupKey);
    if (!entry) {
        std::unique_ptr<render::MeshCacheEntry> built = gpuBuildMeshGroup(gpu, object);
        if (!built) return false;
        // The plain pointer is taken before ownership moves to the character. Moving the
        // unique_ptr does not move the entry, so the pointer holds after the hand-over.
        entry = built.get();
        if (!shape.addGpuCacheEntry(gpu.meshCache, kGpuMeshGroupKey, std::move(built))) return false;
    }
    // The character type also chose which group was built, so the two casts below must keep
    // following the same test.
    if (morph) {
        auto* group = static_cast<render::MorphMeshGroup*>(entry);
        // Turns the ratio into a fraction: 32768 gives 0.5, and 65535 falls just short of 1.
        return group->draw(&gpu, state, scale9, float(object.aux().ratio) / 65536.0f);
    }
    return static_cast<render::ShapeMeshGroup*>(entry)->draw(&gpu, state, scale9);
}

// A Bitmap display object: its bounds rectangle through the object's matrix (snapped
// as its pixel snapping says), filled with its pixels at 20 twips a pixel, smoothed when
// it asks for smoothing, under the object's colour transform. A mask layer or mask
// fills the rectangle with opaque black coverage instead.
bool gpuDrawBitmap(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    SCharacter& character = *object.character;
    // A missing bitmap or empty bounds counts as success, since there is nothing to draw; only a
    // failed texture, fill setup or rectangle gives false.
    if (!character.bitmapDisplay) return true;
    BitmapDisplayRef& shown = *character.bitmapDisplay;
    render::SBitmapCore* pixels = shown.fillBitmap();
    if (!pixels) return true;
    const SRECT& bounds = character.bounds;
    if (bounds.isEmpty()) return true;
    const bool clipOnly = object.aux().clipDepth != 0 || (object.flags & SObject::kIsMask);
    render::DrawState drawn = state;
    render::SolidFillStyle coverage;
    render::BitmapFillStyle fill;
    // Both styles are declared outside the branch because `style` must still point at a living one
    // when the fill is set up.
    render::FillStyle* style = &coverage;
    // Coverage needs no texture and keeps the unsnapped matrix of `state`.
    if (!clipOnly) {
        render::GLBitmapTexture* texture = render::GLBitmapTexture::of(gpu, *pixels);
        if (!texture) return false;
        drawn.matrix =
            snapBitmapMatrix(shown, state.matrix, int32_t(std::max<uint32_t>(gpu.coordinateScale, 1)));
        MATRIX toTwips;
        // The scale is 16.16 fixed point, so 20 << 16 stands for 20.0: a bitmap 100 pixels wide
        // spans 2000 units of the bounds.
        toTwips.setFixedScale(kTwipsPerPixel << 16, kTwipsPerPixel << 16);
        fill.setMatrix(toTwips);
        fill.bitmap = texture;
        fill.smoothing = shown.smoothing ? 1 : 0;
        fill.translucent = pixels->transparent ? 1 : 0;
        style = &fill;
    }
    if (!gpu.setupFill(&drawn, nullptr, 0, style, nullptr, 0, nullptr)) return false;
    return gpu.drawRect(float(bounds.xmin), float(bounds.ymin), float(bounds.xmax), float(bounds.ymax));
}

// One walk over one tree. It is entered at `updateChild`, so that even the root's matrix, mask,
// blend mode and filters take effect.
class GpuTreeWalk {
public:
    GpuTreeWalk(render::GLDrawContext& gpu, const SRECT& area, int32_t antialiasScale)
        : m_gpu(gpu), m_area(area), m_scale(antialiasScale) {}

    void update(SObject& object, const GpuWalkState& state);
    void updateChild(SObject& child, const GpuWalkState& state);
    // Returns the sibling at which the caller's loop must go on, or null at the end of the list.
    SObject* updateClipBracket(SObject& maskLayer, const GpuWalkState& state);

private:
    bool meetsArea(const SRECT& bounds) const {
        return !bounds.isEmpty() && !m_area.isEmpty() && SRECT::intersects(bounds, m_area);
    }
    // The outline of `mask` and its subtree, each through its own matrix after
    // `context`, into the stencil level being written.
    void drawMaskOutline(SObject& mask, const RenderContext& context);
    // Opens a clip level over `bounds` (stage units) and draws the mask into it; false
    // (nothing opened) when the bounds are empty.
    bool openMask(SObject& mask, const RenderContext& context, const SRECT& bounds);
    // A rectangle of the stage in the current target's units, and the other way.
    SRECT inTarget(const SRECT& stage) const;
    SRECT onStage(const SRECT& target) const;

    render::GLDrawContext& m_gpu;
    // Bounds and the frame's area are kept in stage units; what reaches the drawing
    // context is in the current target's, which inside a filtered object's layer start
    // at the layer's origin.
    SRECT m_area;
    int32_t m_scale;
    // Zero for the frame itself. Stage units less this origin give the current target's units.
    GpuTargetOrigin m_origin;
};

SRECT GpuTreeWalk::inTarget(const SRECT& stage) const {
    if (stage.isEmpty()) return stage;
    return SRECT{stage.xmin - m_origin.x, stage.xmax - m_origin.x, stage.ymin - m_origin.y,
                 stage.ymax - m_origin.y};
}

SRECT GpuTreeWalk::onStage(const SRECT& target) const {
    // A huge edge stands for "unbounded" and must stay recognisable, so such a rectangle is not
    // shifted. Otherwise, with the origin at x = 40, a target edge of 10 becomes 50.
    if (target.isEmpty() || target.xmin <= SRECT::kHugeMin || target.xmax >= SRECT::kHugeMax) return target;
    return SRECT{target.xmin + m_origin.x, target.xmax + m_origin.x, target.ymin + m_origin.y,
                 target.ymax + m_origin.y};
}

void GpuTreeWalk::drawMaskOutline(SObject& mask, const RenderContext& context) {
    mask.flags |= SObject::kDrawn;
    RenderContext own = context;
    SObject::concatState(own, mask.matrix, mask.aux().colorTransform);
    // Coverage must not depend on the mask's colours: a mask with zero alpha would otherwise be
    // skipped as an invisible shape and clip everything away. The reset state is also what the
    // children inherit.
    own.colorTransform.setIdentity();
    // The outline is drawn with no blend levels and no grid mapping. The collapse test applies
    // here for every SWF version, unlike the one in `drawObjectWithGPU`.
    if (mask.character && !gpuMatrixCollapses(own.matrix))
        drawObjectWithGPU(m_gpu, mask, gpuDrawStateOf(own, {}), nullptr);
    for (SObject* child = mask.firstChild; child; child = child->nextSibling) drawMaskOutline(*child, own);
}

// After a true result the caller must call `popClip` once the clipped content is drawn; after
// false it must not.
bool GpuTreeWalk::openMask(SObject& mask, const RenderContext& context, const SRECT& bounds) {
    SRECT clip = bounds;
    SRECT::setIntersection(clip, clip, m_area);
    if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax) return false;
    // The shift into the target comes before the division into pixels. With origin 40 and scale 4,
    // a clip from 50 to 61 becomes 10 to 21, then pixels 2 to 6.
    m_gpu.beginClipMask(gpuPixelRect(inTarget(clip), m_scale));
    drawMaskOutline(mask, context);
    m_gpu.endClipMask();
    return true;
}

void GpuTreeWalk::update(SObject& object, const GpuWalkState& state) {
    const render::BlendModeStack& blend = state.blend;
    // Alpha and erase act on an enclosing layer. Unless the level directly below the top is a
    // layer, the object and its whole subtree are left out.
    if (blend.count > 0) {
        const uint8_t top = blend.modes[blend.count - 1];
        if ((top == render::kGPUBlendAlpha || top == render::kGPUBlendErase) &&
            (blend.count == 1 || blend.modes[blend.count - 2] != render::kGPUBlendLayer))
            return;
    }
    // Only the object's own drawing depends on this test. The children are visited regardless,
    // each tested by its own bounds.
    if (meetsArea(object.deviceBounds)) {
        if (!gpuLeavesNoAlpha(state.context.colorTransform))
            drawObjectWithGPU(m_gpu, object, gpuDrawStateOf(state.context, blend),
                              state.hasScale9 ? &state.scale9 : nullptr);
        // Set even when zero alpha kept the object from being drawn.
        object.flags |= SObject::kDrawn;
    }
    if (object.player->isAborted()) return;
    for (SObject* child = object.firstChild; child;) {
        if (child->aux().clipDepth) {
            // The bracket has already dealt with the siblings it clips and returns the next one,
            // so there is no step forward here.
            child = updateClipBracket(*child, state);
        } else {
            updateChild(*child, state);
            child = child->nextSibling;
        }
        if (object.player->isAborted()) return;
    }
}

void GpuTreeWalk::updateChild(SObject& child, const GpuWalkState& state) {
    // Done before the visibility test, so hidden children and masks take over the parent's raster
    // target too.
    if (child.parent) child.setRasterTarget(child.parent->getRasterTarget());
    // A mask never shows as content; it is drawn only as an outline by the object linked to it.
    if (!(child.flags & SObject::kVisible) || (child.flags & SObject::kIsMask)) return;
    if (child.player->isAborted()) return;
    bool masked = false;
    if (SObject* mask = child.getMaskLink()) {
        RenderContext maskContext;
        // The mask may sit elsewhere in the tree, so its matrix comes from its own parents, not
        // from `state`. The origin is then subtracted to bring it into the current target's units.
        mask->getParentChainMatrix(maskContext, false);
        maskContext.matrix.tx -= m_origin.x;
        maskContext.matrix.ty -= m_origin.y;
        // Both bounds are in stage units, so they can be intersected without regard to the origin.
        SRECT bounds = mask->deviceBounds;
        SRECT::setIntersection(bounds, bounds, child.deviceBounds);
        // A mask that covers nothing of the child hides it wholly.
        if (!openMask(*mask, maskContext, bounds)) return;
        masked = true;
    }
    GpuWalkState childState;
    childState.context = state.context;
    SObject::concatState(childState.context, child.matrix, child.aux().colorTransform);
    childState.hasScale9 = child.getScale9Mapping(state.context.matrix, childState.scale9,
                                                  state.hasScale9 ? &state.scale9 : nullptr) != nullptr;
    childState.blend = state.blend;
    render::BlendModeStack& blend = childState.blend;
    const uint8_t blendMode = child.aux().blendMode;
    // Once any level exists, each descendant adds its own, even with an ordinary mode, so the
    // entry below the top is the direct parent's. With the stack full, the child keeps its
    // parent's levels unchanged.
    if (blend.count < render::BlendModeStack::kMaxLevels && (blendMode > 1 || blend.count)) {
        const uint8_t index = blend.count;
        // The new level starts with the target id of the level below it, or 0 at the bottom.
        blend.targetIds[index] = index ? blend.targetIds[index - 1] : 0;
        blend.modes[index] = blendMode;
        blend.count = uint8_t(index + 1);
    }
    // The mask was opened before this call, so it clips the filtered result in the current target
    // rather than the content of the layer.
    const bool filtered = drawFilteredWithGPU(
        m_gpu, child, state.context, state.hasScale9 ? &state.scale9 : nullptr, childState.context, m_scale,
        m_origin, [&](const RenderContext& moved, GpuTargetOrigin layerOrigin) {
            GpuWalkState inLayer = childState;
            inLayer.context = moved;
            // The grid's cells move into the layer with the state.
            if (inLayer.hasScale9) {
                // The grid has its own matrix and must shift by the same amount: if the state's tx
                // went from 500 to 300, the grid's tx drops by 200 too.
                Zunder::MATRIX& placed = inLayer.scale9.objectMatrix;
                placed.tx += moved.matrix.tx - childState.context.matrix.tx;
                placed.ty += moved.matrix.ty - childState.context.matrix.ty;
            }
            // The outer origin may itself belong to a layer when filtered objects are nested, so
            // it is saved and put back rather than reset to zero.
            const GpuTargetOrigin outer = m_origin;
            m_origin = layerOrigin;
            update(child, inLayer);
            m_origin = outer;
        });
    if (!filtered) update(child, childState);
    if (masked) m_gpu.popClip();
}

// Draws the later siblings up to the mask layer's clip depth inside its outline. With clip depth 5
// and siblings at depths 3, 5 and 8, the first two are clipped and the one at 8 is returned. This
// relies on siblings being linked in rising depth.
SObject* GpuTreeWalk::updateClipBracket(SObject& maskLayer, const GpuWalkState& state) {
    const int32_t clipDepth = maskLayer.aux().clipDepth;
    auto afterBracket = [&] {
        SObject* next = maskLayer.nextSibling;
        while (next && next->depth <= clipDepth) next = next->nextSibling;
        return next;
    };
    // A field's pixels cannot write a clip level: its siblings are visited unclipped.
    if (maskLayer.characterType == int32_t(CharacterType::EditText)) return maskLayer.nextSibling;
    // A sprite placed as a clip clips by its subtree, which its own bounds leave out.
    SRECT maskBounds = maskLayer.deviceBounds;
    if (maskLayer.firstChild) {
        // The computed bounds are in the current target's units and must be moved to the stage
        // before they meet `m_area`. If they cannot be computed, the mask counts as unbounded, so
        // that nothing is cut by mistake.
        if (maskLayer.computeDeviceBounds(state.context, maskBounds))
            maskBounds = onStage(maskBounds);
        else
            maskBounds = SRECT{SRECT::kHugeMin, SRECT::kHugeMax, SRECT::kHugeMin, SRECT::kHugeMax};
    }
    // An empty mask layer does not clip: its siblings are drawn as usual. One that has bounds but
    // lies outside the area hides its siblings instead, so they are skipped.
    if (maskBounds.isEmpty()) return maskLayer.nextSibling;
    if (!meetsArea(maskBounds)) return afterBracket();
    // The clip reaches as far as the clipped siblings do, inside the mask.
    SRECT clipped;
    // The union has to start from the empty rectangle, or the starting value would count as
    // covered.
    clipped.setEmpty();
    for (SObject* sibling = maskLayer.nextSibling; sibling && sibling->depth <= clipDepth;
         sibling = sibling->nextSibling) {
        // A nested mask layer shows no pixels of its own, so it does not widen the clip.
        if (sibling->aux().clipDepth) continue;
        SRECT bounds;
        if (sibling->computeDeviceBounds(state.context, bounds, state.hasScale9 ? &state.scale9 : nullptr))
            bounds = onStage(bounds);
        else
            bounds = SRECT{SRECT::kHugeMin, SRECT::kHugeMax, SRECT::kHugeMin, SRECT::kHugeMax};
        SRECT::setUnion(clipped, clipped, bounds);
    }
    SRECT::setIntersection(clipped, clipped, maskBounds);
    // No overlap between mask, siblings and area leaves nothing to show, so the whole bracket is
    // passed over.
    if (!openMask(maskLayer, state.context, clipped)) return afterBracket();
    SObject* sibling = maskLayer.nextSibling;
    while (sibling && sibling->depth <= clipDepth) {
        if (sibling->aux().clipDepth) {
            sibling = updateClipBracket(*sibling, state);
        } else {
            updateChild(*sibling, state);
            sibling = sibling->nextSibling;
        }
        // Leaves the loop rather than the method, so that the clip level opened above is still
        // popped.
        if (maskLayer.player->isAborted()) break;
    }
    m_gpu.popClip();
    return sibling;
}

}  // namespace

// True means drawn or nothing to draw; false means that drawing failed. A graphics list takes
// precedence over the character.
bool drawObjectWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state,
                       const Scale9Mapping* scale9) {
    if (GraphicsCommandList* list = object.graphics()) {
        // Below SWF 8 a collapsed matrix does not stop the drawing.
        if (object.getSwfVersion() >= 8 && gpuMatrixCollapses(state.matrix)) return true;
        if (object.player->isAborted()) return true;
        return list->drawWithGPU(gpu, state, scale9, object.getSwfVersion() >= 13);
    }
    SCharacter* character = object.character;
    if (!character) return true;
    if (character->movie && !character->movie->keepsArrivedData()) return true;
    if (object.getSwfVersion() >= 8 && gpuMatrixCollapses(state.matrix)) return true;
    if (object.player->isAborted()) return true;
    if (object.characterType == int32_t(CharacterType::Shape) ||
        object.characterType == int32_t(CharacterType::MorphShape))
        return gpuDrawShape(gpu, object, state, scale9);
    if (object.characterType == int32_t(CharacterType::BitmapDataInstance))
        return gpuDrawBitmap(gpu, object, state);
    if (object.characterType == int32_t(CharacterType::VideoStream))
        return drawVideoWithGPU(gpu, object, state);
    if (object.characterType == int32_t(CharacterType::EditText))
        return drawEditTextWithGPU(gpu, object, state);
    if (object.characterType == int32_t(CharacterType::TextLine)) {
        auto* line = dynamic_cast<TextLineDisplayObject*>(&object);
        // An object of this type that is not a `TextLineDisplayObject` counts as having nothing to
        // draw.
        return !line || line->drawWithGPU(gpu, state);
    }
    if (object.characterType == int32_t(CharacterType::Text)) {
        if (staticTextTakesDeviceRoadOnGPU(gpu, object)) return drawPaintedWithGPU(gpu, object, state);
        if (drawStaticTextWithGPU(gpu, object, state)) return true;
        // Of the kinds handled here, only static text reports its failure to the player as a
        // resource limit as well.
        object.player->signalResourceLimitHit();
        return false;
    }
    // Other kinds have no drawing of their own at this point; their children are drawn by the
    // walk.
    return true;
}

render::TextureSource* meshTextureOf(render::GLDrawContext& gpu, render::SBitmapCore& bitmap,
                                     bool* translucent) {
    render::GLBitmapTexture* texture = render::GLBitmapTexture::of(gpu, bitmap);
    if (!texture) return nullptr;
    // Marked before the texture is handed out, so each texture obtained through here carries the
    // mark.
    texture->markSampledByMesh();
    if (translucent) *translucent = bitmap.transparent != 0;
    return texture;
}

void drawTreeWithGPU(render::GLDrawContext& gpu, SObject& root, const RenderContext& stage, const SRECT& area,
                     int32_t antialiasScale) {
    GpuTreeWalk walk(gpu, area, antialiasScale);
    GpuWalkState state;
    state.context = stage;
    // The walk starts with no blend levels, no grid and a zero origin. The root's own matrix is
    // concatenated onto `stage`, so `stage` must not already contain it.
    walk.updateChild(root, state);
}

}  // namespace coreplayer
