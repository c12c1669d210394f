/*
 * Makes images either from a bundle file, keeping just its name and path, or over existing pixels
 * with a scale and orientation; only the second kind has a size to compute.
 */
#include "host/uikit/UIImage.h"

#include "host/foundation/NSBundle.h"

namespace host {

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return nullptr;
    auto path = bundle->pathForResource_ofType(name, "");
    if (!path) return nullptr;
    return std::make_shared<UIImage>(name, *path, 0);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(CGImageRef image, CGFloat scale, int64_t orientation) {
    if (!image) return nullptr;
    auto made = std::make_shared<UIImage>(std::string(), std::string(), 0);
    made->m_image = std::move(image);
    // size() divides by the scale, so zero, negative and NaN values are replaced by 1.
    made->m_scale = scale > 0 ? scale : 1;
    made->m_orientation = orientation;
    return made;
}

CGSize UIImage::size() const {
    if (!m_image) return {};
    const CGFloat width = CGFloat(m_image->width) / m_scale, height = CGFloat(m_image->height) / m_scale;
    // A quarter turn swaps the sides: 200 x 100 pixels at scale 2 is 100 x 50 points upright and
    // 50 x 100 when turned left. Any other code, known or not, keeps them as stored.
    const bool turned =
        m_orientation == kUIImageOrientationLeft || m_orientation == kUIImageOrientationRight ||
        m_orientation == kUIImageOrientationLeftMirrored || m_orientation == kUIImageOrientationRightMirrored;
    return turned ? CGSize{height, width} : CGSize{width, height};
}

}  // namespace host
