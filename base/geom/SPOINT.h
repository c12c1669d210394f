#pragma once
// A point in twips (1/20 pixel); y grows downwards.

#include <cstdint>

namespace Zunder {

struct SPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace Zunder
