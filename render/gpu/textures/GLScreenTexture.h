#pragma once
// The direct mode's screen: a canvas texture with a CPU copy of the whole stage kept
// for its lifetime (`cpuPixels`). A lock packs the locked rectangle at the start of
// that copy, and the unlock uploads the packed rectangle; a canvas whose pixels are
// lent from outside uploads whole rows from them instead.

#include <cstdint>

#include "render/gpu/textures/GLCanvasTexture.h"

namespace render {

class GLScreenTexture final : public GLCanvasTexture {
public:
    using GLCanvasTexture::GLCanvasTexture;
    ~GLScreenTexture() override;

    bool realize() override;
    int64_t getByteSize() override;
    void release() override;

    uint8_t* cpuPixels = nullptr;

protected:
    bool mapPixels() override;
    void flushPixels(bool discard) override;

private:
    void freeCpuPixels();
};

}  // namespace render
