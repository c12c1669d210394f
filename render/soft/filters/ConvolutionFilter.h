#pragma once
// The convolution filter: every destination pixel is the weighted sum of the
// unpremultiplied source pixels under a kernel of matrixX columns and matrixY rows
// (row-major) centred on it, divided by the divisor (0 acts as 1), plus the bias.
// Samples outside the source repeat its edge (clamp) or read `color`; the alpha is
// convolved too unless preserveAlpha keeps the source's.

#include <vector>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class ConvolutionFilter final : public BitmapFilter {
public:
    ConvolutionFilter() = default;

    // A CONVOLUTIONFILTER record: columns and rows (a byte each), divisor and bias, the
    // kernel, the default colour and a flags byte (bit 0 preserve alpha, bit 1 clamp). A
    // record cut short leaves 0 for what is missing and clears both switches. The
    // kernel grows only with coefficients actually read.
    template <class Parser>
    static ConvolutionFilter* fromSwf(Parser& parser) {
        auto* filter = new ConvolutionFilter;
        filter->matrixX = parser.getByte();
        filter->matrixY = parser.getByte();
        filter->divisor = filterrecord::readFloat(parser);
        filter->bias = filterrecord::readFloat(parser);
        const int32_t count = filter->matrixX * filter->matrixY;
        for (int32_t i = 0; i < count && !parser.overrun; ++i)
            filter->matrix.push_back(filterrecord::readFloat(parser));
        filter->matrix.resize(static_cast<size_t>(count), 0.0f);
        filter->color = parser.getColor(true);
        uint8_t flags = parser.getByte();
        filter->preserveAlpha = parser.overrun ? 0 : flags & 1;
        filter->clamp = parser.overrun ? 0 : (flags >> 1) & 1;
        return filter;
    }

    // Stores the size; the coefficients grow (zero-filled, old ones kept at their
    // indexes) when the new size needs more than are held.
    void setMatrixSize(int32_t x, int32_t y);

    int32_t getLegacyObjectKind() const override { return 34; }
    int32_t getFilterType() const override { return kConvolution; }
    const char* getClassName() const override { return "vantor.filters.ConvolutionFilter"; }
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
        auto* copy = new ConvolutionFilter;
        copy->matrixX = matrixX;
        copy->matrixY = matrixY;
        copy->matrix = matrix;
        copy->divisor = divisor;
        copy->bias = bias;
        copy->preserveAlpha = preserveAlpha;
        copy->clamp = clamp;
        copy->color = color;
        return copy;
    }
    bool equals(const BitmapFilter& other) const override {
        if (other.getFilterType() != kConvolution) return false;
        const auto& c = static_cast<const ConvolutionFilter&>(other);
        return c.matrixX == matrixX && c.matrixY == matrixY && c.matrix == matrix && c.divisor == divisor &&
               c.bias == bias && c.preserveAlpha == preserveAlpha && c.clamp == clamp && c.color == color;
    }

    int32_t matrixX = 0;
    int32_t matrixY = 0;
    std::vector<float> matrix;
    float divisor = 1.0f;
    float bias = 0.0f;
    uint8_t preserveAlpha = 1;
    uint8_t clamp = 1;
    uint32_t color = 0;  // ARGB
};

}  // namespace render
