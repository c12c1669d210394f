/*
 * Resamples by walking the destination rows and picking for each a source row, then its pixels,
 * with the accessors converting layouts on the way.
 */
#include "render/gpu/textures/RowScaler.h"

#include <algorithm>

namespace render {

namespace {

constexpr uint32_t kChunkPixels = 256;

// Rounds down, which keeps the last index inside the source: from 2 to 3 pixels the step is 512 /
// 3 = 170, and columns 0, 1, 2 read source pixels 0, 0, 1.
uint64_t stepFor(uint32_t sourceSize, uint32_t destinationSize) {
    return destinationSize == 0 ? 0 : (uint64_t(sourceSize) << 8) / destinationSize;
}

}  // namespace

bool scaleRows(PixelAccessor& source, PixelAccessor& destination) {
    if (destination.height == 0 || source.width == 0 || source.height == 0) return true;
    uint64_t horizontalStep = stepFor(source.width, destination.width);
    uint64_t verticalStep = stepFor(source.height, destination.height);
    uint32_t buffer[kChunkPixels];
    for (uint32_t row = 0; row < destination.height; ++row) {
        uint32_t sourceRow = uint32_t((row * verticalStep) >> 8);
        if (source.width != destination.width) {
            for (uint32_t column = 0; column < destination.width; ++column) {
                uint32_t pixel;
                source.readRow(uint32_t((column * horizontalStep) >> 8), sourceRow, &pixel, 1);
                destination.writeRow(column, row, &pixel, 1);
            }
            continue;
        }
        for (uint32_t x = 0; x < source.width; x += kChunkPixels) {
            // The last chunk takes the rest, so `buffer` never overflows: a width of 600 goes as
            // 256, 256 and 88.
            uint32_t count = std::min(kChunkPixels, source.width - x);
            source.readRow(x, sourceRow, buffer, count);
            destination.writeRow(x, row, buffer, count);
        }
    }
    return true;
}

}  // namespace render
