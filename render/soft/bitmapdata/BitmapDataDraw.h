#pragma once
// A bitmap's pixels drawn into another canvas through an affine map of pixel
// coordinates: the path display objects that show a bitmap take until bitmap fills
// carry them through the rasterizer. Each target pixel whose centre the inverse map
// carries inside the bitmap takes the bitmap's pixel there (nearest), or with
// `smoothing` the bilinear blend of the four around it (edges clamped), and is
// composited over the target by the canvas row functions: premultiplied sources blend,
// opaque ones replace.
//
// Target pixels are visited only inside `clip` and the target, and the map's corners
// are bounded in doubles before any integer is made, so no map, however large, makes
// a pixel address outside either canvas.

#include "base/geom/FloatMatrix.h"
#include "base/geom/SRECT.h"

namespace render {

class Canvas;

// False when nothing was drawn: an empty clip, a map that collapses the bitmap, a kind
// without a row function, or a canvas that refuses its lock.
bool drawBitmapPixels(Canvas& target, const Zunder::SRECT& clip, Canvas& source,
                      const Zunder::FloatMatrix& map, bool smoothing);

}  // namespace render
