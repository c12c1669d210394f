#pragma once
// The blur filter: horizontal and vertical box widths in pixels and the number of box
// passes, run by the box engine first along rows and then along columns. The source is
// given transparent margins before it is blurred, so an object's edges go soft.

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class BlurFilter final : public BitmapFilter {
public:
    BlurFilter() = default;

    // A BLURFILTER record: BlurX and BlurY (16.16), then the passes in five bits and
    // three reserved bits.
    template <class Parser>
    static BlurFilter* fromSwf(Parser& parser) {
        auto* filter = new BlurFilter;
        filter->blurX = filterrecord::limitBlur(filterrecord::readFixed(parser));
        filter->blurY = filterrecord::limitBlur(filterrecord::readFixed(parser));
        parser.initBits();
        filter->quality = static_cast<int32_t>(parser.getBits(5));
        parser.unreadBufferedBytes();
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return 29; }
    int32_t getFilterType() const override { return kBlur; }
    const char* getClassName() const override { return "vantor.filters.BlurFilter"; }
    void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                            int32_t unit, const FilterScale& scale) const override;
    bool applyFilter(const FilterEnvironment& environment, Canvas* source, const Zunder::SRECT& sourceRect,
                     Canvas* destination, const Zunder::SRECT& destinationRect,
                     const Zunder::SRECT& sourceBounds, const FilterScale& scale) const override;
    Zunder::SPOINT leadingMargins(const FilterScale& scale) const override;
    bool applyFilterBand(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                         const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                         const FilterScale& scale) const override;
    BitmapFilter* clone() const override { return new BlurFilter(*this); }
    bool equals(const BitmapFilter& other) const override {
        if (other.getFilterType() != kBlur) return false;
        const auto& blur = static_cast<const BlurFilter&>(other);
        return blurX == blur.blurX && blurY == blur.blurY && quality == blur.quality;
    }

    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;

private:
    BlurFilter(const BlurFilter& other)
        : BitmapFilter(), blurX(other.blurX), blurY(other.blurY), quality(other.quality) {}
};

}  // namespace render
