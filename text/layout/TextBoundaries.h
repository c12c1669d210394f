#pragma once
// Extended grapheme cluster and word boundaries of the Unicode text segmentation rules,
// over classes supplied by the caller one position at a time. Boundaries are reported
// before the position they name, for start + 1 to end - 1 (the ends of the text are
// always boundaries).

#include <cstdint>

namespace coreplayer {

struct BoundaryCallbacks {
    void* context = nullptr;
    // `GraphemeBreakClass` or `WordBreakClass` of a position.
    uint32_t (*classAt)(void* context, int32_t position) = nullptr;
    void (*recordBoundary)(void* context, int32_t position) = nullptr;
};

void findGraphemeBoundaries(int32_t start, int32_t end, const BoundaryCallbacks& callbacks);
void findWordBoundaries(int32_t start, int32_t end, const BoundaryCallbacks& callbacks);

}  // namespace coreplayer
