#pragma once
// A writer placement for test movies, apart from the rendering fixtures so that tests
// without the picture tools can place characters too.

#include <cstdint>

#include "tools/swf/MovieWriter.h"

namespace rendertest {

// A placement of a character at a depth, translated by (x, y) twips.
inline swfwriter::PlaceObject placement(uint16_t id, uint16_t depth, int32_t x, int32_t y) {
    swfwriter::PlaceObject place;
    place.depth = depth;
    place.characterId = id;
    place.matrix = swfwriter::Matrix{};
    place.matrix->tx = x;
    place.matrix->ty = y;
    return place;
}

}  // namespace rendertest
