#pragma once
// The shadow family: drop shadow, glow and bevel share one parameter record and differ
// in their defaults, their record layouts and their type. The glow and the bevel add
// nothing to the drop shadow, so the three live here together.
//
// Drawing: the source's alpha becomes an 8-bit mask (inverted for inner shadows and
// glows), blurred by the box engine and sampled at the offset with 1/256-pixel
// bilinear taps (a bevel takes the difference of the mask ahead of and behind the
// pixel); mask values scaled by the strength pick the colour's alpha, and the effect is
// composited with the source in the inner, outer, knockout or on-top mode.

#include "render/soft/filters/BitmapFilter.h"

namespace render {

struct ShadowFamilyRecord {
    uint32_t color = 0xFF000000;   // ARGB; a bevel's highlight
    uint32_t color2 = 0xFF000000;  // a bevel's shadow
    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;
    int32_t strength = 256;  // 8.8
    double angle = 0;        // radians
    double distance = 0;
    uint8_t inner = 0;
    uint8_t knockout = 0;
    uint8_t compositeSource = 1;
    uint8_t bevel = 0;
    uint8_t onTop = 0;
    bool operator==(const ShadowFamilyRecord&) const = default;
};

// The offset of a shadow in whole pixels and 1/256 fractions: d cos a across and
// d sin a down, the fractions 0..255 (so the whole part is the floor).
struct ShadowOffset {
    int32_t ix = 0;
    int32_t iy = 0;
    int32_t fx = 0;
    int32_t fy = 0;
};
ShadowOffset shadowOffset(const ShadowFamilyRecord& record, const FilterScale& scale);

class DropShadowFilter : public BitmapFilter {
public:
    DropShadowFilter() = default;
    explicit DropShadowFilter(const ShadowFamilyRecord& values) : record(values) {}

    // A DROPSHADOWFILTER record: colour, blur, angle, distance, strength, then the
    // inner, knockout and composite bits and five bits of passes.
    template <class Parser>
    static DropShadowFilter* fromSwf(Parser& parser) {
        auto* filter = new DropShadowFilter;
        ShadowFamilyRecord& r = filter->record;
        r.color = parser.getColor(true);
        readBlurAngleDistanceStrength(parser, r);
        readFlags(parser, r, false, 5);
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return 28; }
    int32_t getFilterType() const override { return kDropShadow; }
    const char* getClassName() const override { return "vantor.filters.DropShadowFilter"; }
    void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                            int32_t unit, const FilterScale& scale) const override;
    bool applyFilter(const FilterEnvironment& environment, Canvas* source, const Zunder::SRECT& sourceRect,
                     Canvas* destination, const Zunder::SRECT& destinationRect,
                     const Zunder::SRECT& sourceBounds, const FilterScale& scale) const override;
    Zunder::SPOINT leadingMargins(const FilterScale& scale) const override;
    bool applyFilterBand(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                         const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                         const FilterScale& scale) const override;
    BitmapFilter* clone() const override { return new DropShadowFilter(record); }
    bool equals(const BitmapFilter& other) const override {
        return other.getFilterType() == getFilterType() &&
               static_cast<const DropShadowFilter&>(other).record == record;
    }

    ShadowFamilyRecord record;

protected:
    // The premultiplied effect colour of a (signed) mask value.
    virtual uint32_t effectForMask(int32_t m) const;
    // The source is drawn over the effect after it (an outer effect showing its object).
    bool composesSourceAfter() const;
    int32_t maskMarginX(const FilterScale& scale) const;
    int32_t maskMarginY(const FilterScale& scale) const;
    // Builds, blurs and samples the alpha mask and composites the effect into the band.
    bool drawEffect(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                    const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                    const FilterScale& scale) const;

    template <class Parser>
    static void readBlur(Parser& parser, ShadowFamilyRecord& r) {
        r.blurX = filterrecord::limitBlur(filterrecord::readFixed(parser));
        r.blurY = filterrecord::limitBlur(filterrecord::readFixed(parser));
    }
    template <class Parser>
    static void readBlurAngleDistanceStrength(Parser& parser, ShadowFamilyRecord& r) {
        readBlur(parser, r);
        r.angle = filterrecord::readFixed(parser);
        r.distance = filterrecord::readFixed(parser);
        r.strength = parser.getWord();
    }
    // The flag bits in record order, the on-top bit only where the kind has it, then the
    // passes.
    template <class Parser>
    static void readFlags(Parser& parser, ShadowFamilyRecord& r, bool withOnTop, int passBits) {
        parser.initBits();
        r.inner = parser.getBit();
        r.knockout = parser.getBit();
        r.compositeSource = parser.getBit();
        if (withOnTop) r.onTop = parser.getBit();
        r.quality = static_cast<int32_t>(parser.getBits(passBits));
        parser.unreadBufferedBytes();
    }
};

class GlowFilter final : public DropShadowFilter {
public:
    using DropShadowFilter::DropShadowFilter;

    // A GLOWFILTER record: colour, blur, strength, the three flag bits and five bits of
    // passes; angle and distance stay 0.
    template <class Parser>
    static GlowFilter* fromSwf(Parser& parser) {
        auto* filter = new GlowFilter;
        ShadowFamilyRecord& r = filter->record;
        r.color = parser.getColor(true);
        readBlur(parser, r);
        r.strength = parser.getWord();
        readFlags(parser, r, false, 5);
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return 30; }
    int32_t getFilterType() const override { return kGlow; }
    const char* getClassName() const override { return "vantor.filters.GlowFilter"; }
    BitmapFilter* clone() const override { return new GlowFilter(record); }
};

class BevelFilter final : public DropShadowFilter {
public:
    // A new bevel draws as one: its record carries the bevel flag.
    BevelFilter() { record.bevel = 1; }
    explicit BevelFilter(const ShadowFamilyRecord& values) : DropShadowFilter(values) {}

    // A BEVELFILTER record: highlight and shadow colours, blur, angle, distance,
    // strength, four flag bits and four bits of passes.
    template <class Parser>
    static BevelFilter* fromSwf(Parser& parser) {
        auto* filter = new BevelFilter;
        ShadowFamilyRecord& r = filter->record;
        r.bevel = 1;
        r.color = parser.getColor(true);
        r.color2 = parser.getColor(true);
        readBlurAngleDistanceStrength(parser, r);
        readFlags(parser, r, true, 4);
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return 31; }
    int32_t getFilterType() const override { return kBevel; }
    const char* getClassName() const override { return "vantor.filters.BevelFilter"; }
    BitmapFilter* clone() const override { return new BevelFilter(record); }
};

}  // namespace render
