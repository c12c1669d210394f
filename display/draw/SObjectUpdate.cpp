// The update walk: each object that meets the rasterizer's dirty area is drawn and its
// lists handed to the rasterizer with the clip that applies; ordinary children get
// their drawing state from updateChild, and mask layers placed with a clip depth open a
// bracket (updateClipBracket) that clips the following siblings up to that depth.
//
// The rasterizer here paints into a canvas it owns no direct device for, so the
// solid-rectangle fast path and the flushes around blend layers never arise; blend
// layers are handed to the rasterizer as the state's layer stack.

#include "devtools/PlayerTelemetry.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "text/layout/DeviceTextContext.h"
#include "text/layout/DeviceTextRenderer.h"

namespace coreplayer {

using render::RColor;
using Zunder::ColorTransform;

namespace {

constexpr uint32_t kSurfacePass = 0x1;
bool makesInvisible(const ColorTransform& transform) {
    const ColorTransform::Pair& alpha = transform.pairs[ColorTransform::kAlpha];
    return transform.flags != 0 && alpha.multiplier == 0 && alpha.offset == 0;
}

// The region names of the update walk's work.
constexpr const char* kObjectRegion = ".rend.update.object";
constexpr const char* kScale9ObjectRegion = ".rend.update.object.scale9";

}  // namespace

// A shape child of an object with a grid meets the dirty area also when the parent's
// grid bounds do, taken as they stand in the parent's own coordinates.
bool SObject::meetsDirtyByParentGrid(render::RasterContext* rasterizer) {
    if (!isShapeChildOfGrid()) return false;
    Zunder::SRECT gridBounds;
    parent->getScale9Bounds(gridBounds);
    return rasterizer->intersectsDirtyRect(gridBounds);
}

SObject* SObject::getMaskLink() const {
    SObject* partner = aux().maskPartner;
    if (!partner || !(partner->flags & kIsMask)) return partner;
    for (const SObject* above = partner->parent; above; above = above->parent)
        if (above->flags & kIsMask) return nullptr;
    if (partner == this || isDescendantOf(partner)) return nullptr;
    return partner;
}

// Builds the object's render cache: text without embedded outlines through the device
// road when it takes it (its glyph edges join the cache), anything else as vectors.
void SObject::drawWithDeviceText(render::RasterContext* rasterizer, const RenderClipState& state,
                                 uintptr_t clipColour) {
    const bool cacheEmpty = !edgeCache && !colorList;
    DisplayList* list = paintList();
    if (cacheEmpty && characterType == int32_t(CharacterType::Text) && !clipColour &&
        list->deviceStaticText) {
        DeviceTextContext context(player, list, rasterizer, &edgeCache, &colorList, 0, rasterizer->aaScale);
        CGClipScope scope(&context, nullptr);
        if (drawStaticTextDevice(state, &scope)) return;
        freeCache();
    } else if (characterType == int32_t(CharacterType::EditText) && list->hasDeviceText && richEdit() &&
               drawTextFieldDevice(state, nullptr, clipColour)) {
        return;
    }
    draw(state, 0, 0);
}

// Draws the object when it meets the dirty area, then visits the children in order.
// While the player's telemetry records regions, the object's drawing is reported with
// the area it was drawn in, under the grid's name when only its parent's grid bounds
// met the dirty area.
void SObject::update(render::RasterContext* rasterizer, RenderClipState& state, uintptr_t clipColour,
                     uint32_t passFlags) {
    PlayerTelemetry* telemetry =
        player->telemetry && player->telemetry->recordsRegions() ? player->telemetry : nullptr;
    const uint64_t start = telemetry ? telemetry->regionStartTime() : 0;
    bool drawSelf = rasterizer->intersectsDirtyRect(deviceBounds);
    const bool foundByGrid = !drawSelf && meetsDirtyByParentGrid(rasterizer);
    drawSelf = drawSelf || foundByGrid;
    if (!(passFlags & kSurfacePass)) {
        if (!drawSelf) {
            if (firstChild && state.layers.count >= 1 && state.layers.count <= RenderClipState::kMaxLayers)
                rasterizer->pushLayerId(state.layers);
        } else if (makesInvisible(state.colorTransform)) {
            flags |= kDrawn;
        } else if (character && character->bitmapDisplay) {
            Zunder::MATRIX placed = state.matrix;
            if (!drawBitmapDirect(*this, *rasterizer, placed, state, clipColour, false)) {
                draw(state, 0, 0);
                if (player->isAborted()) return;
                addRenderCacheShapes(rasterizer, clipColour, state.layers.count ? &state.layers : nullptr);
            }
            flags |= kDrawn;
        } else {
            drawWithDeviceText(rasterizer, state, clipColour);
            if (player->isAborted()) return;
            addRenderCacheShapes(rasterizer, clipColour, state.layers.count ? &state.layers : nullptr);
            flags |= kDrawn;
        }
    }
    for (SObject* child = firstChild; child;) {
        if (child->aux().clipDepth) {
            child = child->updateClipBracket(rasterizer, state, clipColour, passFlags);
        } else {
            child->updateChild(rasterizer, state, clipColour, passFlags);
            child = child->nextSibling;
        }
        if (player->isAborted()) return;
    }
    const bool drawn = drawSelf && !(passFlags & kSurfacePass);
    if (telemetry && (drawn || deviceBounds.isEmpty()) && !(needsSurface() && aux().cachedSurface))
        telemetry->recordRegion(foundByGrid ? kScale9ObjectRegion : kObjectRegion, *this, deviceBounds,
                                start);
}

// Gives the child its drawing state: its mask as a clip, its matrix and colour
// transform after the parent's, its scale-9 mapping when a grid applies, and a blend
// layer when it opens one or lies in one. A container with a blend mode takes its
// colour transform onto its layer, so the layer
// is tinted once as a whole.
void SObject::updateChild(render::RasterContext* rasterizer, const RenderClipState& state,
                          uintptr_t clipColour, uint32_t passFlags) {
    if (parent) setRasterTarget(parent->getRasterTarget());
    if (!(flags & kVisible) || (flags & kIsMask)) return;
    if (player->isAborted()) return;
    if (SObject* mask = getMaskLink(); mask && !(passFlags & kSurfacePass))
        drawMaskTree(rasterizer, mask, clipColour, nullptr);
    RenderClipState childState = state;
    concatState(childState, matrix, aux().colorTransform);
    childState.hasScale9 = getScale9Mapping(state.matrix, childState.scale9,
                                            state.hasScale9 ? &state.scale9 : nullptr) != nullptr;
    const uint8_t blendMode = aux().blendMode;
    RenderClipState::Layers& layers = childState.layers;
    if (layers.count < RenderClipState::kMaxLayers && (blendMode > 1 || layers.count)) {
        const int index = layers.count;
        layers.push(blendMode);
        if (childState.colorTransform.flags != 0 && firstChild && blendMode > 1) {
            RenderClipState::setLayerTransform(layers, index, childState.colorTransform);
            childState.colorTransform.setIdentity();
        }
    }
    if (!(passFlags & kSurfacePass) && has3DSurface() && draw3D(rasterizer, state, childState, clipColour))
        return;
    if (!(passFlags & kSurfacePass) && needsSurface() &&
        drawCachedSurface(rasterizer, childState, clipColour))
        return;
    // Drawn directly: inside its scroll rectangle and over its opaque background.
    uintptr_t contentClip = clipColour;
    if (!(passFlags & kSurfacePass) && hasSurfaceGeometry())
        if (CachedSurface* surface = ensureCachedSurface())
            surface->addGeometry(*this, childState, *rasterizer, contentClip);
    scrollContent(childState.matrix, rasterizer->aaScale);
    update(rasterizer, childState, contentClip, passFlags);
}

bool SObject::drawCachedSurface(render::RasterContext* rasterizer, const RenderClipState& state,
                                uintptr_t clipColour) {
    if (!rasterizer) return false;
    CachedSurface* surface = ensureCachedSurface();
    if (!surface || !surface->render(*this, state, *rasterizer)) return false;
    surface->composite(*rasterizer, state, clipColour);
    flags |= kDrawn;
    return true;
}

// The clip depth d of this mask layer bounds its bracket: the following siblings of
// depth at most d are drawn clipped by the mask. Returns the first sibling after it.
SObject* SObject::updateClipBracket(render::RasterContext* rasterizer, const RenderClipState& state,
                                    uintptr_t clipColour, uint32_t passFlags) {
    const int32_t clipDepth = aux().clipDepth;
    auto afterBracket = [&] {
        SObject* next = nextSibling;
        while (next && next->depth <= clipDepth) next = next->nextSibling;
        return next;
    };
    if (!(passFlags & kSurfacePass)) {
        if (firstChild) {
            uintptr_t ownClip = clipColour;
            drawMaskTree(rasterizer, this, ownClip, &state);
        } else {
            if (deviceBounds.isEmpty()) return nextSibling;
            if (!rasterizer->intersectsDirtyRect(deviceBounds)) return afterBracket();
            RenderClipState maskState = state;
            concatState(maskState, matrix, aux().colorTransform);
            draw(maskState, 0, 0);
            if (!colorList || colorList->kind != RColor::kClip) return nextSibling;
            flags |= kDrawn;
            rasterizer->addShape(edgeCache, colorList, clipColour ? clipColour : RColor::kEndOfClipChain,
                                 nullptr);
        }
    }
    const uintptr_t bracketClip = reinterpret_cast<uintptr_t>(colorList);
    SObject* sibling = nextSibling;
    while (sibling && sibling->depth <= clipDepth) {
        if (sibling->aux().clipDepth) {
            sibling = sibling->updateClipBracket(rasterizer, state, bracketClip, passFlags);
        } else {
            sibling->updateChild(rasterizer, state, bracketClip, passFlags);
            sibling = sibling->nextSibling;
        }
        if (player->isAborted()) return nullptr;
    }
    return sibling;
}

}  // namespace coreplayer
