// Edit text on the GPU road: the classic text engine draws only through the rasterizer,
// so the field is painted by the display list's bitmap drawing into pixels of its own,
// over the whole device pixels its bounds cover, under the object's colour transform,
// and those pixels are drawn as one textured rectangle in the field's place in the
// object's blend. The pixels and their texture live for this one draw. Static text
// drawn with the device's faces takes the same road, since those faces are drawn by
// the device text context into rasterizer edges.

#include <algorithm>
#include <cstdint>

#include "display/draw/BitmapDrawing.h"
#include "display/draw/EditTextDraw.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "render/bitmaps/HeapCanvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/GLBitmapTexture.h"
#include "render/gpu/GLDrawContext.h"
#include "render/gpu/tess/FillStyle.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

namespace {

// Floor of the minimum and ceiling of the maximum of device units at `scale` a pixel,
// in 64 bits.
int64_t editTextPixelFloor(int64_t units, int32_t scale) {
    return units >= 0 ? units / scale : -((-units + scale - 1) / scale);
}

}  // namespace

bool drawEditTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    if (!object.richEdit()) return true;
    return drawPaintedWithGPU(gpu, object, state);
}

bool drawPaintedWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    const Zunder::SRECT& bounds = object.deviceBounds;
    if (bounds.isEmpty() || bounds.xmin >= bounds.xmax || bounds.ymin >= bounds.ymax) return true;
    const int32_t scale = int32_t(std::max<uint32_t>(gpu.coordinateScale, 1));
    const int64_t x0 = editTextPixelFloor(bounds.xmin, scale), y0 = editTextPixelFloor(bounds.ymin, scale);
    // One pixel more on the far sides, where the field's border is drawn.
    const int64_t x1 = -editTextPixelFloor(-int64_t(bounds.xmax), scale) + 1;
    const int64_t y1 = -editTextPixelFloor(-int64_t(bounds.ymax), scale) + 1;
    // The text engine places the field's glyphs by the field's own place on the stage,
    // so its pixels are those of the frame up to the field's far corner; only the
    // field's rectangle of them is painted and drawn.
    const int64_t largest = gpu.maxTextureSize ? int64_t(gpu.maxTextureSize) : 4096;
    if (x1 <= 0 || y1 <= 0) return true;
    if (x1 > largest || y1 > largest) return false;
    const int32_t width = int32_t(x1), height = int32_t(y1);
    render::HeapCanvas canvas(nullptr, width, height, render::Canvas::kAlpha32);
    if (!canvas.hasPixels()) return false;
    // Painted tinted, as the rasterizer paints the field into the frame: the box, the
    // border and each glyph take the object's colour transform one by one, so a
    // translucent glyph shows the translucent box under it. Tinting the flattened
    // field instead would let the glyphs cover the box.
    RenderClipState painted;
    painted.matrix = state.matrix;
    painted.colorTransform = state.colorTransform;
    const Zunder::SRECT clip{int32_t(std::max<int64_t>(x0, 0)), width, int32_t(std::max<int64_t>(y0, 0)),
                             height};
    if (!object.player->displayList.bitmapDrawing().drawObjectAt(object, canvas, painted, scale, &clip))
        return true;

    render::SBitmapCore pixels;
    pixels.attachCanvas(&canvas, width, height);
    pixels.transparent = 1;
    render::GLBitmapTexture* texture = render::GLBitmapTexture::of(gpu, pixels);
    if (!texture) return false;
    render::BitmapFillStyle fill;
    Zunder::MATRIX toDevice;
    toDevice.setFixedScale(scale << 16, scale << 16);
    fill.setMatrix(toDevice);
    fill.bitmap = texture;
    fill.translucent = 1;
    render::DrawState drawn = state;
    drawn.matrix = Zunder::MATRIX();
    drawn.matrix.setFixedIdentity();
    drawn.colorTransform.setIdentity();
    if (!gpu.setupFill(&drawn, nullptr, 0, &fill, nullptr, 0, nullptr)) return false;
    return gpu.drawRect(float(clip.xmin) * float(scale), float(clip.ymin) * float(scale), float(x1 * scale),
                        float(y1 * scale));
}

}  // namespace coreplayer
