#pragma once
// The base of every bitmap filter: a plain heap object linked into the filter list of
// the display object (or script object) that owns it. A filter holds its kind's
// parameters only; filters built from movie records are read by a SWF record reader
// (any parser with the movie reader's primitives), so this folder needs nothing of the
// player. Drawing with filters is not built yet: a filter answers its type, copies
// itself and compares its parameters.

#include <cstdint>
#include <cstring>

namespace render {

class BitmapFilter {
public:
    // The filter types, numbered as the SWF filter ids.
    enum Type : int32_t {
        kDropShadow = 0,
        kBlur = 1,
        kGlow = 2,
        kBevel = 3,
        kGradientGlow = 4,
        kConvolution = 5,
        kColorMatrix = 6,
        kGradientBevel = 7,
    };

    virtual ~BitmapFilter() = default;
    virtual int32_t getFilterType() const = 0;
    // A new filter of the same kind with equal parameters, in no list.
    virtual BitmapFilter* clone() const = 0;
    // True when the types agree and every parameter of the kind is equal.
    virtual bool equals(const BitmapFilter& other) const = 0;

    BitmapFilter* nextFilter = nullptr;
    BitmapFilter* previousFilter = nullptr;
    uint8_t status = 0;
};

// The value types of SWF filter records, read with a movie parser.
namespace filterrecord {

// A 16.16 fixed-point value.
template <class Parser>
double readFixed(Parser& parser) {
    return static_cast<int32_t>(parser.getDWord()) / 65536.0;
}

// An IEEE single stored little-endian.
template <class Parser>
float readFloat(Parser& parser) {
    uint32_t bits = parser.getDWord();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Blur amounts from movie records are only limited above.
inline double limitBlur(double blur) {
    return blur > 255 ? 255 : blur;
}

}  // namespace filterrecord

}  // namespace render
