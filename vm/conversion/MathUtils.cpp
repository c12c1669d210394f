#include "vm/conversion/MathUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "vm/conversion/BigInteger.h"
#include "vm/conversion/DigitGenerator.h"
#include "vm/conversion/ShortestDigits.h"

namespace Quenvar {

namespace {

constexpr char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The exact doubles 10^0 to 10^22.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double powerOfTen(int64_t exponent) {
    return exponent <= 22 ? kExactPowersOfTen[exponent] : std::pow(10.0, double(exponent));
}

// value x 10^exponent for a value of whole digits.
double applyDecimalExponent(double value, int64_t exponent) {
    if (value == 0) return value;  // 0 x 10^400 is 0, not 0 x Infinity
    if (exponent > 0) return value * powerOfTen(exponent);
    if (exponent <= -308) {
        // Two divisions, the last by 10^307. A first power beyond 10^308 would be
        // infinite and lose a value whose many digits keep it above the smallest
        // double, so the first division is split into steps of 10^307 until it fits.
        int64_t first = -307 - exponent;
        for (; first > 308 && value != 0; first -= 307) value /= 1e307;
        return value / powerOfTen(first) / 1e307;
    }
    if (exponent < 0) return value / powerOfTen(-exponent);
    return value;
}

bool fitsInt32(double value) {
    return value >= -2147483648.0 && value <= 2147483647.0 && double(int32_t(value)) == value;
}

bool isSpace(char16_t c) {
    return (c >= 9 && c <= 13) || c == ' ' || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// 0-35 for '0'-'9', 'a'-'z' and 'A'-'Z'; 36 for anything else.
int32_t radixDigitValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

template <typename Char>
int32_t skipSpacesIn(const Char* chars, int32_t length, int32_t index) {
    while (index < length && isSpace(chars[index])) ++index;
    return index;
}

// ---- formatting -------------------------------------------------------------------

constexpr int32_t kFormatBufferSize = 384;

// The layouts of a formatted double (value = 0.d1d2... x 10^k).
enum class Layout {
    kFixed,         // the integer digits, then the fraction
    kSmall,         // "0." and -k zeros before the digits
    kLeadingZeros,  // the fixed form of a value below 1: "0." and the first places
    kExponential,   // d.ddd and an exponent
};

Layout chooseLayout(int32_t mode, int32_t k, int32_t precision) {
    switch (mode) {
        case MathUtils::DTOSTR_EXPONENTIAL:
            return Layout::kExponential;
        case MathUtils::DTOSTR_PRECISION:
            if (k < 1) return Layout::kSmall;
            return k > precision ? Layout::kExponential : Layout::kFixed;
        case MathUtils::DTOSTR_FIXED:
            return k < 1 ? Layout::kLeadingZeros : Layout::kFixed;
        default:
            if (k >= -5 && k <= 0) return Layout::kSmall;
            return (k > 21 || k < -5) ? Layout::kExponential : Layout::kFixed;
    }
}

// Characters laid out behind one free byte for a sign. The layouts never need the
// whole buffer for precisions in range; `put` refuses anything past it.
class FormatBuffer {
public:
    explicit FormatBuffer(char* storage) : m_chars(storage + 1) {}

    void put(char c) {
        if (m_length < kFormatBufferSize - 1) m_chars[m_length++] = c;
    }
    void putZeros(int32_t count) {
        for (int32_t i = 0; i < count; ++i) put('0');
    }
    char* chars() { return m_chars; }
    int32_t& length() { return m_length; }

private:
    char* m_chars;
    int32_t m_length = 0;
};

// The digits of one conversion: the shortest ones, all known at once, for the normal
// form, and the exact generator's for the others.
class DigitSource {
public:
    explicit DigitSource(DigitGenerator& generator) : m_generator(&generator) {}
    explicit DigitSource(const ShortestDigits& shortest) : m_shortest(&shortest) {}

    bool finished() const { return m_generator ? m_generator->finished : m_given == m_shortest->count; }
    // A finished source gives '0's.
    char nextChar() {
        const int32_t digit = nextDigit();
        return digit < 0 ? '0' : char('0' + digit);
    }
    void putDigits(FormatBuffer& buffer, int32_t count) {
        for (int32_t i = 0; i < count; ++i) buffer.put(nextChar());
    }
    void putRemainingDigits(FormatBuffer& buffer) {
        while (!finished()) {
            const int32_t digit = nextDigit();
            if (digit >= 0) buffer.put(char('0' + digit));
        }
    }
    // The next digit, or -1 once the last one has been given.
    int32_t nextDigit() {
        if (m_generator) return m_generator->nextDigit();
        return m_given < m_shortest->count ? m_shortest->digits[m_given++] : -1;
    }

private:
    DigitGenerator* m_generator = nullptr;
    const ShortestDigits* m_shortest = nullptr;
    int32_t m_given = 0;
};

// Adds one to the last digit, carrying over '9's and past the point. False when the
// carry runs out of the first character.
bool roundUpLastDigit(char* chars, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) {
        if (chars[i] == '.') continue;
        if (chars[i] != '9') {
            ++chars[i];
            return true;
        }
        chars[i] = '0';
    }
    return false;
}

void removeTrailingFractionZeros(FormatBuffer& buffer) {
    char* chars = buffer.chars();
    int32_t& length = buffer.length();
    if (!std::memchr(chars, '.', size_t(length))) return;
    while (length > 0 && chars[length - 1] == '0') --length;
    if (length > 0 && chars[length - 1] == '.') --length;
}

void putExponent(FormatBuffer& buffer, int32_t exponent) {
    buffer.put('e');
    if (exponent > 0) buffer.put('+');
    char digits[12];
    int32_t length = int32_t(sizeof digits);
    const char* first = MathUtils::integerToChars(exponent, digits + sizeof digits, length, 10, false);
    for (int32_t i = 0; i < length; ++i) buffer.put(first[i]);
}

// ---- parsing ----------------------------------------------------------------------

// Significant digits past these are dropped, each one before the point raising the
// exponent instead, and a dropped digit other than 0 is kept as a final 1. A value half
// way between two doubles has at most 768 significant digits, so the digits kept and that
// 1 lie on the same side of every such value as the whole text: the result is the same.
constexpr int32_t kMaxSignificantDigits = 800;
// Exponent digits are gathered up to this bound; past it, any text shorter than the
// bound gives 0 or Infinity.
constexpr int32_t kExponentLimit = 100000000;

// The digits of a decimal number as one integer and a power of ten: the first 19 in a
// word, all of them in a BigInteger once there are more.
class DecimalDigits {
public:
    void point() {
        m_inFraction = true;
        m_fractionDigits = 0;
    }
    void digit(uint32_t digit) {
        if (m_inFraction) ++m_fractionDigits;
        if (m_significantDigits == 0 && digit == 0) return;
        if (m_significantDigits == kMaxSignificantDigits) {
            ++m_droppedDigits;
            m_droppedNonZero |= digit != 0;
            return;
        }
        ++m_significantDigits;
        if (m_significantDigits <= kWordDigits) {
            m_leading = m_leading * 10 + digit;
            return;
        }
        if (m_significantDigits == kWordDigits + 1) m_integer.setFromInteger(m_leading);
        m_integer.multiplyAndAdd(10, digit);
    }
    // Ends the digits: a dropped digit other than 0 becomes one more digit, a 1.
    void finish() {
        if (!m_droppedNonZero) return;
        m_integer.multiplyAndAdd(10, 1);
        ++m_significantDigits;
        --m_droppedDigits;
        m_droppedNonZero = false;
    }

