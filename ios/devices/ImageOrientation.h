#pragma once
// Turning a picked or photographed image upright: the image is redrawn at full size
// with its orientation applied, so that its pixels read upright with orientation "up".
// Turned orientations (left, right and their mirrors) swap width and height; an
// orientation outside 0..7 is drawn unchanged.

#include <memory>

#include "host/uikit/UIImage.h"

namespace ios {

// Null without pixels.
std::shared_ptr<host::UIImage> orientImage(const host::UIImage& image);

}  // namespace ios
