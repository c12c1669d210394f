#pragma once
// An image: one loaded by name from the main bundle, whose pixels are not decoded here
// (it is the bundle file it came from and the rotation it was last drawn with, an image
// orientation code: 0 up, 1 down, 2 left, 3 right, which is what the shell decides and
// tests read), or one over the pixels of a drawing-layer image with its scale and its
// orientation: how the stored pixels must be turned to appear upright (0 up, 1 down,
// 2 left, 3 right, 4 to 7 the same mirrored).

#include <cstdint>
#include <memory>
#include <string>

#include "host/coregraphics/CGGeometry.h"
#include "host/coregraphics/CGImage.h"

namespace host {

class UIImage {
public:
    enum UIImageOrientation : int64_t {
        kUIImageOrientationUp = 0,
        kUIImageOrientationDown = 1,
        kUIImageOrientationLeft = 2,
        kUIImageOrientationRight = 3,
        kUIImageOrientationUpMirrored = 4,
        kUIImageOrientationDownMirrored = 5,
        kUIImageOrientationLeftMirrored = 6,
        kUIImageOrientationRightMirrored = 7,
    };

    // Null when there is no main bundle or it holds no file of that name.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // Null without an image.
    static std::shared_ptr<UIImage> imageWithCGImage(CGImageRef image, CGFloat scale, int64_t orientation);

    UIImage(std::string name, std::string path, int32_t drawnRotation)
        : m_name(std::move(name)), m_path(std::move(path)), m_drawnRotation(drawnRotation) {}

    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    int32_t drawnRotation() const { return m_drawnRotation; }

    const CGImageRef& CGImage() const { return m_image; }
    CGFloat scale() const { return m_scale; }
    int64_t imageOrientation() const { return m_orientation; }
    // In points, turned as the orientation says.
    CGSize size() const;

private:
    std::string m_name, m_path;
    int32_t m_drawnRotation;
    CGImageRef m_image;
    CGFloat m_scale = 1;
    int64_t m_orientation = kUIImageOrientationUp;
};

}  // namespace host
