#pragma once
// The platform's screen service: the stand-in main screen is the one screen there is.
// Its bounds and application frame are taken in pixels (points times `CTUtilities`
// scale), with the vertical axis measured upward from the bottom of the key window:
// with H the key window's (y + height) in pixels, a rectangle (x, y, w, h) becomes
// xmin x, xmax x + w, ymin H - (y + h), ymax H - y. Its colour depth is 32. Without a key
// window its bounds read as zero, as every answer of a missing window does.
//
// The screens that meet a rectangle: the edges are turned back into a rectangle with y
// measured downward from the key window's bottom, without undoing the scale, and the main
// screen is the answer when that rectangle overlaps the key window's bounds (sharing only
// an edge is no overlap); otherwise the list is empty.

#include "host/coregraphics/CGGeometry.h"
#include "player/view/ScreenService.h"

namespace ios {

class CTScreen final : public coreplayer::ScreenService {
public:
    static constexpr int32_t kColorDepth = 32;

    std::optional<std::vector<coreplayer::ScreenRecord>> screens() override;
    std::optional<coreplayer::ScreenRecord> mainScreen() override;
    std::optional<std::vector<coreplayer::ScreenRecord>> screensInRect(const Zunder::SRECT& rect) override;

    // The record of a screen with those bounds and application frame (in points) under a
    // key window of `window` bounds, at `scale` pixels per point.
    static coreplayer::ScreenRecord recordFor(const host::CGRect& bounds,
                                              const host::CGRect& applicationFrame,
                                              const host::CGRect& window, double scale);
    // Whether `rect`, as `screensInRect` takes it, overlaps the key window's `window` bounds.
    static bool meetsWindow(const Zunder::SRECT& rect, const host::CGRect& window);
};

}  // namespace ios
