#pragma once
// A display object with filters drawn on the GPU: its subtree is drawn into an
// offscreen layer of its pixel bounds, the layer is run through the object's filter
// chain, and the result is drawn into the current target where the object's pixels lie.
// The subtree's colour transforms are applied while drawing it, before the filters.

#include <cstdint>
#include <functional>

namespace render {
class GLDrawContext;
}  // namespace render

namespace coreplayer {

class SObject;
struct Scale9Mapping;
struct RenderContext;

// Where the current target's origin lies on the stage, in stage units (device pixels
// times the antialiasing scale, whole pixels): (0, 0) for the frame itself, the layer's
// top-left corner inside a filtered object.
struct GpuTargetOrigin {
    int32_t x = 0;
    int32_t y = 0;
};

// Draws `object` through its filters. `parent` is the state of the object's parent
// (`parentScale9` the grid mapping of the parent's drawing, or null) and `context` the
// object's own concatenated state, both in the current target's stage
// units (stage units less `origin`); the layer spans the pixels of the object's
// subtree. `drawSubtree` draws the object and its children with the state it is
// given, in the layer's units, and the layer's origin on the stage. False, with
// nothing drawn, when the object has no filters or they cannot run on the GPU (a
// filter with no GPU form, a layer or pass that cannot be made): the caller then draws
// the object unfiltered.
bool drawFilteredWithGPU(render::GLDrawContext& gpu, SObject& object, const RenderContext& parent,
                         const Scale9Mapping* parentScale9, const RenderContext& context,
                         int32_t antialiasScale, GpuTargetOrigin origin,
                         const std::function<void(const RenderContext&, GpuTargetOrigin)>& drawSubtree);

}  // namespace coreplayer
