#pragma once
// What the character of a Bitmap display object (kind 12) shows: a counted reference to
// a bitmap core, the pixel-snapping mode and the smoothing flag. The node the character
// belongs to is the reference's user: the core tells it of changed pixels, and it is
// marked dirty to redraw them.
//
// Invariants:
// - userRegisteredWithCore: `user` is non-null exactly while this reference is
//   registered with its core's users, and exactly then the user node carries
//   SObject::kShowsBitmapData.
// - userAndReferenceForgetEachOther: whichever of the node and the reference goes
//   first tells the other: a node that lets go of its character or is finalized calls
//   `forgetUser` (reading its character only while its flag says it still lives), and a reference deleted
//   with its character (its movie's characters go) takes the character from its node. So no change reaches a
//   dead node and no node keeps a deleted character.
// - The character owns the reference (its movie deletes it with the character); a new
//   reference replaces the old one whole, so assigning a bitmap resets snapping to auto
//   and smoothing to off.
//
// - fillBitmapPresentsCoreCanvas: the fill bitmap, made on first draw, presents the
//   core's canvas pixels and holds that canvas, so a core that trades shared library
//   pixels for its own (or is disposed) frees none the fill still reads; the bitmap fill
//   in the user's render cache points at it, so the reference frees its user's cache
//   before it goes.
//
// A Bitmap draws as a shape: its bounds rectangle filled with a clipped bitmap fill of
// the core, through the node's matrix and colour transform, so masks, blend layers and
// hit tests treat it as any shape.

#include <cstdint>
#include <memory>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "display/swf/SCharacter.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {
class RColor;
class RasterContext;
struct REdge;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;
struct RenderClipState;
struct SObject;

// A core's canvas as a bitmap fill samples it: a bitmap over the canvas presented last,
// holding that canvas so a later write that trades it for another (or a dispose) frees
// none a fill still reads.
class PresentedBitmap {
public:
    // Null when the core has no canvas.
    render::SBitmapCore* present(const render::BitmapDataCore* core);

private:
    // Declared first, so the bitmap goes before the canvas it presents.
    std::shared_ptr<render::Canvas> m_canvas;
    std::unique_ptr<render::SBitmapCore> m_bitmap;
};

class BitmapDisplayRef final : public render::BitmapDataUser {
public:
    enum PixelSnapping : uint8_t { kSnapNever = 0, kSnapAlways = 1, kSnapAuto = 2 };

    BitmapDisplayRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user);
    ~BitmapDisplayRef();
    BitmapDisplayRef(const BitmapDisplayRef&) = delete;
    BitmapDisplayRef& operator=(const BitmapDisplayRef&) = delete;

    void setUser(SObject* node);
    void forgetUser(SObject* node);
    // Records the changed pixels and marks the user's pixels changed.
    void bitmapDataChanged(const Zunder::SRECT& pixels) override;
    // The pixels changed since the last call, empty when none did.
    Zunder::SRECT takeChangedPixels();

    render::BitmapDataCore* core() const { return m_core.get(); }
    // The core's pixels as a bitmap fills can sample; null without a canvas.
    render::SBitmapCore* fillBitmap() { return m_presented.present(m_core.get()); }
    const std::shared_ptr<render::BitmapDataCore>& sharedCore() const { return m_core; }
    SObject* user() const { return m_user; }

    PixelSnapping pixelSnapping = kSnapAuto;
    bool smoothing = false;

private:
    std::shared_ptr<render::BitmapDataCore> m_core;
    SObject* m_user = nullptr;
    PresentedBitmap m_presented;
    Zunder::SRECT m_changedPixels = emptyRect();
};

// The bitmap of a drawn bitmap fill (beginBitmapFill, lineBitmapStyle), owned by the
// command list that holds the fill. The drawing object, when there is one, is a user of
// the core for as long as the reference lives, so pixel changes redraw the drawing; the
// list goes with its object, so no change reaches a dead object.
class BitmapFillRef final : public render::BitmapDataUser {
public:
    BitmapFillRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user);
    ~BitmapFillRef();
    BitmapFillRef(const BitmapFillRef&) = delete;
    BitmapFillRef& operator=(const BitmapFillRef&) = delete;

    void bitmapDataChanged(const Zunder::SRECT& pixels) override;

    render::SBitmapCore* fillBitmap() { return m_presented.present(m_core.get()); }
    const std::shared_ptr<render::BitmapDataCore>& sharedCore() const { return m_core; }
    SObject* user() const { return m_user; }

private:
    std::shared_ptr<render::BitmapDataCore> m_core;
    SObject* m_user;
    PresentedBitmap m_presented;
};

// The character's bounds in twips from the core's size: (0, w x 20, 0, h x 20).
void setBitmapCharacterBounds(struct SCharacter& character, const render::BitmapDataCore& core);

// The drawing matrix of a Bitmap node with its translation moved to whole device pixels
// (`aaScale` sub-pixels each) where the reference snaps: always, or for auto when one
// bitmap pixel lands on one device pixel.
Zunder::MATRIX snapBitmapMatrix(const BitmapDisplayRef& shown, const Zunder::MATRIX& matrix, int32_t aaScale);

// Builds the node's render cache: the bounds rectangle through the state's matrix, filled
// with the bitmap (snapped and smoothed as the reference says), or with coverage only
// for a mask layer; a hit-test build leaves the fill unprepared.
void drawBitmapDisplay(SObject& node, const RenderClipState& state, bool forHitTest);

// Draws a Bitmap node by copying its pixels into the rasterizer's canvas when `matrix`
// (its drawing matrix, snapped in place as the node's pixel snapping says) places one
// bitmap pixel on one device pixel at a whole-pixel position, and nothing but plain
// drawing lies between them: no colour transform, clip, blend layer, mask role or
// filter pass. What the rasterizer collected so far is painted first, so it lies below
// (an opaque bitmap over the whole paint area drops it instead); a transparent bitmap
// is blended over the canvas. True when the node was drawn or has nothing to draw;
// false when the caller must draw it as a shape.
bool drawBitmapDirect(SObject& node, render::RasterContext& rasterizer, Zunder::MATRIX& matrix,
                      const RenderClipState& state, uintptr_t clipColour, bool forFilters);

// A rectangle of twips filled with a bitmap at 20 twips a pixel (or, `clipOnly`, with
// coverage alone), through `toDevice`.
struct BitmapRectangle {
    render::SBitmapCore* pixels;
    Zunder::SRECT bounds;
    Zunder::MATRIX toDevice;
    const Zunder::ColorTransform* colorTransform;
    bool smoothing;
    bool clipOnly;
    // Bitmap pixels to the object's twips; null for 20 twips to a pixel.
    const Zunder::MATRIX* pixelsToTwips = nullptr;
};
// Its colour goes to the head of `colours` (prepared for the context when `prepare`),
// its edges to the head of `edges`; without memory for the colour nothing is added.
void addBitmapRectangle(CorePlayer* player, DisplayList* list, render::RasterContext* rasterContext,
                        const BitmapRectangle& rectangle, bool prepare, render::RColor** colours,
                        render::REdge** edges);

}  // namespace coreplayer
