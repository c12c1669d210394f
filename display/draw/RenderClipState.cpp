/*
 * Copies and frees the blend layer stack of a drawing state, whose tint records are heap objects
 * owned by one stack each. Copying a stack duplicates the records, and `releaseLayers` deletes
 * those below `count`, so `count` has to cover every owned record until they are freed.
 */
#include "display/draw/RenderClipState.h"

#include <algorithm>
#include <new>

namespace coreplayer {

using Zunder::ColorTransform;

void RenderClipState::copyFrom(RenderClipState& dst, const RenderClipState& src) {
    dst.matrix = src.matrix;
    dst.colorTransform = src.colorTransform;
    // The old records go while `count` still covers them. `dst` and `src` must be different
    // states, or this would free the records about to be copied.
    releaseLayers(dst.layers);
    dst.layers.count = 0;
    copyLayers(dst.layers, src.layers, 0);
}

// Entries below the new count get their own copies of the source's transform records;
// entries the copy no longer covers keep nothing.
void RenderClipState::copyLayers(Layers& dst, const Layers& src, uint8_t flags) {
    const int n = std::min<int>(src.count, kMaxLayers);
    if (n == 0) {
        releaseLayers(dst);
        dst.count = 0;
        return;
    }
    // Slots above the old count may hold leftover pointers; cleared, they make `setLayerTransform`
    // allocate instead of writing through them. Growing from 2 to 5 clears 2, 3 and 4.
    for (int i = std::min<int>(dst.count, kMaxLayers); i < n; ++i) {
        dst.transforms[i] = nullptr;
        dst.shaders[i] = nullptr;
    }
    for (int i = n; i < std::min<int>(dst.count, kMaxLayers); ++i) clearLayerTransform(dst, i);
    dst.count = uint8_t(n);
    // Nonzero `flags` replace the source's `current`.
    dst.current = flags ? flags : src.current;
    for (int i = 0; i < n; ++i) {
        dst.ids[i] = src.ids[i];
        dst.modes[i] = src.modes[i];
        if (src.transforms[i])
            setLayerTransform(dst, i, *src.transforms[i]);
        else
            clearLayerTransform(dst, i);
        dst.shaders[i] = src.shaders[i];
    }
}

void RenderClipState::setLayerTransform(Layers& layers, int index, const ColorTransform& transform) {
    auto* record = const_cast<ColorTransform*>(layers.transforms[index]);
    if (!record) {
        record = new (std::nothrow) ColorTransform();
        // When allocation fails the slot stays null and the layer has no tint.
        if (!record) return;
        layers.transforms[index] = record;
    }
    *record = transform;
}

void RenderClipState::clearLayerTransform(Layers& layers, int index) {
    delete layers.transforms[index];
    layers.transforms[index] = nullptr;
}

// `count` is left as it was; a stack used further needs it reset by the caller.
void RenderClipState::releaseLayers(Layers& layers) {
    for (int i = 0; i < std::min<int>(layers.count, kMaxLayers); ++i) {
        clearLayerTransform(layers, i);
        layers.shaders[i] = nullptr;
    }
}

}  // namespace coreplayer
