/*
 * Turns a double into text by scaling it to one digit before the point, peeling off 15 digits,
 * rounding on the next one and then tidying zeros. The decimal exponent picks the layout. Some
 * layouts start with a spare zero that can absorb a rounding carry and is removed at the end if
 * unused.
 */
#include "base/text/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text/ByteString.h"

namespace Zunder {

namespace {

char* copyOut(const std::string& text) {
    char* copy = allocTextBuffer(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

}  // namespace

double scaleByPowerOf10(int n, double x) {
    if (n == 0) return x;
    // Negating as unsigned keeps the smallest int from overflowing.
    unsigned bits = n > 0 ? unsigned(n) : 0u - unsigned(n);
    double factor = 10;
    for (; bits; bits >>= 1, factor *= factor) {
        // Each power is applied to x separately, so 10^324, too large for a double, is never
        // formed. For n = 5, binary 101, x is multiplied by 10 and then by 10^4.
        if (bits & 1) x = n > 0 ? x * factor : x / factor;
    }
    return x;
}

char* numberToText(double x) {
    if (std::isnan(x)) return copyOut("NaN");
    if (std::isinf(x)) return copyOut(x > 0 ? "Infinity" : "-Infinity");
    if (std::fabs(x) < 2147483648.0) {
        const int32_t nearest = int32_t(std::llround(x));
        // Negative zero equals 0 here and prints as "0".
        if (nearest != INT32_MIN && double(nearest) == x) return copyOut(std::to_string(nearest));
    }

    std::string text;
    if (x < 0) {
        text += '-';
        x = -x;
    }
    const size_t digitsStart = text.size();
    int binaryExponent = 0;
    std::frexp(x, &binaryExponent);
    // The exponent is estimated from the binary one times log10(2), then corrected by the two
    // checks below. For 9.5 the estimate 0.9 rounds to 1, m becomes 0.95, and k drops to 0 with m
    // back at 9.5.
    int k = int(std::round((binaryExponent - 1) * 0.301029995663981));
    double m = scaleByPowerOf10(-k, x);
    if (std::trunc(m) == 0) m = scaleByPowerOf10(-(--k), x);
    if (std::trunc(m) >= 10) m = scaleByPowerOf10(-(++k), x);

    auto nextDigit = [&m]() {
        int digit = int(m);
        // Clamping keeps floating-point error from yielding a character that is not a digit.
        if (digit > 9) digit = 9;
        if (digit < 0) digit = 0;
        m = (m - digit) * 10;
        return char('0' + digit);
    };
    auto putDigits = [&](int count) {
        for (int i = 0; i < count; ++i) text += nextDigit();
    };
    auto putFirstDigitUnlessZero = [&]() {
        const char first = nextDigit();
        if (first != '0') text += first;
    };

    bool hasExponent = false;
    if (k >= -5 && k <= -1) {
        text += "00.";
        // 0.0125 has k = -2, so one zero follows the point and the digits 125 come next.
        text.append(size_t(-k - 1), '0');
        putDigits(15);
    } else if (k >= 0 && k <= 14) {
        text += '0';  // room for a carry out of the first digit
        putFirstDigitUnlessZero();
        putDigits(k);
        text += '.';
        putDigits(14 - k);
    } else if (k <= -6) {
        text += '0';
        putFirstDigitUnlessZero();
        text += '.';
        putDigits(14);
        hasExponent = true;
    } else {
        putDigits(1);
        text += '.';
        putDigits(14);
        hasExponent = true;
    }

    // m now holds the 16th digit. A carry turns nines into zeros as it moves left:
    // 0.9999999999999999 becomes "01.000000000000000" and ends as "1".
    if (int(m) >= 5) {
        for (size_t i = text.size(); i-- > digitsStart;) {
            if (text[i] == '.' || text[i] == '-') continue;
            if (text[i] == '9') {
                text[i] = '0';
                continue;
            }
            ++text[i];
            break;
        }
    }

    while (text.size() > digitsStart && text.back() == '0') text.pop_back();
    // The point stopped the zero stripping, so zeros of the integer part survive.
    if (text.size() > digitsStart && text.back() == '.') text.pop_back();

    if (hasExponent) {
        size_t significant = digitsStart;
        while (significant < text.size() && text[significant] == '0') ++significant;
        // Only zeros remain when a carry ran out of the first digit, as with 9.999999999999999e20
        // rounded up; the value is then 1 with the next exponent.
        if (significant == text.size()) {
            text += '1';
            ++k;
        } else if (text[significant] != '.' &&
                   text.find_first_not_of('0', significant + 1) == std::string::npos) {
            // A carry into the spare zero leaves "10", which becomes "1" with the exponent raised
            // by one.
            const size_t zeros = text.size() - significant - 1;
            text.resize(significant + 1);
            k += int(zeros);
        }
        text += 'e';
        if (k >= 1) text += '+';
        text += std::to_string(k);
    }

    // The spare zero goes unless it is the one before the point.
    if (text.size() > digitsStart + 1 && text[digitsStart] == '0' && text[digitsStart + 1] != '.')
        text.erase(digitsStart, 1);
    return copyOut(text);
}

}  // namespace Zunder
