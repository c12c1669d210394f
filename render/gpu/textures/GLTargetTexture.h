#pragma once
// A canvas texture the GPU can also draw into, and read back from. Drawing binds it as
// the destination: the stage surface of the GPU mode (`kStorageByRenderInterface`)
// through the display context's own frame, a texture that draws through a target
// (`kDrawsThroughTarget`) through an offscreen render target borrowed from the display
// context's pool with this texture attached, which goes back to the pool when the
// drawing ends. A canvas with neither flag cannot be drawn into.
//
// `gpuDirty` says the GPU copy is newer than any CPU copy: set when the texture is
// made, cleared once the pixels were read back.
//
// Read-back pixels come in GL's order (rows bottom first, bytes R, G, B, A); the copy
// into CPU memory reverses the rows and exchanges red and blue, which is the canvas's
// own layout.

#include <cstdint>

#include "base/geom/SRECT.h"
#include "render/gpu/textures/GLCanvasTexture.h"

namespace render {

class GLRenderTarget;
class SBitmapCore;

class GLTargetTexture : public GLCanvasTexture {
public:
    GLTargetTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags);
    ~GLTargetTexture() override;

    bool realize() override;
    void releaseTexture() override;
    bool hasPixels() override;
    int64_t getByteSize() override { return int64_t(width.get()) * height.get() * 4; }

    // Binds the texture as the drawing destination over `rect` (null: the whole canvas);
    // false when it cannot be drawn into.
    bool beginDraw(const Zunder::SRECT* rect, bool simple);
    // Resolves what was drawn over `rect` into the texture and gives the target back.
    void endDraw(const Zunder::SRECT* rect);
    // Readies a draw of `mode` over `rect` (y down; null: all of it): through the render
    // interface when the display context has one (nothing to bind here), else into
    // this texture with `drawProj` its projection.
    bool beginGpuDraw(uint32_t mode, const Zunder::SRECT* rect);
    // Fills the rectangle with the colour through the render interface; without a
    // rectangle, clears the interface's target to it. True.
    bool fillRect(const Zunder::SRECT* rect, uint32_t argb);
    // Copies width x height pixels at (x, y) of the texture into `destination` in the
    // canvas's layout; false for an area outside the canvas.
    bool readPixels(uint8_t* destination, int32_t destinationRowBytes, int32_t x, int32_t y, int32_t width,
                    int32_t height);
    void clearGpuDirty() { gpuDirty = false; }
    // Copies the rectangle (clamped to the canvas) of what the texture holds into the
    // same place of the display context's scratch texture.
    bool copyToScratch(const Zunder::SRECT& rect);
    // Moves the pixels of the area from (0, 0) to (areaWidth, areaHeight) by (dx, dy),
    // y down, clipped to the canvas on both ends; what the move uncovers keeps its old
    // pixels. The area is copied into the scratch texture and drawn back from there
    // (a texture is never read while it is drawn into). False when the copy or the
    // draw cannot be made.
    bool shiftContents(int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight);
    GPUScroll scrollOnGPU(int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight) override {
        return shiftContents(dx, dy, areaWidth, areaHeight) ? GPUScroll::kScrolled : GPUScroll::kFailed;
    }
    // Brings the bitmap's pixels up to date with the texture: a bitmap without pixels
    // gets 32-bit ones of the texture's size and is always read; one with pixels is
    // read only while the GPU copy is newer. False when the bitmap cannot take the
    // texture's pixels or they cannot be read.
    bool syncToBitmap(SBitmapCore& bitmap);

    // As a bitmap to sample: the scale from pixels to texture coordinates, and binding
    // the texture that holds the result to unit 0.
    const float* samplingScale() const;
    void bindForSampling();

    bool gpuDirty = false;
    float coordScale[2] = {0, 0};
    uint32_t drawMode = 0;
    float drawProj[4] = {0, 0, 0, 0};
    GLRenderTarget* renderTarget = nullptr;
    bool renderTargetSimple = false;
    float renderTexScale[2] = {0, 0};
    GLuint renderTexture = 0;

private:
    void deleteRenderTexture();
    void returnRenderTarget();
};

}  // namespace render
