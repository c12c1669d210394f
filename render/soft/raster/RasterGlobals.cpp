/*
 * Fills the shared tables on the first call, reciprocals first, then the thread count and the
 * function pointers; later calls return at the flag.
 */
#include "render/soft/raster/RasterGlobals.h"

#include <algorithm>

#include "base/geom/MATRIX.h"
#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/PixelOutput.h"

namespace render {

namespace {

void transformThroughMatrix(const Zunder::MATRIX& matrix, const Zunder::SPOINT& p, Zunder::SPOINT& out) {
    matrix.transformPoint(p, out);
}

}  // namespace

void RasterGlobals::buildTables(uint32_t processorCount) {
    if (m_tablesBuilt) return;
    ReciprocalAlpha[0] = 0;
    // Alpha 128 gives 65280 / 128 = 510, so a premultiplied 64 becomes 64 x 510 >> 8 = 127.
    for (uint32_t i = 1; i < 256; ++i) ReciprocalAlpha[i] = 0xFF00 / i;
    Reciprocal24[0] = 0;
    ReciprocalFloat[0] = 0.0f;
    // Curve setup clamps its step count to 1..512 and indexes with it, so entry 512 must exist.
    for (uint32_t i = 1; i < 513; ++i) {
        Reciprocal24[i] = uint32_t(kCurveOne / i);
        ReciprocalFloat[i] = float(1.0 / i);
    }
    renderThreadCount = std::min(std::max(processorCount, 1u), kMaxRenderThreads);
    runWriters[kPixelFormat15] = writeRun15;
    runWriters[kPixelFormat32Opaque] = runWriters[kPixelFormat32Alpha] = writeRun32;
    runReaders[kPixelFormat15] = readRun15;
    runReaders[kPixelFormat32Opaque] = runReaders[kPixelFormat32Alpha] = readRun32;
    solidPainter15 = paintSolid15;
    solidPainter32 = paintSolid32;
    pointTransform = transformThroughMatrix;
    m_tablesBuilt = true;
}

}  // namespace render
