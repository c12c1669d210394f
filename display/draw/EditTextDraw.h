#pragma once
// Edit text (character kind 9): on the software road the node's classic text field is
// drawn into the node's render cache; on the GPU road the field is painted into pixels
// of its own, drawn as a textured rectangle in its place (EditTextGpu.cpp, which paints
// device static text alike).

namespace render {
class GLDrawContext;
struct DrawState;
}  // namespace render

namespace coreplayer {

struct RenderClipState;
struct SObject;

void drawEditText(SObject& object, const RenderClipState& state, int forHitTest);
// False when the field's pixels or their texture cannot be had (nothing is drawn).
bool drawEditTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state);
// Any object as the rasterizer paints it (its update, device text included), into pixels
// of its own under the state's matrix and colour transform, drawn as one textured
// rectangle; false when the pixels or their texture cannot be had.
bool drawPaintedWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state);

}  // namespace coreplayer