    // The power of ten that scales the integer, for the text's own exponent.
    int64_t scale(int32_t exponent) const { return int64_t(exponent) + m_droppedDigits - m_fractionDigits; }
    int32_t significantDigits() const { return m_significantDigits; }
    // The first (up to 19) digits as an integer.
    uint64_t leading() const { return m_leading; }
    // The integer of all the digits.
    BigInteger integer() const {
        if (m_significantDigits > kWordDigits) return m_integer;
        BigInteger word;
        word.setFromInteger(m_leading);
        return word;
    }

private:
    static constexpr int32_t kWordDigits = 19;  // 10^19 - 1 < 2^64

    bool m_inFraction = false;
    bool m_droppedNonZero = false;
    int32_t m_significantDigits = 0;
    int64_t m_fractionDigits = 0;
    int64_t m_droppedDigits = 0;
    uint64_t m_leading = 0;
    BigInteger m_integer;
};

// 5^exponent.
BigInteger powerOfFive(int64_t exponent) {
    constexpr uint32_t kFiveToThe13 = 1220703125;
    BigInteger power;
    power.setFromInteger(1);
    for (; exponent >= 13; exponent -= 13) power.multiplyAndAdd(kFiveToThe13, 0);
    uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    power.multiplyAndAdd(rest, 0);
    return power;
}

// The exact decimal value integer x 10^scale against the doubles around an estimate.
class DecimalValue {
public:
    DecimalValue(const BigInteger& integer, int64_t scale) : m_scale(scale) {
        // 10^scale = 5^scale x 2^scale: the power of five goes to the side it multiplies.
        if (scale >= 0) {
            const BigInteger power = powerOfFive(scale);
            m_scaled.setProduct(integer, power);
        } else {
            m_scaled = integer;
            m_fivesBelow = powerOfFive(-scale);
        }
    }

