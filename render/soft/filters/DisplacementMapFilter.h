#pragma once
// The displacement map filter: every destination pixel samples the source at a position
// moved by amounts read from one colour channel each of a map bitmap (128 is no move;
// `scaleX` pixels for 128 steps), with bilinear weights in 1/256 pixel. A position past
// the source wraps, clamps, stays undisplaced on that axis (ignore), or reads `color`.
// Only the colour mode grows the area, by the largest displacement the map holds.
//
// The record keeps its map bitmap's core alive (one counted use, shared by nobody but
// the record); copies share the core. The map's largest distances from 128 are measured
// once, on the calling thread, the first time a rectangle is grown.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class BitmapDataCore;

class DisplacementMapFilter final : public BitmapFilter {
public:
    enum Mode : uint32_t { kWrap = 0, kClamp = 1, kIgnore = 2, kColor = 3 };
    // The channel numbers: 1 red, 2 green, 4 blue, 8 alpha; others displace nothing.
    static constexpr float kMaxScale = 65535.0f;
    // A script's scale held to +-kMaxScale as a float; NaN is kept (and displaces nothing).
    static float scaleOf(double value) {
        if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
        return float(std::clamp(value, -double(kMaxScale), double(kMaxScale)));
    }

    DisplacementMapFilter() = default;

    // "clamp", "color" and "ignore"; anything else is wrap.
    static uint32_t parseMode(const char* name);
    // "wrap", "clamp", "ignore", "color", or "unknown".
    static const char* modeName(uint32_t mode);
    // The byte shift of a channel number within an ARGB word, or -1 for none.
    static int32_t channelShift(uint32_t component);

    int32_t getLegacyObjectKind() const override { return 36; }
    int32_t getFilterType() const override { return kDisplacementMap; }
    void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                            int32_t unit, const FilterScale& scale) const override;
    bool applyFilter(const FilterEnvironment& environment, Canvas* source, const Zunder::SRECT& sourceRect,
                     Canvas* destination, const Zunder::SRECT& destinationRect,
                     const Zunder::SRECT& sourceBounds, const FilterScale& scale) const override;
    Zunder::SPOINT leadingMargins(const FilterScale& scale) const override;
    // Its bands run inside applyFilter, which holds the map and the placement they share.
    bool applyFilterBand(Canvas*, const Zunder::SRECT&, Canvas*, const Zunder::SRECT&, const Zunder::SRECT&,
                         const FilterScale&) const override {
        return false;
    }
    const char* getClassName() const override { return "vantor.filters.DisplacementMapFilter"; }
    BitmapFilter* clone() const override;
    bool equals(const BitmapFilter& other) const override;

    // Clears the measured distances; call after the map or a component changes.
    void mapChanged() { m_measured = false; }

    std::shared_ptr<BitmapDataCore> map;
    int32_t mapPointX = 0, mapPointY = 0;
    uint32_t componentX = 0, componentY = 0;
    float scaleX = 0.0f, scaleY = 0.0f;
    uint32_t mode = kWrap;
    uint32_t color = 0;  // ARGB

private:
    void measureMap() const;
    // The colour mode's growth (gx, gy) for `unit`, from the measured distances.
    Zunder::SPOINT growth(const FilterScale& scale, int32_t unit) const;

    mutable int32_t m_maxX = 0, m_maxY = 0;
    mutable bool m_measured = false;
};

}  // namespace render
