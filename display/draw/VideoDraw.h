#pragma once
// Drawing a video object (character kind 10): its frame bitmap
// (SObjectAuxiliaryData::videoBitmap), stretched over the character's rectangle and
// never smoothed. Embedded video is first decoded up to the object's frame (its ratio):
// from the frame after the last decoded one, or after a jump from the nearest key frame
// at or before the target.

#include <cstdint>

namespace render {
class GLDrawContext;
class SBitmapCore;
struct DrawState;
}  // namespace render

namespace coreplayer {

struct RenderClipState;
struct SObject;

void drawVideoFrame(SObject& node, const RenderClipState& state, bool forHitTest);
// The GPU road: the frame bitmap as a texture over the character's rectangle (a mask
// fills it with coverage); false when the drawing context refused it.
bool drawVideoWithGPU(render::GLDrawContext& gpu, SObject& node, const render::DrawState& state);
// Makes the object's frame bitmap a cleared `width` x `height` bitmap of `format`
// unless it already is one (the object's render cache is freed when it changes); null
// for a size of 32767 or more (an existing bitmap's pixels are then released) or when
// memory runs out.
render::SBitmapCore* prepareVideoBitmap(SObject& node, int32_t width, int32_t height, bool alpha,
                                        int32_t format);
// Brings the object's frame bitmap to its embedded video's current frame; nothing for a
// video without embedded frames or a codec without a decoder here.
void decodeEmbeddedVideo(SObject& node);

}  // namespace coreplayer
