/*
 * Answers, for two neighbouring UTF-16 units, whether a line may end between them. Both
 * canBreakLine forms first send language code 0 to the double-byte rule, then settle pairs of
 * narrow units with the plain rule, and pass the remaining pairs to the tables. The table rules
 * work by exclusion, so a pair may part unless a test forbids it, while the plain rule forbids a
 * break unless a space or hyphen permits it. Nothing is stored between calls, but the double-byte
 * rule also depends on the system encoding, which is asked for during the call.
 */
#include "text/classic/LineBreakRules.h"

#include <algorithm>
#include <array>

#include "host/corefoundation/CFString.h"

namespace coreplayer {

namespace {

constexpr char16_t kSpace = 0x20;
constexpr char16_t kHyphen = 0x2D;

// Zero is narrow, so the end of text after a Latin letter goes through the plain rule and gives no
// break by itself. Units such as U+0600 or U+3042 lie outside the three ranges, and one of them in
// a pair is enough to bring in the tables.
bool isNarrow(char16_t unit) {
    return unit < 0x500 || (unit >= 0x530 && unit <= 0x5FF) || (unit >= 0x1E00 && unit <= 0x22FF);
}

bool isDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

bool isSpaceOrHyphen(char16_t unit) {
    return unit == kSpace || unit == kHyphen;
}

bool isHighSurrogate(char16_t unit) {
    return (unit & 0xD800) == 0xD800 && !(unit & 0x400);
}

bool isLowSurrogate(char16_t unit) {
    return (unit & 0xD800) == 0xD800 && (unit & 0x400);
}

// The tables hold their members ascending, so membership is a binary search.
template <size_t N>
bool contains(const std::array<char16_t, N>& table, char16_t unit) {
    return std::binary_search(table.begin(), table.end(), unit);
}

// Tested against the unit before the break. Low entries such as U+0028 take effect when the other
// unit is not narrow, because kinsokuAllowsBreak settles two narrow units before it looks here.
// U+00A0 is in this table and in the next, so it holds on to a wide neighbour on either side.
constexpr std::array<char16_t, 44> kMayNotEndLine = {
    0x0028, 0x005B, 0x007B, 0x00A0, 0x0F0C, 0x0F3A, 0x0F3C, 0x169B, 0x2007, 0x2011, 0x201A,
    0x201E, 0x202F, 0x2045, 0x207D, 0x208D, 0x2329, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x3018, 0x301A, 0x301D, 0xFD3E, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D,
    0xFE3F, 0xFE41, 0xFE43, 0xFE59, 0xFE5B, 0xFE5D, 0xFEFF, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62,
};

// Tested against the unit after the break: with U+3042 before and U+3002 after, the break is
// refused and the full stop stays on the line of its character.
constexpr std::array<char16_t, 119> kMayNotBeginLine = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00A0, 0x0589, 0x0E5A,
    0x0E5B, 0x0F0C, 0x0F3B, 0x0F3D, 0x169C, 0x17D4, 0x17D6, 0x17D7, 0x17D8, 0x17D9, 0x17DA, 0x2007,
    0x2011, 0x202F, 0x203C, 0x2044, 0x2046, 0x207E, 0x208E, 0x232A, 0x3001, 0x3002, 0x3005, 0x3009,
    0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x301C, 0x301E, 0x301F, 0x3041,
    0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309B, 0x309C, 0x309D,
    0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5,
    0x30F6, 0x30FB, 0x30FD, 0xFD3F, 0xFE36, 0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44,
    0xFE50, 0xFE52, 0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFEFF, 0xFF01, 0xFF09,
    0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67,
    0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F,
};

// Signs and currency symbols that may not be parted from a digit after them.
constexpr std::array<char16_t, 35> kStaysBeforeDigit = {
    0x0024, 0x002B, 0x002D, 0x005C, 0x00A3, 0x00A4, 0x00A5, 0x00B1, 0x09F2, 0x09F3, 0x0E3F, 0x17DB,
    0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A4, 0x20A5, 0x20A6, 0x20A8, 0x20A9, 0x20AA, 0x20AB, 0x20AC,
    0x20AD, 0x20AE, 0x20AF, 0x2116, 0x2212, 0x2213, 0xFE69, 0xFF04, 0xFFE1, 0xFFE5, 0xFFE6,
};

// Percent, degree and unit signs that may not be parted from a digit before them.
constexpr std::array<char16_t, 18> kStaysAfterDigit = {
    0x0025, 0x00A2, 0x00B0, 0x2030, 0x2031, 0x2032, 0x2033, 0x2034, 0x2035,
    0x2036, 0x2037, 0x20A7, 0x2103, 0x2109, 0x2126, 0xFE6A, 0xFF05, 0xFFE0,
};

// The comparison is >=, so a repeated entry fails as well as one out of order.
template <size_t N>
constexpr bool ascending(const std::array<char16_t, N>& table) {
    for (size_t i = 1; i < N; ++i)
        if (table[i - 1] >= table[i]) return false;
    return true;
}
// An unsorted table stops the build. Without this check the binary search could miss a member and
// allow a forbidden break with no other sign.
static_assert(ascending(kMayNotEndLine) && ascending(kMayNotBeginLine) && ascending(kStaysBeforeDigit) &&
              ascending(kStaysAfterDigit));

// These three values are markers, so a code whose low byte is 0, 1 or 2 cannot stand as a single
// entry. A range can cover it, since the two bounds are read as operands and not as markers.
constexpr uint8_t kSetEnd = 0;
constexpr uint8_t kSetHighByte = 1;
constexpr uint8_t kSetRange = 2;

// The Shift-JIS sets of the double-byte rule, in the compact form.
constexpr uint8_t kDoubleByteMayNotEndLine[] = {
    0x24, 0x28, 0x5B, 0x5C, 0x7B, 0xA2, kSetHighByte, 0x81, 0x65, 0x67, 0x69,    0x6B,
    0x6D, 0x6F, 0x71, 0x73, 0x75, 0x77, 0x79,         0x8F, 0x90, 0x92, kSetEnd,
};
constexpr uint8_t kDoubleByteMayNotBeginLine[] = {
    0x21, 0x25,         0x29, 0x2C,         0x2E,         0x3F,      0x5D,      0x7D,    0xA1, kSetRange,
    0xA3, 0xB0,         0xDE, 0xDF,         kSetHighByte, 0x81,      kSetRange, 0x41,    0x4B, kSetRange,
    0x52, 0x55,         0x58, 0x5B,         0x66,         0x68,      0x6A,      0x6C,    0x6E, 0x70,
    0x72, 0x74,         0x76, 0x78,         0x7A,         kSetRange, 0x8B,      0x8E,    0x91, 0x93,
    0xF1, kSetHighByte, 0x82, 0x9F,         0xA1,         0xA3,      0xA5,      0xA7,    0xC1, 0xE1,
    0xE3, 0xE5,         0xEC, kSetHighByte, 0x83,         0x40,      0x42,      0x44,    0x46, 0x48,
    0x62, 0x83,         0x85, 0x87,         0x8E,         0x95,      0x96,      kSetEnd,
};
constexpr uint8_t kDoubleByteStaysBeforeDigit[] = {
    kSetHighByte, 0x81, 0x60, 0x8F, 0x90, 0x91, 0x92, 0x97, kSetRange, 0xE5, 0xE8, kSetEnd,
};
constexpr uint8_t kDoubleByteStaysAfterDigit[] = {
    kSetHighByte, 0x81, kSetRange, 0x8B,      0x8E, 0x93, kSetHighByte, 0x87,
    kSetRange,    0x9F, 0xB5,      kSetRange, 0xBD, 0xC1, kSetEnd,
};

// With 'a' before and '-' after, the answer is hyphenBeforeBreaks; with '-' before and 'a' after,
// it is true in both forms.
bool plainRuleAllowsBreak(char16_t prev, char16_t next, bool hyphenBeforeBreaks) {
    return prev == kSpace || prev == kHyphen || next == kSpace || (hyphenBeforeBreaks && next == kHyphen);
}

}  // namespace

