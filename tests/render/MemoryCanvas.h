#pragma once
// A canvas over plain memory for the tests: it maps its buffer when locked and counts
// the maps and flushes. Rows may be presented bottom-up.

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/bitmaps/Canvas.h"

namespace render {

struct TestCanvasFactory final : CanvasFactory {
    Zunder::SpinLock& canvasSpinLock() override { return spinLock; }
    Zunder::SpinLock spinLock;
};

class MemoryCanvas final : public Canvas {
public:
    MemoryCanvas(CanvasFactory* factory, int32_t width, int32_t height, uint32_t kind, bool bottomUp = false)
        : Canvas(factory, width, height, kind, kMemoryBacked), bottomUp(bottomUp) {
        memory.assign(size_t(width) * height * (bitsPerPixel(kind) / 8), 0);
        rowBytes = width * (bitsPerPixel(kind) / 8);
    }

    bool hasPixels() override { return true; }
    bool isBottomUp() override { return bottomUp; }
    bool lockPixels() override {
        ++maps;
        baseAddress = memory.data();
        return true;
    }
    void unlockPixels(uint32_t) override { ++flushes; }
    // The 32-bit pixel at (x, y) of the memory as it lies (row 0 first): ARGB.
    uint32_t wordAt(int32_t x, int32_t y) const {
        uint32_t word = 0;
        std::memcpy(&word, memory.data() + size_t(y) * size_t(getRowBytes()) + size_t(x) * 4, 4);
        return word;
    }

    std::vector<uint8_t> memory;
    bool bottomUp;
    int maps = 0;
    int flushes = 0;
};

}  // namespace render
