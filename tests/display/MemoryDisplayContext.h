#pragma once
// A display context over a memory canvas: the compositor the display list draws
// through when no real display exists, for the tests and the benchmark.

#include <cstdint>
#include <cstring>

#include "render/gpu/context/IGPUCompositing.h"
#include "tests/render/MemoryCanvas.h"

namespace rendertest {

class MemoryDisplayContext final : public render::IGPUCompositing {
public:
    MemoryDisplayContext(int32_t width, int32_t height)
        : canvas(&factory, width, height, render::Canvas::kOpaque32) {}
    render::Canvas* getCanvas() override { return &canvas; }
    bool beginFrame(int32_t) override {
        ++frames;
        return true;
    }
    void endFrame() override {}

    uint32_t pixel(int x, int y) const {
        uint32_t word;
        std::memcpy(&word, canvas.memory.data() + (size_t(y) * canvas.width.get() + x) * 4, 4);
        return word | 0xFF000000u;
    }

    render::TestCanvasFactory factory;
    render::MemoryCanvas canvas;
    int frames = 0;
};

}  // namespace rendertest