// Walks the set from its start and carries the high byte in force along in currentHigh, so the
// order of the bytes matters. The set must close with kSetEnd, since nothing else bounds the walk.
bool compactSetContains(const uint8_t* set, uint16_t code) {
    const uint8_t high = uint8_t(code >> 8);
    const uint8_t low = uint8_t(code);
    uint8_t currentHigh = 0;
    for (const uint8_t* at = set; *at != kSetEnd;) {
        if (*at == kSetHighByte) {
            currentHigh = at[1];
            at += 2;
        } else if (*at == kSetRange) {
            // Both bounds belong to the range. The code 0x8165 is compared as low byte 0x65, and
            // only while 0x81 is the current high byte.
            if (currentHigh == high && low >= at[1] && low <= at[2]) return true;
            at += 3;
        } else {
            if (currentHigh == high && low == *at) return true;
            at += 1;
        }
    }
    return false;
}

bool systemUsesDoubleByteCodePage() {
    switch (host::CFStringGetSystemEncoding()) {
        case host::kCFStringEncodingMacJapanese:
        case host::kCFStringEncodingMacChineseTrad:
        case host::kCFStringEncodingMacKorean:
        case host::kCFStringEncodingMacChineseSimp:
            return true;
        default:
            return false;
    }
}

// The two canBreakLine forms settle narrow pairs before they call this, so the first test serves
// direct callers. A space beside a wide unit is in no table and therefore allows the break.
bool kinsokuAllowsBreak(char16_t prev, char16_t next) {
    if (isNarrow(prev) && isNarrow(next)) return isSpaceOrHyphen(prev) || isSpaceOrHyphen(next);
    if (contains(kMayNotEndLine, prev)) return false;
    if (contains(kMayNotBeginLine, next)) return false;
    // The digits are the ASCII ones. U+FF04 before '5' is held together here, while '$' before '5'
    // is a narrow pair and was already refused above.
    if (isDigit(next) && contains(kStaysBeforeDigit, prev)) return false;
    if (isDigit(prev) && contains(kStaysAfterDigit, next)) return false;
    return true;
}

