#pragma once
// The abstract pixel surface behind script bitmaps, cached display-object surfaces,
// text caches, the stage's back buffer and GPU textures. A canvas owns no pixel
// memory: a subclass maps its pixels in `lockPixels` and flushes them in
// `unlockPixels`. Only the outermost lock maps and only the last unlock flushes; a
// nested lock keeps the first lock's rectangle. The base address is meaningful only
// while locked.
//
// Locks and unlocks of every canvas of the process are serialised by one spin lock
// that the factory's process globals keep, so rendering threads and the main thread
// may lock canvases at the same time; the pixel work itself happens outside it.

#include <cstdint>

#include "base/geom/SRECT.h"
#include "base/vmpi/SpinLock.h"
#include "render/bitmaps/ShadowedField.h"

namespace render {

class GpuSurface;
class SBitmapCore;

// What a canvas needs of the factory that made it.
class CanvasFactory {
public:
    virtual Zunder::SpinLock& canvasSpinLock() = 0;

protected:
    ~CanvasFactory() = default;
};

// An object that lives and dies with its canvas.
class CanvasAttachment {
public:
    virtual ~CanvasAttachment() = default;
};

class Canvas {
public:
    enum Kind : uint32_t { kRGB555 = 0, kOpaque32 = 1, kAlpha32 = 2 };
    static constexpr uint32_t kMemoryBacked = 0x100;
    // Bit 0 of the unlock flags: nothing was changed.
    static constexpr uint32_t kUnchanged = 1;

    Canvas(CanvasFactory* owner, int32_t width, int32_t height, uint32_t kind, uint32_t flags);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    virtual uint32_t bindInfo() { return 0; }
    virtual int64_t getByteSize() { return int64_t(rowBytes.get()) * height.get(); }
    virtual void* bindParam() { return nullptr; }
    virtual bool hasPixels() = 0;
    // Rows are addressed from the bottom by `attachBitmap` and `clearRect`.
    virtual bool isBottomUp() { return false; }
    // 1 for a surface of its own, 0 for a view into another.
    virtual int32_t isOwnSurface() { return 1; }
    virtual void willPaint() {}
    // Describes the pixels to a bitmap that presents this canvas.
    virtual bool attachBitmap(SBitmapCore& bitmap);
    // Maps the pixels of `lockRect` into `baseAddress`.
    virtual bool lockPixels() { return baseAddress.get() != nullptr; }
    virtual void unlockPixels(uint32_t flags) {}
    virtual bool prefersNormalBitmapDraw() { return false; }
    // The stage drawn into the canvas carries the player's render indicator while the
    // player shows it (`CorePlayer::showRenderIndicator`).
    bool asksForRenderIndicator = false;
    // Non-null for a canvas the GPU draws.
    virtual GpuSurface* getGPUSurface() { return nullptr; }
    // A canvas whose pixels live on the GPU moves them itself: by (dx, dy) over its
    // width x height top-left area. `kNotOnGPU` leaves the move to the CPU.
    enum class GPUScroll { kNotOnGPU, kScrolled, kFailed };
    virtual GPUScroll scrollOnGPU(int32_t dx, int32_t dy, int32_t width, int32_t height) {
        return GPUScroll::kNotOnGPU;
    }

    // Locks `rect` clamped to the canvas (the whole canvas when null); fails for an
    // empty rectangle or when the pixels cannot be mapped.
    bool lock(const Zunder::SRECT* rect, uint8_t mode);
    void unlock(uint32_t flags);
    uint8_t* getBaseAddress() const { return lockCount ? baseAddress.get() : nullptr; }
    int32_t getRowBytes() const { return rowBytes.get(); }
    // The address of pixel (x, y) of a locked canvas, with the signed byte step from a
    // row to the one below it in `rowStride` (negative for bottom-up rows). Null when
    // unlocked, outside the canvas, or when the offset does not fit 32 bits.
    uint8_t* getPixelAddress(int32_t x, int32_t y, int32_t* rowStride = nullptr);
    uint8_t* getAuxPixels() const { return auxPixels.get(); }
    // Sets a rectangle of the canvas (all of it when null) to 0.
    void clearRect(const Zunder::SRECT* rect);

    static int32_t bitsPerPixel(uint32_t kind) { return kind == kRGB555 ? 16 : 32; }

    uint32_t serial;
    ShadowedField<int32_t> height;
    ShadowedField<int32_t> width;
    ShadowedField<uint32_t> kind;
    CanvasFactory* owner;
    uint32_t flags;
    ShadowedField<uint8_t*> baseAddress;
    ShadowedField<int32_t> rowBytes;
    ShadowedField<uint8_t*> auxPixels;
    Zunder::SRECT lockRect;
    uint32_t lockCount = 0;
    uint8_t lockMode = 0;
    CanvasAttachment* attachment = nullptr;

private:
    Zunder::SpinLock& spinLock();
};

// A rectangle of another canvas presented as a canvas of its own. The parent stays
// locked for the view's whole life.
class CanvasView final : public Canvas {
public:
    CanvasView(Canvas* parent, const Zunder::SRECT* rect);
    ~CanvasView() override;

    bool hasPixels() override { return parent->hasPixels(); }
    bool isBottomUp() override { return false; }
    int32_t isOwnSurface() override { return 0; }
    bool lockPixels() override;

    Canvas* parent;
    Zunder::SRECT origin;
};

}  // namespace render
