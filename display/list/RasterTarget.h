#pragma once
// Something display objects draw into: the stage surface of a display list, or a cached
// surface. Coordinates are AA units (device pixels times the anti-aliasing scale).
//
// The dirty region is at most four rectangles with their areas cached. Every add clips
// the rectangle to the bounds and then merges at most one pair: an overlapping pair
// whose bounding box is smaller than the two areas together, or, once four exist, the
// pair whose union adds the least area. Nothing is recorded while the target is not
// attached (it has no canvas yet) or while tracking is off.
//
// Counted: the count starts at 0 and the holder that drops it to 0 deletes the target.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geom/SRECT.h"

namespace render {
class Canvas;
class RasterContext;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;

class RasterTarget {
public:
    static constexpr int kMaxDirtyRects = 4;
    static constexpr uint32_t kNoCanvasKind = 3;
    static constexpr int32_t kDefaultExtent = 2000;  // pixels, before there is a canvas
    // The most rectangles held for frames left undrawn.
    static constexpr size_t kMaxHeldRects = 256;

    RasterTarget(DisplayList* displayList, CorePlayer* player);
    virtual ~RasterTarget();
    RasterTarget(const RasterTarget&) = delete;
    RasterTarget& operator=(const RasterTarget&) = delete;

    void retain() { ++refCount; }
    void release() {
        if (--refCount == 0) delete this;
    }

    void updateBounds();
    void setCanvas(render::Canvas* canvas);
    void addDirtyRect(const Zunder::SRECT& rect, bool grow);
    // Forgets the dirty rectangles and marks the whole target dirty.
    void invalidateAll();
    // The dirty rectangles of a frame left undrawn (optimised, as it would have drawn
    // them) move to `heldRects`, out of the dirty list. The next frame drawn draws them
    // first, oldest first, each on its own pass as that frame would have, so every pixel
    // is last drawn over the rectangle it would have been.
    void holdDirt();
    static bool contains(const Zunder::SRECT& outer, const Zunder::SRECT& inner);
    static bool mergeCheapestPair(bool force, int32_t& count, Zunder::SRECT* rects, uint32_t* areas);
    static void optimizeDirtyRects(int32_t& count, Zunder::SRECT* rects, uint32_t* areas);

    uint32_t refCount = 0;
    DisplayList* owner = nullptr;
    CorePlayer* player = nullptr;
    // The anti-aliasing scale of the target's rasterizer: 1, 2, 4, 8 or 16.
    int32_t antialiasScale = 2;
    uint8_t canvasBorrowed = 0;
    uint8_t attached = 0;
    render::Canvas* canvas = nullptr;
    // The rasterizer painting into the canvas while a bitmap or surface draw binds it;
    // null otherwise (the stage's rasterizer is the display list's own).
    render::RasterContext* paintContext = nullptr;
    uint32_t pixelKind = kNoCanvasKind;
    Zunder::SRECT bounds;
    Zunder::SRECT dirtyUnion;
    int32_t dirtyCount = 0;
    uint32_t dirtyAreas[kMaxDirtyRects] = {};
    Zunder::SRECT dirtyRects[kMaxDirtyRects] = {};
    std::vector<Zunder::SRECT> heldRects;
    // Set when something drawn into this target was removed or changed.
    uint8_t contentChanged = 1;
    uint8_t trackingOff = 0;
    // Set by dirty marking of an object that draws here.
    uint8_t dirty = 0;
};

}  // namespace coreplayer
