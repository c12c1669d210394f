/*
 * Lets a caller's drawing function paint straight into a bitmap's pixel memory through a temporary
 * CoreGraphics context. The canvas stays locked from before its base address is read until the
 * context is gone and the change is recorded.
 */
#include "ios/views/BitmapDataSnapshot.h"

#include <memory>

#include "api/display/BitmapDataObject.h"
#include "host/coregraphics/CGColorSpace.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace ios {

namespace {

constexpr host::CGBitmapInfo kSnapshotBitmapInfo =
    host::kCGImageAlphaPremultipliedFirst | host::kCGBitmapByteOrder32Little;

}  // namespace

bool drawIntoBitmapData(Quenvar::BitmapDataObject* bitmap, double scaleX, double scaleY,
                        const std::function<void(host::CGContextRef)>& render) {
    const std::shared_ptr<render::BitmapDataCore>& bitmapCore = bitmap ? bitmap->sharedCore() : nullptr;
    // Runs before the canvas is fetched, so the drawing goes to the pixels this bitmap owns.
    if (!bitmapCore || !bitmapCore->ensureOwnPixels()) return false;
    render::Canvas* canvas = bitmapCore->canvas();
    if (!canvas ||
        (canvas->kind.get() != render::Canvas::kOpaque32 && canvas->kind.get() != render::Canvas::kAlpha32))
        return false;
    if (!canvas->lock(nullptr, 0)) return false;
    const int32_t width = canvas->width.get(), height = canvas->height.get();
    host::CGColorSpaceRef space = host::CGColorSpaceCreateDeviceRGB();
    host::CGContextRef context =
        host::CGBitmapContextCreate(canvas->getBaseAddress(), size_t(width), size_t(height), 8,
                                    size_t(canvas->getRowBytes()), space, kSnapshotBitmapInfo);
    if (!context) {
        host::CGColorSpaceRelease(space);
        canvas->unlock(1);
        return false;
    }
    // CoreGraphics puts the origin at the bottom left, so the origin is moved up by the height and
    // y is negated. With height 100 and `scaleY` 2, y = 10 lands at 100 - 20 = 80 from the bottom,
    // which is 20 rows below the top.
    host::CGContextTranslateCTM(context, 0, height);
    host::CGContextScaleCTM(context, scaleX, -scaleY);
    render(context);
    host::CGColorSpaceRelease(space);
    // The context writes into the canvas's memory, so it is released before the unlock.
    host::CGContextRelease(context);
    bitmapCore->invalidateRect({0, width, 0, height}, true);
    canvas->unlock(0);
    return true;
}

}  // namespace ios
