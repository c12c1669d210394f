#pragma once
// A display object's filters in order: a doubly linked list through the filters' own
// links, which owns its filters (clearing deletes them). A list read from a movie
// record holds the filters the record names, in record order; an id above the last
// record kind is a record of its own that makes no filter, and reading goes on with the
// next byte as the next record's id.

#include <cstdint>

#include "render/soft/filters/BitmapFilter.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/GradientFilter.h"

namespace avm1 {
class ScriptObject;
class ScriptRuntime;
struct ScriptAtom;
}  // namespace avm1

namespace render {

class FilterList {
public:
    FilterList() = default;
    ~FilterList() { clear(); }
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;

    // The filter count byte, then per filter its id byte and record; reading stops at
    // the end of the parser's data. A parser that has already run out, or stands outside
    // its data, is marked overrun and read no further. Answers the parser's position.
    template <class Parser>
    int32_t readFromSwf(Parser& parser) {
        if (parser.overrun || parser.pos < 0 || parser.pos > parser.readLimit()) {
            parser.overrun = 1;
            return parser.pos;
        }
        const int filterCount = parser.getByte();
        for (int i = 0; i < filterCount && !parser.overrun; ++i) {
            if (parser.pos >= parser.readLimit()) break;
            if (BitmapFilter* filter = readFilter(parser, parser.getByte())) append(filter);
        }
        return parser.pos;
    }

    // Replaces `to`'s filters by clones of `from`'s, in order.
    static void copy(FilterList& to, const FilterList& from);
    // Equal when both hold filters of the same types with equal parameters, in the same
    // order.
    static bool equals(const FilterList& a, const FilterList& b);
    void clear();
    void append(BitmapFilter* filter);
    // The filters of a legacy script Array: clones of the filters its legacy filter
    // objects hold, in element order; other elements and a value that is no object give
    // none. The other way, a new Array of new legacy filter objects holding clones.
    // Defined with the legacy filter objects (avm1/natives/LegacyFilterArrays.cpp).
    void fromScriptArray(avm1::ScriptRuntime& runtime, avm1::ScriptAtom array);
    avm1::ScriptObject* toScriptArray(avm1::ScriptRuntime& runtime) const;

    BitmapFilter* head = nullptr;
    BitmapFilter* tail = nullptr;
    int32_t count = 0;

private:
    template <class Parser>
    static BitmapFilter* readFilter(Parser& parser, uint8_t id) {
        switch (id) {
            case BitmapFilter::kDropShadow:
                return DropShadowFilter::fromSwf(parser);
            case BitmapFilter::kBlur:
                return BlurFilter::fromSwf(parser);
            case BitmapFilter::kGlow:
                return GlowFilter::fromSwf(parser);
            case BitmapFilter::kBevel:
                return BevelFilter::fromSwf(parser);
            case BitmapFilter::kGradientGlow:
                return GradientFilter::fromSwf(parser, false);
            case BitmapFilter::kConvolution:
                return ConvolutionFilter::fromSwf(parser);
            case BitmapFilter::kColorMatrix:
                return ColorMatrixFilter::fromSwf(parser);
            case BitmapFilter::kGradientBevel:
                return GradientFilter::fromSwf(parser, true);
            default:
                return nullptr;
        }
    }
};

}  // namespace render
