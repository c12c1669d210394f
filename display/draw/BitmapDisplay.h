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
// Until bitmap fills carry bitmaps through the rasterizer, a Bitmap is drawn by
// flushing what the rasterizer holds and compositing the core's pixels straight into
// the target (`drawBitmapPixels`); masks, blend layers and the node's colour transform
// do not apply to it yet.

#include <cstdint>
#include <memory>

#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {
class RasterContext;
}

namespace coreplayer {

struct RenderClipState;
struct SObject;

class BitmapDisplayRef final : public render::BitmapDataUser {
public:
    enum PixelSnapping : uint8_t { kSnapNever = 0, kSnapAlways = 1, kSnapAuto = 2 };

    BitmapDisplayRef(std::shared_ptr<render::BitmapDataCore> core, SObject* user);
    ~BitmapDisplayRef();
    BitmapDisplayRef(const BitmapDisplayRef&) = delete;
    BitmapDisplayRef& operator=(const BitmapDisplayRef&) = delete;

    void setUser(SObject* node);
    void forgetUser(SObject* node);
    void bitmapDataChanged(const Zunder::SRECT& pixels) override;

    render::BitmapDataCore* core() const { return m_core.get(); }
    const std::shared_ptr<render::BitmapDataCore>& sharedCore() const { return m_core; }
    SObject* user() const { return m_user; }

    PixelSnapping pixelSnapping = kSnapAuto;
    bool smoothing = false;

private:
    std::shared_ptr<render::BitmapDataCore> m_core;
    SObject* m_user = nullptr;
};

// The character's bounds in twips from the core's size: (0, w x 20, 0, h x 20).
void setBitmapCharacterBounds(struct SCharacter& character, const render::BitmapDataCore& core);

// Draws the node's bitmap through the state's matrix into the rasterizer's target.
void drawBitmapDisplay(SObject& node, render::RasterContext& rasterizer, const RenderClipState& state);

}  // namespace coreplayer
