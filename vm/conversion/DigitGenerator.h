#pragma once
// The decimal digits of one non-negative double, most significant first, by the
// free-format method of Burger and Dybvig on exact integers. The value is r / s x
// 10^base10Exp with r / s in [0.1, 1) before the first digit; each digit takes the
// integer part of 10 r / s and keeps the rest in r. mPlus / s and mMinus / s are the
// distances to the neighbouring doubles (half-way points): the digits stop as soon as
// the text so far, or the text with its last digit raised by one, lies within them,
// so the normal conversion gives the shortest text that reads back as the same double.
// An exact conversion of n digits multiplies r and s by 10^n but not the gaps, so the
// digits run on about n places past the shortest form and stay the exact digits of
// the value until the last one.
//
// A zero value gives the single digit 0 with base10Exp 0. Lives for one formatting
// call, in memory from the system allocator (it is too large for a deep stack).

#include <cstddef>
#include <cstdint>

#include "vm/conversion/BigInteger.h"

namespace Quenvar {

class DigitGenerator {
public:
    DigitGenerator(double value, bool exact, int32_t requiredDigits);
    DigitGenerator(const DigitGenerator&) = delete;
    DigitGenerator& operator=(const DigitGenerator&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The next digit, 0 to 9, or -1 once the last digit has been given.
    int32_t nextDigit();

    double value;
    int32_t e;                  // binary exponent of the integer mantissa
    uint64_t mantissa;          // bit 52 set for a value not 0
    int32_t mantissaPrecision;  // index of the highest set mantissa bit + 1
    int32_t base10Exp;          // value = 0.d1d2d3... x 10^base10Exp
    bool finished = false;
    bool lowOk;   // the lower gap's end itself reads back as the value
    bool highOk;  // the same for the upper gap's end

private:
    void estimateExponent();
    void scaleByTen();

    BigInteger r;
    BigInteger s;
    BigInteger mPlus;
    BigInteger mMinus;  // not kept up to date while the gaps are equal: mPlus stands for it
    bool equalGaps = true;
};

}  // namespace Quenvar
