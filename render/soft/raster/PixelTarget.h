#pragma once
// What the pixel writers and readers know of the target row they work on. The
// rasterizer's context carries these fields (it derives from this record) and keeps
// them current as it moves from row to row; the run functions read nothing else.
//
// Pixel x of a run is written at rowPointer + (xOffset + x) pixels. No function writes
// or reads a pixel at or beyond pixelEnd(): a run that reaches it is cut there, and
// nothing at all happens while rowPointer is null.

#include <cstdint>

#include "render/soft/raster/RGBI.h"

namespace render {

// Target pixel formats: 16-bit x1r5g5b5, 32-bit opaque, 32-bit with alpha. Other codes
// have no writer, reader or painter, and runs aimed at them are dropped.
enum PixelFormat : int32_t { kPixelFormat15 = 0, kPixelFormat32Opaque = 1, kPixelFormat32Alpha = 2 };
inline constexpr int32_t kPixelFormatCount = 3;

// Bit 0 of a writer's flags forces alpha to 255.
inline constexpr uint32_t kWriteOpaque = 1;

class RasterGlobals;
struct PixelTarget;

using RunWriter = void (*)(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run,
                           uint32_t flags);
using RunReader = void (*)(PixelTarget& target, int32_t xStart, int32_t xEnd, RGBI* run);

struct PixelTarget {
    uint8_t* rowPointer = nullptr;  // the target row being written
    int32_t pixelRow = 0;           // its pixel row number (selects the dither row)
    int32_t xOffset = 0;            // pixels from the row start to x = 0
    int32_t aaScale = 2;            // sub-samples per pixel side: 1, 2, 4, 8 or 16
    uint8_t ditherEnabled = 0;      // 15-bit writes go through the 4x4 dither
    uint8_t readBackTarget = 0;     // compose non-opaque pixels onto the target's own
    uint8_t hasGroups = 0;          // layer groups exist: 32-bit reads take alpha as 255
    uint8_t linearLightAA = 0;      // at scales 8 and 16, average coverage in linear light
    uint8_t* pixelBase = nullptr;   // the canvas's first byte, null when none is bound
    int32_t rowBytes = 0;
    int32_t pixelFormat = kPixelFormat32Alpha;
    int32_t height = 0;
    // When set, the end of the pixels the 32-bit functions respect in place of
    // pixelBase + rowBytes x height (a view into a larger surface).
    uint8_t* explicitPixelEnd = nullptr;
    int32_t swfVersion = 0;    // the effective SWF version at set-up
    int32_t threadIndex = -1;  // -1 on the main thread, else the rendering thread's index
    RunWriter writeRun = nullptr;
    RunReader readRun = nullptr;
    const RasterGlobals* globals = nullptr;

    const uint8_t* pixelEnd() const {
        return pixelBase + int64_t(rowBytes < 0 ? -rowBytes : rowBytes) * height;
    }
    const uint8_t* pixelEnd32() const { return explicitPixelEnd ? explicitPixelEnd : pixelEnd(); }
};

}  // namespace render