bool canBreakDoubleByte(char16_t prev, char16_t next, bool doubleByte) {
    // The OR of the two units is below 0x80 exactly when both are ASCII. This fallback looks at
    // the unit before the break alone: "a" followed by a space gives no break, a space followed by
    // "a" does.
    if (!doubleByte || !systemUsesDoubleByteCodePage() || (prev | next) < 0x80) return isSpaceOrHyphen(prev);
    if (compactSetContains(kDoubleByteMayNotEndLine, prev)) return false;
    if (compactSetContains(kDoubleByteMayNotBeginLine, next)) return false;
    if (isDigit(next) && compactSetContains(kDoubleByteStaysBeforeDigit, prev)) return false;
    if (isDigit(prev) && compactSetContains(kDoubleByteStaysAfterDigit, next)) return false;
    return true;
}

bool canBreakLine(char16_t prev, char16_t next, int32_t languageCode, bool doubleByte) {
    if (languageCode == 0) return canBreakDoubleByte(prev, next, doubleByte);
    if (isNarrow(prev) && isNarrow(next)) return plainRuleAllowsBreak(prev, next, false);
    // No table holds a surrogate, so without this test the table rule would part the two halves of
    // a character.
    if (isHighSurrogate(prev) && isLowSurrogate(next)) return false;
    return kinsokuAllowsBreak(prev, next);
}

bool canBreakLineLegacy(char16_t prev, char16_t next, int32_t languageCode, bool doubleByte) {
    if (languageCode == 0) return canBreakDoubleByte(prev, next, doubleByte);
    if (isNarrow(prev) && isNarrow(next)) return plainRuleAllowsBreak(prev, next, true);
    return kinsokuAllowsBreak(prev, next);
}

}  // namespace coreplayer
