#pragma once
// The shell's image helpers.

#include <memory>

#include "host/uikit/UIImage.h"

namespace ios {

// A new image of the same picture drawn rotated by an image orientation code (0 up,
// 1 down, 2 left, 3 right); null for a null image.
inline std::shared_ptr<host::UIImage> imageRotatedToOrientation(const std::shared_ptr<host::UIImage>& image,
                                                                int32_t orientation) {
    if (!image) return nullptr;
    return std::make_shared<host::UIImage>(image->name(), image->path(), orientation);
}

}  // namespace ios
