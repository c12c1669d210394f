/*
 * Converts script numbers to 32-bit integers and script text to numbers. textToNumber is the entry
 * for text: the two prefix tests pick hexadecimal, octal or decimal, and the parsers of
 * NumberParsing then read the digits. The functions share no state.
 */
#include "avm1/core/NumberCoercion.h"

#include <cmath>

#include "avm1/core/NumberParsing.h"
#include "base/math/NumberHelpers.h"

namespace avm1 {

namespace {
const char* afterSign(const char* text) {
    return (*text == '+' || *text == '-') ? text + 1 : text;
}
}  // namespace

uint32_t toUint32(double value) {
    if (std::isnan(value) || std::isinf(value)) return 0;
    double truncated = std::trunc(value);
    // fmod keeps the sign, so the result stays within 2^32 of zero and the single addition below
    // is enough for negatives: -1 becomes 4294967295, and 4294967297 becomes 1.
    if (std::fabs(truncated) > 4294967295.0) truncated = std::fmod(truncated, 4294967296.0);
    if (truncated < 0) truncated += 4294967296.0;
    return uint32_t(truncated);
}

bool hasHexPrefix(const char* text) {
    text = afterSign(text);
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// "0" alone and "-017" pass; "08" does not, so textToNumber reads it as decimal 8.
bool isOctalText(const char* text) {
    text = afterSign(text);
    if (*text != '0') return false;
    for (++text; *text; ++text) {
        if (*text < '0' || *text > '7') return false;
    }
    return true;
}

double parseNumberRadix(const char* text, int radix) {
    if (radix < 2 || radix > 36) return Zunder::getNaN();
    text = skipSpaceChars(text);
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    double value = 0;
    bool anyDigit = false;
    // The sum is a double, so long digit runs lose precision instead of wrapping. Reading stops at
    // the first character that is no digit of the radix.
    for (int digit; (digit = digitValue36(*text)) >= 0 && digit < radix; ++text, anyDigit = true)
        value = value * radix + digit;
    if (!anyDigit) return Zunder::getNaN();
    return negative ? -value : value;
}

// The hexadecimal branch skips the text's own first two characters, so a sign before
// the prefix leaves the "x" first and the strict parse fails.
double textToNumber(const char* text, bool belowSwf6, double failure) {
    const bool strict = std::isnan(failure);
    auto decimal = [&] {
        double value;
        return parseNumberText(text, value, strict) ? value : failure;
    };
    auto strictInteger = [](const char* digits, int radix) {
        int32_t value;
        return parseIntRadix(digits, value, radix, true) ? double(value) : Zunder::getNaN();
    };
    if (belowSwf6) return decimal();
    // "0x1F" hands over "1F" and gives 31; "0xFFFFFFFF" wraps to -1, since the parser returns a
    // signed 32-bit value.
    if (hasHexPrefix(text)) return strictInteger(text + 2, 16);
    if (isOctalText(text)) return strictInteger(text, 8);
    return decimal();
}

int32_t toInt32Saturating(double value) {
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast, because casting an out-of-range double to int32_t is
    // undefined.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(std::trunc(value));
}

}  // namespace avm1
