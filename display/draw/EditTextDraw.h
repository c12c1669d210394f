#pragma once
// Edit text (character kind 9): on the software road the node's classic text field is
// drawn into the node's render cache; on the GPU road the field is painted into pixels
// of its own, drawn as a textured rectangle in its place (EditTextGpu.cpp, which paints
// device static text alike).

#include <cstdint>

#include "base/geom/SRECT.h"

namespace render {
class GLDrawContext;
class SBitmapCore;
struct DrawState;
}  // namespace render

namespace coreplayer {

struct RenderClipState;
struct SObject;

// Off (the default), a field whose glyphs lie wholly within the pixels its text area
// covers fully draws them without the text-area clip, which then changes no pixel; on,
// the glyphs always take the clip (the drawing it must match, for comparison).
extern bool clipTextGlyphsAlways;

void drawEditText(SObject& object, const RenderClipState& state, int forHitTest);
// False when the field's pixels or their texture cannot be had (nothing is drawn).
bool drawEditTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state);
// Any object as the rasterizer paints it (its update, device text included), into pixels
// of its own under the state's matrix and colour transform, drawn as one textured
// rectangle; false when the pixels or their texture cannot be had.
bool drawPaintedWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state);
// The pixels of `area` (device pixels) of a bitmap whose top-left pixel lies at device
// pixel (originX, originY), drawn untinted as one textured rectangle of a texel to a pixel
// (`scale` drawing units to the pixel) in the state's blend; false when the bitmap has
// no texture or the rectangle cannot be drawn.
bool drawPixelsWithGPU(render::GLDrawContext& gpu, render::SBitmapCore& pixels,
                       const render::DrawState& state, int32_t originX, int32_t originY,
                       const Zunder::SRECT& area, int32_t scale);

}  // namespace coreplayer
