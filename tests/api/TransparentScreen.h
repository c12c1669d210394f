#pragma once
// The compositor of a transparent test stage: a premultiplied memory canvas of a fixed
// size, and the stored words of a script BitmapData, for comparing the two.

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/render/MemoryCanvas.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class TransparentScreen final : public render::IGPUCompositing {
public:
    TransparentScreen(int32_t width, int32_t height)
        : canvas(&factory, width, height, render::Canvas::kAlpha32) {}
    render::Canvas* getCanvas() override { return &canvas; }
    bool beginFrame(int32_t) override { return true; }
    void endFrame() override {}
    uint32_t word(int32_t x, int32_t y) const {
        uint32_t word;
        std::memcpy(&word, canvas.memory.data() + (size_t(y) * canvas.width.get() + x) * 4, 4);
        return word;
    }
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> all(size_t(canvas.width.get()) * canvas.height.get());
        std::memcpy(all.data(), canvas.memory.data(), all.size() * 4);
        return all;
    }

    render::TestCanvasFactory factory;
    render::MemoryCanvas canvas;
};

// The bitmap's pixels as stored, premultiplied for a transparent one.
inline std::vector<uint32_t> storedPixelsOf(Atom bitmapData) {
    render::Canvas& canvas = *static_cast<BitmapDataObject*>(atomObject(bitmapData))->sharedCore()->canvas();
    std::vector<uint32_t> pixels(size_t(canvas.width.get()) * canvas.height.get());
    canvas.lock(nullptr, 0);
    for (int32_t y = 0; y < canvas.height.get(); ++y)
        std::memcpy(pixels.data() + size_t(y) * canvas.width.get(), canvas.getPixelAddress(0, y),
                    size_t(canvas.width.get()) * 4);
    canvas.unlock(render::Canvas::kUnchanged);
    return pixels;
}

}  // namespace Quenvar
