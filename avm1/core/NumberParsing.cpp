/*
 * Reads integers and decimal numbers from script text and writes integers in a radix. The 8-bit
 * and 16-bit integer parsers share one template, so both character widths follow the same rules.
 * Parsing runs in one order: blanks, sign, digits, then the check of what is left. A failed parse
 * leaves the caller's output as it was.
 */
#include "avm1/core/NumberParsing.h"

#include <algorithm>

#include "base/text/NumberText.h"
#include "vm/conversion/MathUtils.h"

namespace avm1 {

namespace {
template <class Char>
const Char* skipBlanks(const Char* text) {
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ') ++text;
    return text;
}

// Reads an optional sign; true for "-".
template <class Char>
bool parseSign(const Char*& text) {
    if (*text != '+' && *text != '-') return false;
    return *text++ == '-';
}

template <class Char>
bool parseIntRadixOf(const Char* text, int32_t& out, int radix, bool strict) {
    if (radix < 2 || radix > 36) return false;
    text = skipSpaceChars(text);
    const bool negative = parseSign(text);
    // Text that is empty, or only blanks and a sign, fails even without `strict`.
    if (!*text) return false;
    // Unsigned, so that overflow wraps by definition: decimal "4294967297" gives 1.
    uint32_t value = 0;
    int digits = 0;
    for (int digit; *text && (digit = digitValue36(int(*text))) >= 0 && digit < radix; ++text, ++digits)
        value = value * uint32_t(radix) + uint32_t(digit);
    // In radix 10, "12px" gives 12 when lenient and fails when strict; "px" fails both ways
    // because no digit was read.
    if (*text && (strict || digits == 0)) return false;
    // Subtracting from unsigned zero negates without signed overflow, so "-2147483648" gives the
    // lowest int32_t.
    out = int32_t(negative ? 0u - value : value);
    return true;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

const char* skipSpaceChars(const char* text) {
    return skipBlanks(text);
}
const char16_t* skipSpaceChars(const char16_t* text) {
    return skipBlanks(text);
}

// The terminating zero gives -1 too, and parseNumberRadix relies on that to stop at the end of its
// text.
int digitValue36(int character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'z') return character - 'a' + 10;
    if (character >= 'A' && character <= 'Z') return character - 'A' + 10;
    return -1;
}

std::optional<std::string> intToStringRadix(int64_t value, int radix) {
    char buffer[66];  // 64 binary digits and a sign
    // Passed in as the buffer's size and read back as the length of the text. The call is given
    // the buffer's end, and the text starts at the pointer it returns, not at the buffer's first
    // byte.
    int32_t length = int32_t(sizeof buffer);
    const char* first =
        Quenvar::MathUtils::integerToChars(value, buffer + sizeof buffer, length, radix, false);
    if (!first) return std::nullopt;
    return std::string(first, size_t(length));
}

bool parseIntRadix(const char* text, int32_t& out, int radix, bool strict) {
    return parseIntRadixOf(text, out, radix, strict);
}

bool parseIntRadix16(const char16_t* text, int32_t& out, int radix, bool strict) {
    return parseIntRadixOf(text, out, radix, strict);
}

// The digits are kept where they stand and scaled one by one, so the sum follows
// the text's own digit order.
bool parseNumberText(const char* text, double& out, bool strict) {
    text = skipSpaceChars(text);
    const bool negative = parseSign(text);
    const char* integerDigits = text;
    while (isDecimalDigit(*text)) ++text;
    const int integerCount = int(text - integerDigits);
    // Without a point this run stays empty, so the second summing loop does nothing.
    const char* fractionDigits = text;
    int fractionCount = 0;
    if (*text == '.') {
        fractionDigits = ++text;
        while (isDecimalDigit(*text)) ++text;
        fractionCount = int(text - fractionDigits);
    }
    int64_t exponent = 0;
    if (*text == 'e' || *text == 'E') {
        ++text;
        // parseSign moves `text` past the sign, so the digit loop starts on the first exponent
        // digit.
        const bool exponentNegative = parseSign(text);
        // Beyond this every digit scales to zero or infinity anyway.
        for (; isDecimalDigit(*text); ++text)
            exponent = std::min<int64_t>(exponent * 10 + (*text - '0'), 100000);
        if (exponentNegative) exponent = -exponent;
    }
    // Only leading blanks are skipped, so a trailing blank also fails the strict parse.
    if (strict && *text) return false;
    // Rejects empty text, "." and "e5" in both modes, while "5." and ".5" pass.
    if (integerCount + fractionCount == 0) return false;

    double value = 0;
    // The power of the first digit; it drops by one per digit and runs on into the fraction.
    // "12.5e1" starts at 2 - 1 + 1 = 2 and sums 100 + 20 + 5 = 125; ".5" starts at -1.
    int power = int(integerCount - 1 + exponent);
    for (int i = 0; i < integerCount; ++i, --power)
        value += Zunder::scaleByPowerOf10(power, integerDigits[i] - '0');
    for (int i = 0; i < fractionCount; ++i, --power)
        value += Zunder::scaleByPowerOf10(power, fractionDigits[i] - '0');
    out = negative ? -value : value;
    return true;
}

}  // namespace avm1
