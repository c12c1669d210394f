#pragma once
// The gradient glow and the gradient bevel: the shadow family's record plus up to 16
// colour stops; the record's bevel flag tells the two apart. The stops make a ramp of
// 256 premultiplied colours that the strength-scaled mask value indexes (a bevel's
// signed value from the middle entry). Both follow the bevel's mask and compositing
// rules; only the gradient bevel is two-sided.

#include "render/soft/filters/DropShadowFilter.h"

namespace render {

class GradientFilter final : public DropShadowFilter {
public:
    static constexpr int kMaxStops = 16;

    explicit GradientFilter(bool bevelForm) { record.bevel = bevelForm ? 1 : 0; }

    // A GRADIENTGLOWFILTER or GRADIENTBEVELFILTER record: the colour count, the colours,
    // the ratios (of both only the first 16 are kept), blur, angle, distance, strength,
    // four flag bits and four bits of passes.
    template <class Parser>
    static GradientFilter* fromSwf(Parser& parser, bool bevelForm) {
        auto* filter = new GradientFilter(bevelForm);
        ShadowFamilyRecord& r = filter->record;
        int colorCount = parser.getByte();
        for (int i = 0; i < colorCount; ++i) {
            uint32_t color = parser.getColor(true);
            if (i < kMaxStops) filter->colors[i] = color;
        }
        for (int i = 0; i < colorCount; ++i) {
            uint8_t ratio = parser.getByte();
            if (i < kMaxStops) filter->ratios[i] = ratio;
        }
        filter->count = colorCount < kMaxStops ? colorCount : kMaxStops;
        filter->buildRamp();
        readBlurAngleDistanceStrength(parser, r);
        readFlags(parser, r, true, 4);
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return record.bevel ? 33 : 32; }
    int32_t getFilterType() const override { return record.bevel ? kGradientBevel : kGradientGlow; }
    const char* getClassName() const override {
        return record.bevel ? "vantor.filters.GradientBevelFilter" : "vantor.filters.GradientGlowFilter";
    }
    BitmapFilter* clone() const override { return new GradientFilter(*this); }
    bool equals(const BitmapFilter& other) const override {
        if (other.getFilterType() != getFilterType()) return false;
        const auto& gradient = static_cast<const GradientFilter&>(other);
        if (gradient.record != record || gradient.count != count) return false;
        for (int i = 0; i < count; ++i)
            if (gradient.colors[i] != colors[i] || gradient.ratios[i] != ratios[i]) return false;
        return true;
    }

    // Rebuilds the ramp; call after every change of the stops.
    void buildRamp();

    int32_t count = 0;
    uint32_t colors[kMaxStops] = {};  // ARGB
    uint8_t ratios[kMaxStops] = {};
    uint32_t ramp[256] = {};  // premultiplied ARGB

private:
    GradientFilter(const GradientFilter& other) : DropShadowFilter(other.record), count(other.count) {
        std::memcpy(colors, other.colors, sizeof colors);
        std::memcpy(ratios, other.ratios, sizeof ratios);
        std::memcpy(ramp, other.ramp, sizeof ramp);
    }
    uint32_t effectForMask(int32_t m) const override;
};

}  // namespace render
