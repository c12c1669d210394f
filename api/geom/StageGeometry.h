#pragma once
// Where a display object sits on the stage, as both script generations' Transform
// objects read it.

#include <cstdint>

#include "base/geom/MATRIX.h"

namespace coreplayer {
struct SObject;
}

namespace Quenvar {

// The object's matrix followed by its ancestors' and the stage's, with the stage's
// anti-aliasing scale s divided out again: the linear part times 20 / s, the
// translation (twips times 20) / s in integers, so the translation reads in stage
// twips. False for an object of no player or with a 3D transform.
bool concatenatedStageMatrix(coreplayer::SObject* node, Zunder::MATRIX& out);

// The object's bounds with its children's on the stage, divided by s: the minimum edges
// truncated toward zero, width and height up to the next whole pixel. Empty bounds give
// a rectangle of no size at the object's origin. False for an object of no player.
struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
bool stagePixelBounds(coreplayer::SObject* node, PixelRect& out);

}  // namespace Quenvar
