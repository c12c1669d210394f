#pragma once
// The colour matrix filter's parameters: 20 floats, row-major, one row per output
// channel (red, green, blue, alpha), each row four multipliers and an offset. The
// fixed-point form drawing uses is prepared with drawing, which does not exist yet.

#include <initializer_list>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class ColorMatrixFilter final : public BitmapFilter {
public:
    static constexpr int kEntries = 20;

    ColorMatrixFilter() {
        for (int i : {0, 6, 12, 18}) matrix[i] = 1.0f;
    }

    // A COLORMATRIXFILTER record: 20 floats. Entries that the record no longer holds
    // read as 0 (and the parser's overrun flag is set).
    template <class Parser>
    static ColorMatrixFilter* fromSwf(Parser& parser) {
        auto* filter = new ColorMatrixFilter;
        for (float& entry : filter->matrix) entry = filterrecord::readFloat(parser);
        return filter;
    }

    int32_t getFilterType() const override { return kColorMatrix; }
    BitmapFilter* clone() const override {
        auto* copy = new ColorMatrixFilter;
        std::memcpy(copy->matrix, matrix, sizeof matrix);
        return copy;
    }
    bool equals(const BitmapFilter& other) const override {
        return other.getFilterType() == kColorMatrix &&
               std::memcmp(static_cast<const ColorMatrixFilter&>(other).matrix, matrix, sizeof matrix) == 0;
    }

    float matrix[kEntries] = {};
};

}  // namespace render