    // The sign of (value - the point half way from the finite `candidate` up to the next
    // double). Candidate = m x 2^e, so that point is (2m + 1) x 2^(e - 1).
    int32_t compareWithHalfWayAbove(double candidate) const {
        const uint64_t bits = std::bit_cast<uint64_t>(candidate);
        const int32_t biased = int32_t(bits >> 52);
        const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
        const uint64_t m = biased ? fraction | (uint64_t(1) << 52) : fraction;
        const int64_t e = (biased ? biased : 1) - 1075;
        BigInteger halfWay;
        halfWay.setFromInteger(2 * m + 1);
        BigInteger value = m_scaled;
        if (m_scale < 0) {
            BigInteger product;
            product.setProduct(halfWay, m_fivesBelow);
            halfWay = product;
        }
        const int64_t twos = m_scale - (e - 1);
        if (twos > 0) {
            value.shiftLeft(int32_t(twos));
        } else {
            halfWay.shiftLeft(int32_t(-twos));
        }
        return value.compare(halfWay);
    }

private:
    int64_t m_scale;
    BigInteger m_scaled;      // integer x 5^scale for a scale not below 0, else the integer
    BigInteger m_fivesBelow;  // 5^-scale for a negative scale
};

bool isOdd(double value) {
    return std::bit_cast<uint64_t>(value) & 1;
}

// The double nearest integer x 10^scale, ties to even. A short integer scaled by an
// exact power of ten takes one rounding; any other moves an estimate a few units in the
// last place off to the double whose half-way points enclose the exact value.
double decimalValue(const DecimalDigits& digits, int64_t scale) {
    const int32_t count = digits.significantDigits();
    if (count == 0) return 0;
    constexpr uint64_t kExactIntegers = uint64_t(1) << 53;
    if (count <= 19 && digits.leading() <= kExactIntegers && scale >= -22 && scale <= 22) {
        const double integer = double(digits.leading());
        return scale < 0 ? integer / kExactPowersOfTen[-scale] : integer * kExactPowersOfTen[scale];
    }
    // The value lies in [10^leadingPower, 10^(leadingPower + 1)).
    const int64_t leadingPower = count - 1 + scale;
    if (leadingPower > 308) return kInfinity;
    if (leadingPower < -325) return 0;  // below 10^-324, less than half the smallest double

    const int32_t dropped = std::max(count - 19, 0);
    double candidate = applyDecimalExponent(double(digits.leading()), scale + dropped);
    candidate = std::min(candidate, std::numeric_limits<double>::max());
    const DecimalValue value(digits.integer(), scale);
    for (;;) {
        const int32_t above = value.compareWithHalfWayAbove(candidate);
        if (above > 0 || (above == 0 && isOdd(candidate))) {
            if (candidate == std::numeric_limits<double>::max()) return kInfinity;
            candidate = std::nextafter(candidate, kInfinity);
            continue;
        }
        if (candidate > 0) {
            const double below = std::nextafter(candidate, 0.0);
            const int32_t under = value.compareWithHalfWayAbove(below);
            if (under < 0 || (under == 0 && isOdd(candidate))) {
                candidate = below;
                continue;
            }
        }
        return candidate;
    }
}

template <typename Char>
bool matchesInfinity(const Char* chars, int32_t length, int32_t index) {
    static constexpr char kWord[] = "Infinity";
    constexpr int32_t kWordLength = int32_t(sizeof kWord - 1);
    if (length - index < kWordLength) return false;
    for (int32_t i = 0; i < kWordLength; ++i) {
        if (chars[index + i] != char16_t(kWord[i])) return false;
    }
    return index + kWordLength == length || isSpace(chars[index + kWordLength]);
}

template <typename Char>
bool parseDecimalChars(const Char* chars, int32_t length, double& result, bool strict,
                       bool stopsAtNumberEnd) {
    int32_t i = skipSpacesIn(chars, length, 0);
    if (i == length) {
        result = 0;
        return strict;
    }
    bool negative = false;
    if (chars[i] == '-' || chars[i] == '+') negative = chars[i++] == '-';
    // A NUL ends the text of the number.
    for (int32_t end = i; end < length; ++end) {
        if (chars[end] == 0) {
            length = end;
            break;
        }
    }

    const int32_t numberStart = i;
    int32_t digitCount = 0;
    while (i < length && isDigit(chars[i])) ++i, ++digitCount;
    if (i < length && chars[i] == '.') {
        ++i;
        while (i < length && isDigit(chars[i])) ++i, ++digitCount;
    }
    if (digitCount == 0) {
        i = skipSpacesIn(chars, length, numberStart);
        if (!matchesInfinity(chars, length, i)) return false;
        result = negative ? -kInfinity : kInfinity;
        return true;
    }
    const int32_t mantissaEnd = i;

    int32_t exponent = 0;
    if (i < length && (chars[i] == 'e' || chars[i] == 'E')) {
        int32_t j = i + 1;
        bool exponentNegative = false;
        if (j < length && chars[j] == '-') {
            if (j + 1 == length) return false;
            exponentNegative = true;
            ++j;
        } else if (j < length && chars[j] == '+') {
            ++j;
        }
        if (j < length && isDigit(chars[j])) {
            for (; j < length && isDigit(chars[j]); ++j) {
                if (exponent < kExponentLimit) exponent = exponent * 10 + (chars[j] - '0');
            }
            if (exponentNegative) exponent = -exponent;
            i = j;
        }
    }
    i = skipSpacesIn(chars, length, i);
    if (strict && i < length) return false;

    int32_t digitsEnd = mantissaEnd;
    if (!stopsAtNumberEnd) {
        while (digitsEnd < length && (isDigit(chars[digitsEnd]) || chars[digitsEnd] == '.')) ++digitsEnd;
    }
    DecimalDigits digits;
    for (int32_t p = numberStart; p < digitsEnd; ++p) {
        if (chars[p] == '.') {
            digits.point();
        } else {
            digits.digit(uint32_t(chars[p] - '0'));
        }
    }
    digits.finish();
    const double value = decimalValue(digits, digits.scale(exponent));
    result = negative ? -value : value;
    return true;
}

// Digits of a power-of-two radix from the first one not 0, rounded to 53 bits to
// nearest with ties to even.
template <typename Char>
double exactPowerOfTwoRadixValue(const Char* chars, int32_t start, int32_t end, int32_t radix,
                                 double accumulated) {
    const int32_t bitsPerDigit = std::countr_zero(uint32_t(radix));
    int32_t p = start;
    while (p < end && radixDigitValue(chars[p]) == 0) ++p;

    uint64_t leading = 0;
    while (p < end && std::bit_width(leading) < 53)
        leading = (leading << bitsPerDigit) | uint64_t(radixDigitValue(chars[p++]));
    const int32_t leadingBits = std::bit_width(leading);
    if (leadingBits < 53) return accumulated;  // exact already

    const int32_t extraBits = leadingBits - 53;
    uint64_t mantissa = leading >> extraBits;
    bool guard = false;
    bool sticky = false;
    if (extraBits > 0) {
        guard = (leading >> (extraBits - 1)) & 1;
        sticky = (leading & ((uint64_t(1) << (extraBits - 1)) - 1)) != 0;
    }
    int64_t scaleBits = extraBits + int64_t(bitsPerDigit) * (end - p);
    if (extraBits == 0 && p < end) {
        const uint32_t next = uint32_t(radixDigitValue(chars[p++]));
        guard = (next >> (bitsPerDigit - 1)) & 1;
        sticky = (next & ((1u << (bitsPerDigit - 1)) - 1)) != 0;
    }
    for (; p < end && !sticky; ++p) sticky = radixDigitValue(chars[p]) != 0;

    if (guard && (sticky || (mantissa & 1))) ++mantissa;
    return std::ldexp(double(mantissa), int(std::min<int64_t>(scaleBits, 4096)));
}

template <typename Char>
double parseRadixIntegerChars(const Char* chars, int32_t length, int32_t radix, bool strict) {
    const double nan = Zunder::getNaN();
    int32_t i = skipSpacesIn(chars, length, 0);
    bool negative = false;
    if (i < length && (chars[i] == '-' || chars[i] == '+')) negative = chars[i++] == '-';
    if ((radix == 0 || radix == 16) && length - i >= 2 && chars[i] == '0' &&
        (chars[i + 1] == 'x' || chars[i + 1] == 'X')) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36 || i >= length) return nan;

