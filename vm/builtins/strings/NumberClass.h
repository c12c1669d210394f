#pragma once
// The static natives of the script class Number that its script half formats with:
// the fixed, precision and exponential forms, text in another radix, and the smallest
// number the processor represents.

#include <cstdint>

namespace Quenvar {

class String;
class Toplevel;

class NumberClass {
public:
    static constexpr int kInvalidPrecisionError = 1002;
    static constexpr int kInvalidRadixError = 1003;

    // Mode 2 (precision) takes 1 to 21 digits, modes 1 (fixed) and 3 (exponential) 0 to
    // 20; anything else is RangeError 1002.
    static String* _convert(Toplevel* toplevel, double value, int32_t precision, int32_t mode);
    // Radix 10, NaN and the infinities give the normal number text; a radix outside 2 to
    // 36 is RangeError 1003 naming it.
    static String* _numberToString(Toplevel* toplevel, double value, int32_t radix);
    // The smallest denormal when the processor keeps denormals, else the smallest normal.
    static double _minValue();
};

}  // namespace Quenvar
