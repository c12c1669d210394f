#pragma once
// Character rules shared by the byte and the UTF-16 XML tokenizers.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "base/text/ByteString.h"

namespace Zunder::xmltext {

template <class Char>
bool isWhite(Char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The entity reference that writes one of the five markup characters (& < > " ') into
// markup; null for any other character.
template <class Char>
const char* markupReference(Char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

template <class Char>
const Char* skipWhite(const Char* p) {
    while (isWhite(*p)) ++p;
    return p;
}

// The whole range [p, end) as an integer of the radix: leading white space, an optional
// sign and at least one digit, nothing after. Saturates at the ends of the 32-bit range.
template <class Char>
bool parseCode(const Char* p, const Char* end, int radix, int32_t* out) {
    while (p < end && isWhite(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; p < end; ++p) {
        const auto code = static_cast<std::make_unsigned_t<Char>>(*p);
        const int digit = code < 0x80 ? hexDigitValue(int(code)) : -1;
        if (digit < 0 || digit >= radix) return false;
        value = value * radix + digit;
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    *out = int32_t(value);
    return true;
}

}  // namespace Zunder::xmltext
