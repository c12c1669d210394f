#pragma once
// The VM's conversions between numbers and text, and its numeric helpers.
//
// Number text: NaN, Infinity and -Infinity by name; in the normal form (mode 0) every
// 32-bit integer plainly, other values with the shortest digits that read back as the
// same double, as a fixed-point text from 1e-6 up to 1e21 and in exponential form with
// at most 15 digits (cut, not rounded) outside it. The fixed and precision forms
// (modes 1 and 2) round half up on the exact digits; the exponential form (mode 3)
// cuts. An exponent of 0 is not written.
//
// Text to number: white space around the number is allowed; in the strict forms any
// other text around it fails (NaN). Parsing never throws.

#include <cstdint>
#include <string_view>

#include "base/math/NumberHelpers.h"

namespace Quenvar {

// Read-only code units of a VM string, 8-bit (Latin-1) or 16-bit (UTF-16).
class TextView {
public:
    constexpr TextView() = default;
    TextView(std::string_view latin1)
        : m_latin1(reinterpret_cast<const uint8_t*>(latin1.data())), m_length(int32_t(latin1.size())) {}
    constexpr TextView(std::u16string_view utf16) : m_utf16(utf16.data()), m_length(int32_t(utf16.size())) {}

    int32_t length() const { return m_length; }
    bool isWide() const { return m_utf16 != nullptr; }
    const uint8_t* latin1() const { return m_latin1; }
    const char16_t* utf16() const { return m_utf16; }
    char16_t operator[](int32_t index) const { return m_utf16 ? m_utf16[index] : char16_t(m_latin1[index]); }

private:
    const uint8_t* m_latin1 = nullptr;
    const char16_t* m_utf16 = nullptr;
    int32_t m_length = 0;
};

// The 8-bit characters of one formatted number (no NUL at the end).
class NumberChars {
public:
    // Enough for the largest double in radix 2 with its sign.
    static constexpr int32_t kCapacity = 1088;

    std::string_view view() const { return {m_chars + m_start, size_t(m_length)}; }
    const char* data() const { return m_chars + m_start; }
    int32_t length() const { return m_length; }

private:
    friend class MathUtils;
    void setRange(const char* first, int32_t length) {
        m_start = int32_t(first - m_chars);
        m_length = length;
    }
    void setText(std::string_view text);

    char m_chars[kCapacity];
    int32_t m_start = 0;
    int32_t m_length = 0;
};

class MathUtils {
public:
    enum DoubleFormatMode : int32_t {
        DTOSTR_NORMAL = 0,
        DTOSTR_FIXED = 1,        // precision digits after the point
        DTOSTR_PRECISION = 2,    // precision significant digits
        DTOSTR_EXPONENTIAL = 3,  // precision digits after the point of d.ddd
    };

    // Precision is 0 to 20 for the fixed and exponential forms and 1 to 21 for the
    // precision form (the callers check; other values are brought into that range);
    // the normal form takes 15. Another mode counts as the normal form.
    // `fixedDropsBarePoint` (a compatibility switch of newer content): the fixed form of
    // a value below 1 with no digits after the point loses the point ("1", not "1.").
    static void formatDouble(double value, int32_t mode, int32_t precision, bool fixedDropsBarePoint,
                             NumberChars& out);
    static void integerToString(int32_t value, bool isUnsigned, NumberChars& out);
    // False for a radix outside 2 to 36.
    static bool integerToRadixString(int64_t value, int32_t radix, bool isUnsigned, NumberChars& out);
    // Writes the digits (radix 2 to 36, '0'-'9' then 'a'-'z') and a '-' for a negative
    // signed value backwards from `bufferEnd`; `length` is the room in front of it on
    // entry and the count written on return. Null for a bad radix or too little room.
    static char* integerToChars(int64_t value, char* bufferEnd, int32_t& length, int32_t radix,
                                bool isUnsigned);
    // The integer part of the value in the radix; false for a radix outside 2 to 36.
    static bool doubleToRadixString(int32_t radix, double value, NumberChars& out);

    // ToNumber of a string: the empty text is 0; then decimal, then "0x" hexadecimal.
    static double stringToNumber(TextView text);
    // A decimal number with an optional sign, fraction and exponent, or "Infinity".
    // Strict: nothing but white space may follow. `stopsAtNumberEnd` (a compatibility
    // switch of newer content): clear, the digits are gathered on over any further
    // digits and points, each point starting the fraction again.
    static bool parseDecimal(TextView text, double& result, bool strict, bool stopsAtNumberEnd);
    // An integer in the radix (0: "0x" means 16, else 10); NaN when there is none.
    static double parseRadixInteger(TextView text, int32_t radix, bool strict);
    // The first index at or after `index` that is not white space.
    static int32_t skipSpaces(TextView text, int32_t index);

    static int isInfinite(double value) { return Zunder::isInfinite(value); }
    static bool isNaN(double value) { return Zunder::isNaN(value); }
    static bool isNegZero(double value);
    // The script's power function.
    static double pow(double x, double y);
    // Truncated toward zero; NaN gives 0.
    static double toInteger(double value);
    static uint32_t nextPowerOfTwo(uint32_t n) { return Zunder::nextPowerOfTwo(n); }
};

}  // namespace Quenvar
