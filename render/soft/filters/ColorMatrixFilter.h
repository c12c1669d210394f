#pragma once
// The colour matrix filter: 20 floats, row-major, one row per output channel (red,
// green, blue, alpha), each row four multipliers of the unpremultiplied channels
// (0..255) and an offset. `prepare` picks how a changed matrix is evaluated: a plain
// alpha scale, 11-bit fixed point when no row's sum can leave +-32000 scaled units, or
// doubles.

#include <initializer_list>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class ColorMatrixFilter final : public BitmapFilter {
public:
    static constexpr int kEntries = 20;

    ColorMatrixFilter() {
        for (int i : {0, 6, 12, 18}) matrix[i] = 1.0f;
    }

    // Classifies the matrix; call after every change of it.
    void prepare();

    // A COLORMATRIXFILTER record: 20 floats. Entries that the record no longer holds
    // read as 0 (and the parser's overrun flag is set).
    template <class Parser>
    static ColorMatrixFilter* fromSwf(Parser& parser) {
        auto* filter = new ColorMatrixFilter;
        for (float& entry : filter->matrix) entry = filterrecord::readFloat(parser);
        filter->prepare();
        return filter;
    }

    int32_t getLegacyObjectKind() const override { return 35; }
    int32_t getFilterType() const override { return kColorMatrix; }
    const char* getClassName() const override { return "vantor.filters.ColorMatrixFilter"; }
    void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                            int32_t unit, const FilterScale& scale) const override;
    bool applyFilter(const FilterEnvironment& environment, Canvas* source, const Zunder::SRECT& sourceRect,
                     Canvas* destination, const Zunder::SRECT& destinationRect,
                     const Zunder::SRECT& sourceBounds, const FilterScale& scale) const override;
    Zunder::SPOINT leadingMargins(const FilterScale& scale) const override;
    bool applyFilterBand(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                         const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                         const FilterScale& scale) const override;
    BitmapFilter* clone() const override {
        auto* copy = new ColorMatrixFilter;
        std::memcpy(copy->matrix, matrix, sizeof matrix);
        std::memcpy(copy->fixedMatrix, fixedMatrix, sizeof fixedMatrix);
        copy->fixedFormReady = fixedFormReady;
        copy->alphaOnly = alphaOnly;
        return copy;
    }
    bool equals(const BitmapFilter& other) const override {
        return other.getFilterType() == kColorMatrix &&
               std::memcmp(static_cast<const ColorMatrixFilter&>(other).matrix, matrix, sizeof matrix) == 0;
    }

    float matrix[kEntries] = {};
    uint8_t fixedFormReady = 0;
    uint8_t alphaOnly = 0;
    int32_t fixedMatrix[kEntries] = {};
};

}  // namespace render
