#pragma once
// The shadow family: drop shadow, glow and bevel share one parameter record and differ
// in their defaults, their record layouts and their type. The glow and the bevel add
// nothing to the drop shadow, so the three live here together.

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

    int32_t getFilterType() const override { return kDropShadow; }
    BitmapFilter* clone() const override { return new DropShadowFilter(record); }
    bool equals(const BitmapFilter& other) const override {
        return other.getFilterType() == getFilterType() &&
               static_cast<const DropShadowFilter&>(other).record == record;
    }

    ShadowFamilyRecord record;

protected:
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

    int32_t getFilterType() const override { return kGlow; }
    BitmapFilter* clone() const override { return new GlowFilter(record); }
};

class BevelFilter final : public DropShadowFilter {
public:
    using DropShadowFilter::DropShadowFilter;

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

    int32_t getFilterType() const override { return kBevel; }
    BitmapFilter* clone() const override { return new BevelFilter(record); }
};

}  // namespace render
