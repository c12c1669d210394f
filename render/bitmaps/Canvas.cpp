/*
 * Keeps the count that decides when a canvas's pixels are mapped and flushed, and turns
 * coordinates into addresses for both row orders. A lock taken at count 0 clamps its rectangle and
 * calls lockPixels; the unlock that ends it calls unlockPixels. attachBitmap and clearRect bracket
 * their own work with that pair, while getPixelAddress needs a lock its caller already holds. A
 * CanvasView locks its parent on construction, so its own lockPixels can derive an address from
 * the parent's.
 */
#include "render/bitmaps/Canvas.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "render/bitmaps/SBitmapCore.h"

namespace render {

using Zunder::SRECT;

namespace {

std::atomic<uint32_t> g_nextSerial{0};

// Canvases made without a factory still serialise their locks.
Zunder::SpinLock g_fallbackSpinLock;

// Releases the spin lock on the early returns of lock and unlock as well as at their ends.
class SpinLockHold {
public:
    explicit SpinLockHold(Zunder::SpinLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~SpinLockHold() { m_lock.unlock(); }
    SpinLockHold(const SpinLockHold&) = delete;
    SpinLockHold& operator=(const SpinLockHold&) = delete;

private:
    Zunder::SpinLock& m_lock;
};

}  // namespace

Canvas::Canvas(CanvasFactory* owner, int32_t width, int32_t height, uint32_t kind, uint32_t flags)
    : serial(g_nextSerial.fetch_add(1)),
      height(height),
      width(width),
      kind(kind),
      owner(owner),
      flags(flags),
      baseAddress(nullptr),
      rowBytes(0),
      auxPixels(nullptr) {
    lockRect.setEmpty();
}

Canvas::~Canvas() {
    delete attachment;
}

Zunder::SpinLock& Canvas::spinLock() {
    return owner ? owner->canvasSpinLock() : g_fallbackSpinLock;
}

bool Canvas::lock(const SRECT* rect, uint8_t mode) {
    SpinLockHold hold(spinLock());
    lockMode = mode;
    // The first lock's mapping stands, so a nested caller gets true even when its rectangle lies
    // outside lockRect.
    if (lockCount > 0) {
        ++lockCount;
        return true;
    }
    const int32_t w = width.get(), h = height.get();
    // On a 100 x 50 canvas, x -10..120 and y 5..60 become x 0..100 and y 5..50.
    if (rect) {
        lockRect = {std::max(rect->xmin, 0), std::min(rect->xmax, w), std::max(rect->ymin, 0),
                    std::min(rect->ymax, h)};
    } else {
        lockRect = {0, w, 0, h};
    }
    if (lockRect.xmin >= lockRect.xmax || lockRect.ymin >= lockRect.ymax) return false;
    if (!lockPixels()) return false;
    lockCount = 1;
    return true;
}

void Canvas::unlock(uint32_t unlockFlags) {
    SpinLockHold hold(spinLock());
    if (lockCount == 0) return;
    // The count is still 1 here, so getBaseAddress keeps working inside unlockPixels. The flags of
    // inner unlocks are dropped.
    if (lockCount == 1) unlockPixels(unlockFlags);
    --lockCount;
}

bool Canvas::attachBitmap(SBitmapCore& bitmap) {
    if (!lock(nullptr, 0)) return false;
    bitmap.setFormat(kind.get() != kRGB555 ? SBitmapCore::kARGB32 : SBitmapCore::kRGB555);
    uint8_t* pixels = baseAddress.get();
    int32_t stride = rowBytes.get();
    // With 4 rows of 16 bytes, the top row starts at byte 48 and the step down is -16.
    if (isBottomUp()) {
        if (pixels) pixels += int64_t(height.get() - 1) * stride;
        stride = -stride;
    }
    bitmap.lockedBits = pixels;
    bitmap.rowBytes = stride;
    unlock(0);
    return true;
}

uint8_t* Canvas::getPixelAddress(int32_t x, int32_t y, int32_t* rowStride) {
    uint8_t* base = getBaseAddress();
    const int32_t w = width.get(), h = height.get();
    if (!base || x < 0 || y < 0 || x >= w || y >= h) return nullptr;
    const bool bottomUp = isBottomUp();
    const int64_t stride = rowBytes.get();
    // Row 1 of 4 in a bottom-up canvas is memory row 4 - (1 + 1) = 2.
    const int64_t row = bottomUp ? int64_t(h) - (int64_t(y) + 1) : y;
    const int64_t offset = row * stride + int64_t(x) * (bitsPerPixel(kind.get()) / 8);
    const int64_t step = bottomUp ? -stride : stride;
    if (offset < INT32_MIN || offset > INT32_MAX || step < INT32_MIN || step > INT32_MAX) return nullptr;
    if (rowStride) *rowStride = int32_t(step);
    return base + offset;
}

// Rows of a bottom-up canvas are counted from the bottom of its memory.
void Canvas::clearRect(const SRECT* rect) {
    if (!lock(rect, 0)) return;
    uint8_t* base = baseAddress.get();
    const int32_t bits = bitsPerPixel(kind.get());
    if (base && bits >= 8) {
        SRECT area = lockRect;
        // Under a nested lock lockRect is the outer caller's, so only its overlap with rect is
        // cleared.
        if (rect) SRECT::setIntersection(area, lockRect, *rect);
        if (!area.isEmpty() && area.xmin < area.xmax) {
            const int32_t h = height.get(), bytesPerPixel = bits / 8;
            const int64_t stride = std::llabs(rowBytes.get());
            // Rows 2 to 5 of a 10-row bottom-up canvas are memory rows 5 to 8, the end excluded.
            const int32_t first = isBottomUp() ? h - area.ymax : area.ymin;
            const int32_t last = isBottomUp() ? h - area.ymin : area.ymax;
            for (int32_t row = first; row < last; ++row)
                std::memset(base + row * stride + int64_t(area.xmin) * bytesPerPixel, 0,
                            size_t(area.xmax - area.xmin) * bytesPerPixel);
        }
    }
    unlock(0);
}

namespace {
int32_t viewSize(const SRECT* rect, bool horizontal, int32_t parentSize) {
    if (!rect) return parentSize;
    return horizontal ? rect->xmax - rect->xmin : rect->ymax - rect->ymin;
}
}  // namespace

// The rectangle is not clipped to the parent, so it must lie within it. The parent must outlive
// the view, whose destructor unlocks it.
CanvasView::CanvasView(Canvas* parent, const SRECT* rect)
    : Canvas(parent->owner, viewSize(rect, true, parent->width.get()),
             viewSize(rect, false, parent->height.get()), parent->kind.get(), kMemoryBacked),
      parent(parent),
      origin(rect ? *rect : SRECT{0, parent->width.get(), 0, parent->height.get()}) {
    parent->lock(nullptr, 0);
}

CanvasView::~CanvasView() {
    parent->unlock(0);
}

bool CanvasView::lockPixels() {
    int32_t stride = parent->getRowBytes();
    uint8_t* base = parent->getBaseAddress();
    // The view reports top-down rows, so a bottom-up parent is turned over here into its top row's
    // address and a negative step.
    if (base && parent->isBottomUp()) {
        base += int64_t(parent->height.get() - 1) * stride;
        stride = -stride;
    }
    if (base) base += (int64_t(bitsPerPixel(kind.get())) * origin.xmin) / 8 + int64_t(origin.ymin) * stride;
    baseAddress = base;
    rowBytes = stride;
    return true;
}

}  // namespace render
