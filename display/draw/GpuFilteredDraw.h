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
struct RenderContext;

// Draws `object` through its filters. `context` is the object's concatenated state in
// stage units (device pixels times `antialiasScale`); `drawSubtree` draws the object
// and its children with the state it is given. False, with nothing drawn, when the
// object has no filters or they cannot run on the GPU (a filter with no GPU form, a
// layer or pass that cannot be made): the caller then draws the object unfiltered.
bool drawFilteredWithGPU(render::GLDrawContext& gpu, SObject& object, const RenderContext& context,
                         int32_t antialiasScale,
                         const std::function<void(const RenderContext&)>& drawSubtree);

}  // namespace coreplayer