    const int32_t digitsStart = i;
    double value = 0;
    for (; i < length; ++i) {
        const int32_t digit = radixDigitValue(chars[i]);
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    const int32_t digitsEnd = i;
    if (digitsEnd == digitsStart) return nan;
    i = skipSpacesIn(chars, length, i);
    if (strict && i < length) return nan;

    if (value >= 9007199254740992.0 && std::has_single_bit(uint32_t(radix)))
        value = exactPowerOfTwoRadixValue(chars, digitsStart, digitsEnd, radix, value);
    return negative ? -value : value;
}

}  // namespace

void NumberChars::setText(std::string_view text) {
    std::memcpy(m_chars, text.data(), text.size());
    setRange(m_chars, int32_t(text.size()));
}

// The text of a double in one of the four modes. An int32 value in the normal mode
// takes the integer path. Otherwise the digits come from a digit generator (shortest
// in the normal mode, exact in the others), are laid out fixed, small, with leading
// zeros or exponential, and in the fixed and precision modes are rounded half up at
// the last place kept. The buffer starts with a guard '0' that takes a carry out of the
// first digit and is dropped when unused.
void MathUtils::formatDouble(double value, int32_t mode, int32_t precision, bool fixedDropsBarePoint,
                             NumberChars& out) {
    if (isNaN(value)) return out.setText("NaN");
    if (const int infinite = isInfinite(value)) return out.setText(infinite > 0 ? "Infinity" : "-Infinity");
    if (mode < DTOSTR_FIXED || mode > DTOSTR_EXPONENTIAL) mode = DTOSTR_NORMAL;
    if (mode == DTOSTR_NORMAL && value != -2147483648.0 && fitsInt32(value))
        return integerToString(int32_t(value), false, out);
    precision = std::clamp(precision, (mode == DTOSTR_FIXED || mode == DTOSTR_EXPONENTIAL) ? 0 : 1, 21);

    // The normal form of a value that is not a 32-bit integer is never 0 here.
    std::optional<ShortestDigits> shortest;
    std::unique_ptr<DigitGenerator> generator;
    if (mode == DTOSTR_NORMAL) {
        shortest.emplace(std::fabs(value));
    } else {
        generator.reset(new DigitGenerator(std::fabs(value), true, precision));
    }
    DigitSource digits = shortest ? DigitSource(*shortest) : DigitSource(*generator);
    const int32_t k = shortest ? shortest->base10Exp : generator->base10Exp;
    const Layout layout = chooseLayout(mode, k, precision);
    FormatBuffer buffer(out.m_chars);
    int32_t exponent = 0;

    switch (layout) {
        case Layout::kFixed: {
            buffer.put('0');  // takes a carry out of the first digit
            const char first = digits.nextChar();
            if (first != '0') buffer.put(first);
            digits.putDigits(buffer, k - 1);
            if (mode == DTOSTR_NORMAL) {
                if (!digits.finished()) {
                    buffer.put('.');
                    digits.putRemainingDigits(buffer);
                }
            } else {
                const int32_t fractionDigits = mode == DTOSTR_FIXED ? precision : precision - k;
                if (fractionDigits > 0) {
                    buffer.put('.');
                    digits.putDigits(buffer, fractionDigits);
                }
            }
            break;
        }
        case Layout::kSmall:
            buffer.put('0');
            buffer.put('0');
            buffer.put('.');
            if (value != 0) buffer.putZeros(-k);
            if (mode == DTOSTR_NORMAL) {
                digits.putRemainingDigits(buffer);
            } else {
                digits.putDigits(buffer, precision);
            }
            break;
        case Layout::kLeadingZeros: {
            buffer.put('0');
            buffer.put('0');
            buffer.put('.');
            const int32_t zeros = std::min(-k, precision);
            buffer.putZeros(zeros);
            digits.putDigits(buffer, precision - zeros);
            break;
        }
        case Layout::kExponential: {
            buffer.put(digits.nextChar());
            const int32_t more = mode == DTOSTR_EXPONENTIAL ? precision : precision - 1;
            if (mode == DTOSTR_NORMAL) {
                if (!digits.finished() && more > 0) {
                    buffer.put('.');
                    for (int32_t i = 0; i < more && !digits.finished(); ++i) {
                        const int32_t digit = digits.nextDigit();
                        if (digit >= 0) buffer.put(char('0' + digit));
                    }
                }
            } else if (more > 0) {
                buffer.put('.');
                digits.putDigits(buffer, more);
            }
            exponent = value == 0 ? 0 : k - 1;
            break;
        }
    }

    if (mode == DTOSTR_FIXED || mode == DTOSTR_PRECISION) {
        // The next place decides, half up. Places still left of the first digit are 0.
        const bool nextPlaceIsLeadingZero = layout == Layout::kLeadingZeros && -k > precision;
        const int32_t nextDigit = nextPlaceIsLeadingZero ? 0 : digits.nextDigit();
        if (nextDigit >= 5 && !roundUpLastDigit(buffer.chars(), buffer.length())) {
            // Only the exponential form has no guard '0' in front: 9.99 became 0.00,
            // which reads 1.00 with the exponent one higher.
            buffer.chars()[0] = '1';
            ++exponent;
        }
    }
    if (mode == DTOSTR_NORMAL) removeTrailingFractionZeros(buffer);
    if (exponent != 0) putExponent(buffer, exponent);

    char* first = buffer.chars();
    int32_t length = buffer.length();
    if (length > 1 && first[0] == '0' && first[1] != '.') {
        ++first;
        --length;
    }
    if (mode == DTOSTR_FIXED && fixedDropsBarePoint && layout == Layout::kLeadingZeros &&
        first[length - 1] == '.')
        --length;
    if (value < 0) {
        *--first = '-';
        ++length;
    }
    out.setRange(first, length);
}

void MathUtils::integerToString(int32_t value, bool isUnsigned, NumberChars& out) {
    int32_t length = 12;
    const int64_t wide = isUnsigned ? int64_t(uint32_t(value)) : int64_t(value);
    const char* first = integerToChars(wide, out.m_chars + length, length, 10, false);
    out.setRange(first, length);
}

bool MathUtils::integerToRadixString(int64_t value, int32_t radix, bool isUnsigned, NumberChars& out) {
    int32_t length = 65;
    const char* first = integerToChars(value, out.m_chars + length, length, radix, isUnsigned);
    if (!first) return false;
    out.setRange(first, length);
    return true;
}

// Writes the digits backwards from `bufferEnd`, `length` places at most; null when the
// radix is out of range or the text does not fit. On return `length` is the text's.
char* MathUtils::integerToChars(int64_t value, char* bufferEnd, int32_t& length, int32_t radix,
                                bool isUnsigned) {
    if (radix < 2 || radix > 36) return nullptr;
    const bool negative = !isUnsigned && value < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    char* first = bufferEnd;
    int32_t written = 0;
    do {
        if (written == length) return nullptr;
        *--first = kDigitChars[magnitude % uint64_t(radix)];
        magnitude /= uint64_t(radix);
        ++written;
    } while (magnitude != 0);
    if (negative) {
        if (written == length) return nullptr;
        *--first = '-';
        ++written;
    }
    length = written;
    return first;
}

// The integer part only, digit by digit in double arithmetic, so digits past 2^53 are
// those the rounded quotients give.
bool MathUtils::doubleToRadixString(int32_t radix, double value, NumberChars& out) {
    if (radix < 2 || radix > 36) return false;
    // Without these the digit loop below would never end.
    if (isNaN(value)) {
        out.setText("NaN");
        return true;
    }
    if (const int infinite = isInfinite(value)) {
        out.setText(infinite > 0 ? "Infinity" : "-Infinity");
        return true;
    }
    double remaining = std::floor(std::fabs(value));
    if (remaining < 1) {
        out.setText("0");
        return true;
    }
    char* const end = out.m_chars + NumberChars::kCapacity;
    char* first = end;
    while (remaining >= 1) {
        const double quotient = std::floor(remaining / radix);
        // Above 2^53 the quotient may be rounded: keep the digit a digit of the radix.
        const double digit = std::clamp(remaining - radix * quotient, 0.0, double(radix - 1));
        *--first = kDigitChars[int32_t(digit)];
        remaining = quotient;
    }
    if (value < 0) *--first = '-';
    out.setRange(first, int32_t(end - first));
    return true;
}

// A decimal number, else an integer (hexadecimal after "0x"), else NaN; the empty
// text is 0.
double MathUtils::stringToNumber(TextView text) {
    if (text.length() == 0) return 0;
    double result;
    if (parseDecimal(text, result, true, true)) return result;
    return parseRadixInteger(text, 0, true);
}

bool MathUtils::parseDecimal(TextView text, double& result, bool strict, bool stopsAtNumberEnd) {
    return text.isWide() ? parseDecimalChars(text.utf16(), text.length(), result, strict, stopsAtNumberEnd)
                         : parseDecimalChars(text.latin1(), text.length(), result, strict, stopsAtNumberEnd);
}

double MathUtils::parseRadixInteger(TextView text, int32_t radix, bool strict) {
    return text.isWide() ? parseRadixIntegerChars(text.utf16(), text.length(), radix, strict)
                         : parseRadixIntegerChars(text.latin1(), text.length(), radix, strict);
}

int32_t MathUtils::skipSpaces(TextView text, int32_t index) {
    return text.isWide() ? skipSpacesIn(text.utf16(), text.length(), index)
                         : skipSpacesIn(text.latin1(), text.length(), index);
}

bool MathUtils::isNegZero(double value) {
    return std::bit_cast<uint64_t>(value) == 0x8000000000000000u;
}

// The power with the script rules where the C library's differ: NaN for a NaN
// exponent and for 1 or -1 to an infinite power. An int32 exponent is applied by
// repeated squaring; a negative base takes only integral exponents.
double MathUtils::pow(double x, double y) {
    if (isNaN(y)) return Zunder::getNaN();
    if (y == 0) return 1;
    if (isInfinite(y)) {
        const double magnitude = std::fabs(x);
        if (magnitude == 1) return Zunder::getNaN();
        // A NaN x counts as above 1.
        const bool grows = (y > 0) != (magnitude < 1);
        return grows ? kInfinity : 0;
    }

    if (fitsInt32(y)) {
        const int32_t n = int32_t(y);
        if (isInfinite(x)) {
            if (n < 0) return x < 0 ? 1 / x : 0;
            return (x > 0 || (n & 1)) ? x : -x;
        }
        double square = x;
        double result = 1;
        if (n > 0) {
            for (uint32_t bits = uint32_t(n); bits != 0; bits >>= 1) {
                if (bits & 1) result *= square;
                square *= square;
            }
            return result;
        }
        for (uint32_t bits = 0u - uint32_t(n); bits != 0; bits >>= 1) {
            if (bits & 1) {
                result /= square;
                // Dividing by squares that overflowed loses the value; the system's
                // power function keeps the denormal results.
                if (result == 0 && square != 0) return std::pow(x, y);
            }
            square *= square;
        }
        return result;
    }

    const bool integral = std::trunc(y) == y;
    const bool odd = integral && std::fmod(y, 2) != 0;
    if (isInfinite(x)) {
        if (y < 0) return 0;
        if (y < 1) return kInfinity;
        return (x > 0 || odd) ? x : -x;
    }
    if (x < 0) {
        if (!integral) return Zunder::getNaN();
        const double magnitude = std::pow(-x, y);
        return odd ? -magnitude : magnitude;
    }
    if (x == 0) return y < 0 ? kInfinity : 0;
    return std::pow(x, y);
}

// Truncation toward zero, 0 for NaN; infinities stay.
double MathUtils::toInteger(double value) {
    if (fitsInt32(value)) return value;
    if (isNaN(value)) return 0;
    return Zunder::truncateDouble(value);
}

}  // namespace Quenvar
