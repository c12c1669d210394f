#pragma once
// The drawing state handed down the display tree, one copy per level of the walk: the
// matrix from the object to device coordinates (twips times the AA scale), the colour
// transform gathered so far, and the stack of blend layers the object lies in.
//
// The layer stack holds at most 24 entries, outermost first. An entry opens where an
// object has a blend mode above 1, and every object inside an open layer pushes one
// more; a full stack pushes nothing and deeper objects share the 24th. An entry may
// own a heap colour transform that tints its layer as a whole; each copy of the state
// owns its own records, released with the level (releaseLayers), never shared.

#include <cstdint>

#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "render/soft/raster/LayerGroupStack.h"

namespace coreplayer {

struct RenderClipState : RenderContext {
    using Layers = render::LayerGroupStack;
    static constexpr int kMaxLayers = Layers::kMaxLevels;

    RenderClipState() = default;
    RenderClipState(const RenderClipState& other) : RenderContext(other) {
        copyLayers(layers, other.layers, 0);
    }
    RenderClipState& operator=(const RenderClipState& other) {
        if (this != &other) copyFrom(*this, other);
        return *this;
    }
    ~RenderClipState() { releaseLayers(layers); }

    static void copyFrom(RenderClipState& dst, const RenderClipState& src);
    static void copyLayers(Layers& dst, const Layers& src, uint8_t flags);
    static void setLayerTransform(Layers& layers, int index, const Zunder::ColorTransform& transform);
    static void clearLayerTransform(Layers& layers, int index);
    static void releaseLayers(Layers& layers);

    Layers layers;
    // The scale-9 mapping of the object drawn at this level (its own grid's, or its grid
    // parent's for a shape child) while `hasScale9` is set.
    bool hasScale9 = false;
    Scale9Mapping scale9;
};

}  // namespace coreplayer
