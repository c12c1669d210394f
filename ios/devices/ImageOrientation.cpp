/*
 * Redraws an image so that its orientation is carried by the pixels instead of by a tag. The
 * orientation selects a transform and the size of the result, a bitmap context of that size is
 * opened and flipped, and the stored pixels are drawn through both. The transforms are written for
 * a y-up space, so they are correct only together with the flip that follows them.
 */
#include "ios/devices/ImageOrientation.h"

#include <cmath>

#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGBitmapContext.h"
#include "host/uikit/UIGraphics.h"

namespace ios {

namespace {

using host::UIImage;

// These four swap the sides of the result and need the other flip in orientImage.
bool isTurned(int64_t orientation) {
    return orientation == UIImage::kUIImageOrientationLeft ||
           orientation == UIImage::kUIImageOrientationRight ||
           orientation == UIImage::kUIImageOrientationLeftMirrored ||
           orientation == UIImage::kUIImageOrientationRightMirrored;
}

}  // namespace

// Here w and h are the stored pixel sizes, before turning. A 4 by 3 image tagged right comes back
// 3 wide and 4 high.
std::shared_ptr<UIImage> orientImage(const UIImage& image) {
    const host::CGImageRef& pixels = image.CGImage();
    if (!pixels) return nullptr;
    const double w = double(host::CGImageGetWidth(pixels)), h = double(host::CGImageGetHeight(pixels));
    const int64_t orientation = image.imageOrientation();
    host::CGAffineTransform transform = host::CGAffineTransformIdentity;
    host::CGSize bounds{w, h};
    switch (orientation) {
        case UIImage::kUIImageOrientationDown:
            // Each call puts its step in front of the earlier ones, so points go through the last
            // one written first: here they are rotated about the origin, then moved back into the
            // bounds.
            transform = host::CGAffineTransformTranslate(transform, w, h);
            transform = host::CGAffineTransformRotate(transform, M_PI);
            break;
        case UIImage::kUIImageOrientationLeft:
            transform = host::CGAffineTransformTranslate(transform, 0, w);
            transform = host::CGAffineTransformRotate(transform, 3 * M_PI / 2);
            bounds = {h, w};
            break;
        case UIImage::kUIImageOrientationRight:
            // A point (x, y) becomes (h - y, x), and the flip below makes it (y, x). With w = 4
            // and h = 3 the stored top left corner (0, 3) lands on (3, 0), the top right of the
            // result.
            transform = host::CGAffineTransformTranslate(transform, h, 0);
            transform = host::CGAffineTransformRotate(transform, M_PI / 2);
            bounds = {h, w};
            break;
        case UIImage::kUIImageOrientationUpMirrored:
            transform = host::CGAffineTransformTranslate(transform, w, 0);
            transform = host::CGAffineTransformScale(transform, -1, 1);
            break;
        case UIImage::kUIImageOrientationDownMirrored:
            transform = host::CGAffineTransformTranslate(transform, 0, h);
            transform = host::CGAffineTransformScale(transform, 1, -1);
            break;
        // Left mirrored reads across the main diagonal, right mirrored across the other;
        // through the flip below, a mirror then a quarter turn clockwise gives the first
        // and the mirrored three-quarter turn moved back into the bounds the second.
        case UIImage::kUIImageOrientationLeftMirrored:
            // With the flip, (x, y) ends at (h - y, x): the stored top left corner stays top left
            // and the top right one goes to the bottom left.
            transform = host::CGAffineTransformScale(transform, -1, 1);
            transform = host::CGAffineTransformRotate(transform, M_PI / 2);
            bounds = {h, w};
            break;
        case UIImage::kUIImageOrientationRightMirrored:
            // With the flip, (x, y) ends at (y, w - x), which sends the stored top left corner to
            // the bottom right.
            transform = host::CGAffineTransformTranslate(transform, h, w);
            transform = host::CGAffineTransformScale(transform, -1, 1);
            transform = host::CGAffineTransformRotate(transform, 3 * M_PI / 2);
            bounds = {h, w};
            break;
        // Up and unknown values keep the identity, but are still redrawn into a new image.
        default:
            break;
    }
    host::UIGraphicsBeginImageContext(bounds);
    host::CGContextRef context = host::UIGraphicsGetCurrentContext();
    // The image context's user space has y downward; the drawing below expects it
    // upward.
    if (isTurned(orientation)) {
        // Mirrors x within the new width, which is h after the turn: x becomes h - x. The quarter
        // turns above count on this flip instead of the vertical one.
        host::CGContextScaleCTM(context, -1, 1);
        host::CGContextTranslateCTM(context, -h, 0);
    } else {
        host::CGContextScaleCTM(context, 1, -1);
        host::CGContextTranslateCTM(context, 0, -h);
    }
    host::CGContextConcatCTM(context, transform);
    host::CGContextDrawImage(context, {{0, 0}, {w, h}}, pixels);
    std::shared_ptr<UIImage> upright = host::UIGraphicsGetImageFromCurrentImageContext();
    // The result is taken before this call, which closes the context opened above.
    host::UIGraphicsEndImageContext();
    return upright;
}

}  // namespace ios
