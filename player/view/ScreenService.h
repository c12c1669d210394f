#pragma once
// What the engine asks of the platform about its screens: the main one, all of them, and
// those that meet a rectangle. A screen's bounds and visible bounds are in pixels, as
// integer edges (xmin, xmax, ymin, ymax). An answer of nothing means the platform gave no
// list (or no main screen), which is not the same as an empty list.
//
// This base is a platform without screens: every question is answered with nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/geom/SRECT.h"

namespace coreplayer {

struct ScreenRecord {
    Zunder::SRECT bounds;
    Zunder::SRECT visibleBounds;
    int32_t colorDepth = 0;
};

class ScreenService {
public:
    virtual ~ScreenService() = default;

    virtual std::optional<std::vector<ScreenRecord>> screens() { return std::nullopt; }
    virtual std::optional<ScreenRecord> mainScreen() { return std::nullopt; }
    virtual std::optional<std::vector<ScreenRecord>> screensInRect(const Zunder::SRECT& /*rect*/) {
        return std::nullopt;
    }
};

}  // namespace coreplayer
