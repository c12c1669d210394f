#pragma once
// A native view drawn into a BitmapData's own pixels: a CoreGraphics bitmap context over
// the canvas (32-bit pixels only, premultiplied BGRA in memory), flipped so user space
// has its origin at the bitmap's top left with y down, scaled from the view's points to
// the bitmap's pixels; afterwards the whole bitmap is marked changed. False, with the
// pixels as they were, when the bitmap has no 32-bit canvas, cannot be locked or the
// context cannot be made.

#include <functional>

#include "host/coregraphics/CGBitmapContext.h"

namespace Quenvar {
class BitmapDataObject;
}

namespace ios {

bool drawIntoBitmapData(Quenvar::BitmapDataObject* bitmap, double scaleX, double scaleY,
                        const std::function<void(host::CGContextRef)>& render);

}  // namespace ios
