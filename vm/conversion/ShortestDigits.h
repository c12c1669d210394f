#pragma once
// The shortest decimal digits of one positive finite double for the normal number
// text, computed in 64-bit and 128-bit integer arithmetic: the value and the
// half-way points to its neighbours are multiplied by one power of five (or its
// inverse) from a table built at compile time, so that their decimal forms come out
// as integers, and digits are dropped from the end while the two ends of the gap
// still differ above them. The last digit kept is the value's own digit, or that
// digit plus one when the rest is half or more (a tie goes up) or when the digit
// itself lies outside the gap.
//
// The gap is that of a 53-bit mantissa at every value: a subnormal double counts as
// its leading bit shifted to bit 52 with the exponent lowered to match, so its gaps
// are those of that shifted mantissa, not the ones its own format has. The digits
// and exponent are those the exact generator (DigitGenerator) gives in its normal
// form, digit for digit.

#include <cstdint>

namespace Quenvar {

class ShortestDigits {
public:
    static constexpr int32_t kMaxDigits = 17;

    explicit ShortestDigits(double value);

    uint8_t digits[kMaxDigits];  // 0 to 9 each, the first one not 0
    int32_t count;
    int32_t base10Exp;  // value = 0.d1d2d3... x 10^base10Exp
};

}  // namespace Quenvar
