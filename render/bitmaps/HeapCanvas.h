#pragma once
// A canvas whose pixels are zeroed memory of its own, allocated at construction: the
// pixels of script bitmaps. An allocation that fails (or a size whose byte count does
// not fit 31 bits) leaves a canvas without pixels, which its owner drops.

#include <cstdint>
#include <memory>

#include "render/bitmaps/Canvas.h"

namespace render {

class HeapCanvas final : public Canvas {
public:
    HeapCanvas(CanvasFactory* factory, int32_t width, int32_t height, uint32_t kind);

    bool hasPixels() override { return m_pixels != nullptr; }
    bool lockPixels() override {
        baseAddress = m_pixels.get();
        return m_pixels != nullptr;
    }

private:
    std::unique_ptr<uint8_t[]> m_pixels;
};

}  // namespace render
