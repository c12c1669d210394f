#pragma once
// The process-wide tables of the rasterizer, built once by the first rasterizer
// context and read-only afterwards, so rendering threads share them without locks:
// reciprocals that replace divisions, the number of rendering threads, and the
// per-format run functions.

#include <cstdint>

#include "render/soft/raster/PixelTarget.h"

namespace Zunder {
struct MATRIX;
struct SPOINT;
}  // namespace Zunder

namespace render {

using SolidPainter15 = void (*)(PixelTarget& target, const uint16_t pattern[4][4], int32_t xStart,
                                int32_t xEnd);
using SolidPainter32 = void (*)(PixelTarget& target, uint32_t word, int32_t xStart, int32_t xEnd,
                                uint32_t flags);
using PointTransform = void (*)(const Zunder::MATRIX& matrix, const Zunder::SPOINT& p, Zunder::SPOINT& out);

class RasterGlobals {
public:
    static constexpr uint32_t kMaxRenderThreads = 15;

    // Builds the tables unless they exist; the thread count is min(processors, 15).
    void buildTables(uint32_t processorCount);
    bool tablesBuilt() const { return m_tablesBuilt; }

    // 0xFF00 / i, 0 for i = 0: undoes premultiplication as channel x entry >> 8.
    uint32_t ReciprocalAlpha[256];
    // kCurveOne / i (1 / i with the curve fraction bits of FixedPoint.h) and 1.0 / i, 0 for
    // i = 0: the curve stepping of the edge code.
    uint32_t Reciprocal24[513];
    float ReciprocalFloat[513];
    uint32_t renderThreadCount = 1;

    RunWriter runWriters[kPixelFormatCount] = {};
    RunReader runReaders[kPixelFormatCount] = {};
    SolidPainter15 solidPainter15 = nullptr;
    SolidPainter32 solidPainter32 = nullptr;
    PointTransform pointTransform = nullptr;  // the gradients' point transform

    // The writer and reader of a format, null for a format without them.
    RunWriter writerFor(int32_t format) const { return isKnown(format) ? runWriters[format] : nullptr; }
    RunReader readerFor(int32_t format) const { return isKnown(format) ? runReaders[format] : nullptr; }

private:
    static bool isKnown(int32_t format) { return format >= 0 && format < kPixelFormatCount; }
    bool m_tablesBuilt = false;
};

}  // namespace render
