#include "vm/conversion/DigitGenerator.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "base/memory/SystemAlloc.h"

namespace Quenvar {

namespace {

void multiplyByPowerOfTen(BigInteger& number, int32_t exponent) {
    static constexpr uint32_t kSmallPowers[] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    for (; exponent >= 9; exponent -= 9) number.multiplyAndAdd(1000000000u, 0);
    if (exponent > 0) number.multiplyAndAdd(kSmallPowers[exponent], 0);
}

void setPowerOfTwo(BigInteger& number, int32_t exponent) {
    number.setFromInteger(1);
    number.shiftLeft(exponent);
}

}  // namespace

// Off the collected heap: a generator holds no collected pointers and lives for one
// conversion.
void* DigitGenerator::operator new(size_t size) {
    return Zunder::systemAlloc(size, 0);
}

void DigitGenerator::operator delete(void* block) {
    Zunder::systemFree(block);
}

DigitGenerator::DigitGenerator(double value, bool exact, int32_t requiredDigits) : value(value) {
    assert(std::isfinite(value) && value >= 0);
    if (value == 0) {
        // r = 0 lies within both gaps at once: one digit 0, then the end.
        e = 0;
        mantissa = 0;
        mantissaPrecision = 0;
        base10Exp = 0;
        lowOk = highOk = true;
        r.setFromInteger(0);
        s.setFromInteger(1);
        mPlus.setFromInteger(0);
        mMinus.setFromInteger(0);
        return;
    }

    int binaryExponent = 0;
    mantissa = uint64_t(std::ldexp(std::frexp(value, &binaryExponent), 53));
    e = binaryExponent - 53;
    mantissaPrecision = std::bit_width(mantissa);
    lowOk = highOk = exact || (mantissa & 1) == 0;

    // At a power of two the double below is half as far away as the one above.
    const bool unequalGaps = mantissa == (uint64_t(1) << 52);
    equalGaps = !unequalGaps;
    const int32_t gapScale = unequalGaps ? 2 : 1;
    r.setFromInteger(mantissa);
    if (e >= 0) {
        r.shiftLeft(e + gapScale);
        s.setFromInteger(uint64_t(1) << gapScale);
        setPowerOfTwo(mPlus, e + gapScale - 1);
        setPowerOfTwo(mMinus, e);
    } else {
        r.shiftLeft(gapScale);
        setPowerOfTwo(s, gapScale - e);
        mPlus.setFromInteger(gapScale);
        mMinus.setFromInteger(1);
    }

    if (exact && requiredDigits > 0) {
        multiplyByPowerOfTen(r, requiredDigits);
        multiplyByPowerOfTen(s, requiredDigits);
    }
    estimateExponent();
}

// Estimates the decimal exponent from the binary one (log10 2 per bit), scales r, s and
// the gaps by it, and corrects the estimate by one where it fell short.
void DigitGenerator::estimateExponent() {
    const int32_t k = int32_t(std::ceil((e + mantissaPrecision - 1) * 0.3010299956639812 - 1e-10));
    if (k >= 0) {
        multiplyByPowerOfTen(s, k);
    } else {
        multiplyByPowerOfTen(r, -k);
        multiplyByPowerOfTen(mPlus, -k);
        if (!equalGaps) multiplyByPowerOfTen(mMinus, -k);
    }
    // The estimate is the exponent or one below it.
    const int32_t upper = r.compareSum(mPlus, s);
    if (highOk ? upper >= 0 : upper > 0) {
        base10Exp = k + 1;
    } else {
        scaleByTen();
        base10Exp = k;
    }
}

void DigitGenerator::scaleByTen() {
    r.multiplyAndAdd(10, 0);
    mPlus.multiplyAndAdd(10, 0);
    if (!equalGaps) mMinus.multiplyAndAdd(10, 0);
}

// The next shortest digit: the generation stops when the remainder comes within the
// gap below or above (their ends included when the value is exact or its significand
// even), rounding the last digit up when the upper end is nearer, ties up. -1 after the
// last digit.
int32_t DigitGenerator::nextDigit() {
    if (finished) return -1;
    uint32_t digit = r.divideWithDigitQuotient(s);
    if (digit > 9) digit = 0;

    const int32_t lower = r.compare(equalGaps ? mPlus : mMinus);
    const int32_t upper = r.compareSum(mPlus, s);
    const bool low = lowOk ? lower <= 0 : lower < 0;
    const bool high = highOk ? upper >= 0 : upper > 0;
    if (!low && !high) {
        scaleByTen();
        return int32_t(digit);
    }
    finished = true;
    if (low && high) return int32_t(r.compareSum(r, s) >= 0 ? digit + 1 : digit);  // ties go up
    return int32_t(high ? digit + 1 : digit);
}

}  // namespace Quenvar
