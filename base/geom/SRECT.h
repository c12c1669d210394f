#pragma once
// An axis-aligned rectangle in twips, its fields in the order xmin, xmax, ymin, ymax (not
// x, y, width, height). Edges are inclusive: a rectangle with xmin == xmax is not empty.

#include <cstdint>

namespace Zunder {

struct SRECT {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;
};

static_assert(sizeof(SRECT) == 16);

}  // namespace Zunder
