#pragma once
// The display context of the direct render mode: the software rasterizer draws the
// stage into the screen texture's CPU copy, whose unlocks upload what changed, and a
// present clears the drawable and draws the screen texture into it as one textured
// quad, the stage's source rectangle onto its place in the view (letterboxed full
// screen).
//
// The screen texture is replaced whenever the stage size changes, and after a lost GL
// context once `recreatePending` asks for it.

#include <cstdint>
#include <memory>

#include "render/gpu/context/GLES2DisplayContext.h"

namespace render {

class GLScreenTexture;

class GLES2DirectDisplayContext final : public GLES2DisplayContext {
public:
    static constexpr uint32_t kScreenTextureFlags = 0x4840;

    // `width` x `height` is the stage, the drawable size the GL context's.
    GLES2DirectDisplayContext(DisplayContextView* view, int32_t width, int32_t height, int32_t drawableWidth,
                              int32_t drawableHeight);
    ~GLES2DirectDisplayContext() override;

    Canvas* getCanvas() override;
    uint32_t getRenderKind() override { return kDirectRender; }
    bool preservesContents() override { return true; }
    // False when the drawable cannot be configured; a new stage size (or a pending
    // recreation) replaces the screen texture, which is realized.
    bool resize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight) override;
    // A CPU bitmap surface for kMemoryBacked flags; null otherwise and for video surfaces.
    std::unique_ptr<Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t kind,
                                                uint32_t flags) override;
    // The base set-up, then the screen texture's storage; false without one.
    bool initGL() override;
    void releaseGL() override;

    GLScreenTexture* screen() const { return screenTexture.get(); }
    // The quad program the screen texture is drawn with: its bytes reach GL in the
    // canvas's order (blue first) unless uploaded as BGRA.
    int32_t screenProgramKind() const;

    bool screenBlend = false;

protected:
    void beginPresentedFrame() override;
    void finishPresentedFrame() override;

private:
    std::unique_ptr<GLScreenTexture> screenTexture;
};

}  // namespace render
