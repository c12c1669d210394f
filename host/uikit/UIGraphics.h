#pragma once
// Image drawing contexts of the interface layer: each begin pushes a new transparent
// 32-bit context of the calling thread (size x scale pixels, whole pixels rounded up),
// whose transform is flipped so that user space has its origin at the top left, y
// downward, in points; the current context is the newest one; an image taken from it is
// a copy of its pixels at that moment; end pops and frees it.

#include <memory>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/coregraphics/CGGeometry.h"

namespace host {

class UIImage;

void UIGraphicsBeginImageContext(CGSize size);
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// Null while the thread has none.
CGContextRef UIGraphicsGetCurrentContext();
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();

}  // namespace host
