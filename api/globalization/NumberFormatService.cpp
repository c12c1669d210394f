/*
 * Formats and parses numbers and currency amounts for a locale by driving a CoreFoundation number
 * formatter from a settings record. The record holds what callers have set, with a bit in setMask
 * for a field that counts; other values are read from a new platform formatter. A setter checks
 * its input, stores it and then writes the settings to the record's long-lived formatter, which
 * the format functions use. Parsing leaves that formatter alone: it collects separators, sign and
 * zero digit from the record and walks the text itself. Affix shapes such as "-$#" serve both
 * directions, turning format indexes into prefixes and suffixes and recognising the same layouts
 * in a text.
 */
#include "api/globalization/NumberFormatService.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "api/globalization/LocaleMatch.h"

namespace coreplayer::globalization {

namespace {

using host::CFNumberFormatterKey;

// A set bit means that the record's own field overrides the platform value; with the bit clear the
// field must not be read, since no setter has filled it. The bits do not follow the order of the
// attribute or text indexes, so kSetBits and textSlot translate between them.
enum SetMaskBit : uint32_t {
    kSetFractionalDigits = 1,
    kSetUseGrouping = 2,
    kSetDigitsType = 4,
    kSetNegativeNumberFormat = 8,
    kSetDecimalSeparator = 16,
    kSetGroupingSeparator = 32,
    kSetCurrencySymbol = 64,
    kSetGroupingPattern = 128,
    kSetCurrencyDecimalSeparator = 256,
    kSetCurrencyGroupingSeparator = 512,
    kSetNegativeSymbol = 1024,
    kSetNegativeCurrencyFormat = 2048,
    kSetPositiveCurrencyFormat = 4096,
    kSetLeadingZero = 8192,
    kSetTrailingZeros = 16384,
    kSetCurrencyISOCode = 32768,
};

// A layout in ASCII: "#" stands for the digits, "$" for the currency text, "-" for the negative
// symbol, while parentheses and blanks stand for themselves. applyShape expands a row into a
// prefix and a suffix; parsing goes the other way and looks up the row that a text has.
struct FormatShape {
    const char* shape;
    uint32_t kind;  // 1 negative currency, 2 positive currency, 3 negative number, 4 a plain number
    // The format number that callers pass, counted per kind. "(#)", "(# )" and "( #)" share index
    // 0 of kind 3, so a lookup by index answers the first of them; keep "(#)" in front.
    uint32_t index;
    // Two rows are compatible when their masks have a common bit. "-#" has 224 = 32 + 64 + 128 and
    // so goes with "-$#", "$-#" and "-#$" but not with "($#)", which has 1. The plain "#" has 768
    // = 256 + 512 and goes with the positive layouts on either side.
    uint32_t mask;  // shapes that parsing treats as compatible share a bit
};

// The 28 shapes in lookup order.
constexpr FormatShape kShapes[] = {
    {"($#)", 1, 0, 1},   {"-$#", 1, 1, 32},  {"$-#", 1, 2, 64},   {"$#-", 1, 3, 4},    {"(#$)", 1, 4, 2},
    {"-#$", 1, 5, 128},  {"#-$", 1, 6, 16},  {"#$-", 1, 7, 8},    {"-# $", 1, 8, 128}, {"-$ #", 1, 9, 32},
    {"# $-", 1, 10, 8},  {"$ #-", 1, 11, 4}, {"$ -#", 1, 12, 64}, {"#- $", 1, 13, 16}, {"($ #)", 1, 14, 1},
    {"(# $)", 1, 15, 2}, {"$#", 2, 0, 256},  {"#$", 2, 1, 512},   {"$ #", 2, 2, 256},  {"# $", 2, 3, 512},
    {"#", 4, 0, 768},    {"(#)", 3, 0, 3},   {"(# )", 3, 0, 3},   {"( #)", 3, 0, 3},   {"-#", 3, 1, 224},
    {"- #", 3, 2, 224},  {"#-", 3, 3, 28},   {"# -", 3, 4, 28},
};

// The digit ranges whose first code point folds to "0" and the next ones upward.
constexpr uint32_t kFoldRanges[][2] = {
    {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x0966, 0x096F}, {0x09E6, 0x09EF}, {0x0A66, 0x0A6F},
    {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F},
    {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x17E0, 0x17E9}, {0x07C0, 0x07C9}, {0x0BE6, 0x0BEF},
    {0x0F20, 0x0F2F}, {0x1040, 0x104F}, {0x1090, 0x109F}, {0x1810, 0x181F}, {0x1946, 0x194F},
    {0x19D0, 0x19D9}, {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59},
    {0xA620, 0xA629}, {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xAA50, 0xAA59}, {0x104A0, 0x104A9},
};

// Such a mark may stand in front of a sign without being part of it; affixShape and matchSign step
// over one before they look for the sign.
bool isDirectionalMark(uint32_t c) {
    return c >= 0x202A && c <= 0x202D;
}

// A fresh platform formatter of the record's style, released when it goes.
struct FreshFormatter {
    // Style 0 stands for the record's own style. Defaults have to come from a new formatter
    // because the one in record->platform has been overwritten with settings and no longer tells
    // what the locale itself prescribes.
    explicit FreshFormatter(const NumberFormatRecord* record, uint32_t style = 0)
        : formatter(
              host::CFNumberFormatterCreate(actualPlatformLocale(record->locales),
                                            host::CFNumberFormatterStyle(style ? style : record->style))) {}
    ~FreshFormatter() { host::CFRelease(formatter); }
    // A copy would release the same formatter a second time.
    FreshFormatter(const FreshFormatter&) = delete;
    FreshFormatter& operator=(const FreshFormatter&) = delete;
    host::CFNumberFormatterRef formatter;
};

// A text of the formatter (false for none or no formatter).
bool platformText(host::CFNumberFormatterRef formatter, CFNumberFormatterKey key, std::u16string* text) {
    if (!formatter) return false;
    // The copied string belongs to this function and is released once its units are in `text`. On
    // false `text` keeps its old content, so a caller that starts with an empty string still has
    // one.
    host::CFStringRef value = host::CFNumberFormatterCopyText(formatter, key);
    if (!value) return false;
    *text = host::CFStringGetUnits(value);
    host::CFRelease(value);
    return true;
}

bool platformText(const NumberFormatRecord* record, CFNumberFormatterKey key, std::u16string* text) {
    // The temporary formatter lives until the end of this expression, so it is released only after
    // the text has been copied out.
    return platformText(FreshFormatter(record).formatter, key, text);
}

// The code point at `i` (a surrogate pair counts as one) and its width in units.
uint32_t codePointAt(const char16_t* text, uint32_t length, uint32_t i, uint32_t* width) {
    const uint32_t c = text[i];
    // A surrogate without its partner fails this test and is answered as itself with width 1, so a
    // scan still moves on. The pair D801 DCA0 gives 0x10000 + 0x400 + 0xA0 = 0x104A0 with width 2.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        *width = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
    }
    *width = 1;
    return c;
}

// The platform's digit zero: its zero symbol, or the formatted integer 0.
uint32_t platformZeroDigit(const NumberFormatRecord* record, GlobalizationStatus* status) {
    std::u16string zero;
    if (!platformText(record, CFNumberFormatterKey::ZeroSymbol, &zero) || zero.empty()) {
        // The decimal style is forced here so that the formatted 0 of a currency record does not
        // come with currency text around it.
        FreshFormatter decimal(record, kDecimalNumberStyle);
        if (!decimal.formatter) {
            *status = platformAPIFailed;
            return 0;
        }
        host::CFStringRef formatted = host::CFNumberFormatterCreateStringWithLongLong(decimal.formatter, 0);
        zero = host::CFStringGetUnits(formatted);
        host::CFRelease(formatted);
    }
    // The width stays 0 for an empty text and then equals its size, so an empty text gives 0, as
    // does a text of more than one code point. Callers read 0 as "no single zero digit".
    uint32_t width = 0;
    const uint32_t digit = zero.empty() ? 0 : codePointAt(zero.data(), uint32_t(zero.size()), 0, &width);
    return width == zero.size() ? digit : 0;  // one character or none
}

// Appends a code point, a surrogate pair above the basic plane.
void appendCodePoint(std::u16string& text, uint32_t c) {
    if (c > 0xFFFF) {
        // For U+104A0 the high half is 0xD800 + (0x4A0 >> 10) = 0xD801 and the low half 0xDC00 +
        // 0xA0 = 0xDCA0. The low half needs no subtraction because the low ten bits of 0x10000 are
        // clear.
        text += char16_t(0xD800 + ((c - 0x10000) >> 10));
        text += char16_t(0xDC00 + (c & 0x3FF));
    } else {
        text += char16_t(c);
    }
}

// Whether `symbol` starts at `i` of `text`, character for folded character.
bool startsWith(const char16_t* text, uint32_t length, uint32_t i, const char16_t* symbol,
                uint32_t symbolLength, uint32_t* matched) {
    // An empty symbol must not match: an unset minus sign or an empty grouping separator would
    // otherwise be found at every position with width 0.
    if (symbolLength == 0) return false;
    uint32_t at = i, s = 0;
    while (s < symbolLength) {
        if (at >= length) return false;
        uint32_t textWidth, symbolWidth;
        const uint32_t a = codePointAt(text, length, at, &textWidth);
        const uint32_t b = codePointAt(symbol, symbolLength, s, &symbolWidth);
        // Both sides are folded, so a grouping separator of U+00A0 is found where the text has a
        // plain space, and a minus of U+2212 where it has "-".
        if (foldNumberCharacter(a) != foldNumberCharacter(b)) return false;
        // The positions advance separately since equal characters can differ in width: U+104A0
        // takes two units and folds to "0", which takes one. The width answered counts units of
        // the text, not of the symbol.
        at += textWidth;
        s += symbolWidth;
    }
    *matched = at - i;
    return true;
}

// Joins the shapes of both sides around the digits: the prefix "-€" with an empty suffix gives
// "-$#". A room of 7 plus the NUL fills the arrays of 8; an affix with more parts is cut there and
// then fits no row of the table.
std::string shapeOfAffixes(std::u16string_view prefix, std::u16string_view suffix,
                           const std::u16string& minus) {
    char before[8], after[8];
    affixShape(prefix.data(), uint32_t(prefix.size()), minus.data(), uint32_t(minus.size()), before, 7);
    affixShape(suffix.data(), uint32_t(suffix.size()), minus.data(), uint32_t(minus.size()), after, 7);
    return std::string(before) + "#" + after;
}

// The first row of a shape; null when none has it.
const FormatShape* shapeNamed(const std::string& shape) {
    for (const FormatShape& row : kShapes)
        if (shape == row.shape) return &row;
    return nullptr;
}

// The row of a kind's format index; null when there is none.
const FormatShape* shapeOfFormat(uint32_t kind, int32_t index) {
    for (const FormatShape& row : kShapes)
        if (row.kind == kind && int32_t(row.index) == index) return &row;
    return nullptr;
}

// The index of the first row with the platform's shape for these affixes; 1 with
// unsupportedError when none has it.
int32_t platformFormatIndex(const NumberFormatRecord* record, CFNumberFormatterKey prefixKey,
                            CFNumberFormatterKey suffixKey, GlobalizationStatus* status) {
    const FreshFormatter fresh(record);
    std::u16string prefix, suffix, minus;
    if (!platformText(fresh.formatter, prefixKey, &prefix) ||
        !platformText(fresh.formatter, suffixKey, &suffix)) {
        *status = platformAPIFailed;
        return -1;
    }
    // The answer is not needed: without a minus sign `minus` stays empty, and affixShape then
    // recognises no negative symbol.
    platformText(fresh.formatter, CFNumberFormatterKey::MinusSign, &minus);
    if (const FormatShape* row = shapeNamed(shapeOfAffixes(prefix, suffix, minus)))
        return int32_t(row->index);
    *status = unsupportedError;
    return 1;
}

// Ties one text setting to its array in the record, to the bit that says whether the stored text
// counts, and to the platform value used when it does not.
struct TextSlot {
    char16_t* (*field)(NumberFormatRecord*);
    uint32_t capacity;
    uint32_t setBit;
    CFNumberFormatterKey key;
};

// The rows are picked by the text index, so they must stay in the order of those constants. The
// index is not checked here; the public functions compare it with kCurrencyGroupingSeparator
// first.
const TextSlot& textSlot(uint32_t index) {
    static const TextSlot slots[] = {
        {[](NumberFormatRecord* r) { return r->decimalSeparator; }, 8, kSetDecimalSeparator,
         CFNumberFormatterKey::DecimalSeparator},
        {[](NumberFormatRecord* r) { return r->groupingSeparator; }, 8, kSetGroupingSeparator,
         CFNumberFormatterKey::GroupingSeparator},
        {[](NumberFormatRecord* r) { return r->negativeSymbol; }, 8, kSetNegativeSymbol,
         CFNumberFormatterKey::MinusSign},
        {[](NumberFormatRecord* r) { return r->currencyISOCode; }, 8, kSetCurrencyISOCode,
         CFNumberFormatterKey::CurrencyCode},
        {[](NumberFormatRecord* r) { return r->currencySymbol; }, 128, kSetCurrencySymbol,
         CFNumberFormatterKey::CurrencySymbol},
        {[](NumberFormatRecord* r) { return r->currencyDecimalSeparator; }, 8, kSetCurrencyDecimalSeparator,
         CFNumberFormatterKey::CurrencyDecimalSeparator},
        {[](NumberFormatRecord* r) { return r->currencyGroupingSeparator; }, 8, kSetCurrencyGroupingSeparator,
         CFNumberFormatterKey::CurrencyGroupingSeparator},
    };
    return slots[index];
}

// The const_cast only lets readers share the `field` accessor with setNumberText; nothing may be
// written through the result.
const char16_t* storedText(const NumberFormatRecord* record, uint32_t index) {
    return textSlot(index).field(const_cast<NumberFormatRecord*>(record));
}

// The stored text when set, otherwise the platform's (with the currency defaults).
bool effectiveText(const NumberFormatRecord* record, uint32_t index, std::u16string* text,
                   GlobalizationStatus* status) {
    const TextSlot& slot = textSlot(index);
    // The bit decides, not the content: an empty grouping separator is a legal setting and must
    // come back empty instead of falling through to the platform's.
    if (record->setMask & slot.setBit) {
        *text = storedText(record, index);
        return true;
    }
    if (platformText(record, slot.key, text)) return true;
    // "XXX" is the ISO 4217 code for no currency, and U+00A4 below is the generic currency sign.
    // With these defaults the two currency texts are answered even when the platform has none.
    if (index == kCurrencyISOCode) {
        *text = u"XXX";
        return true;
    }
    if (index == kCurrencySymbol) {
        *text = u"\u00A4";
        return true;
    }
    *status = platformAPIFailed;
    return false;
}

// Writes the platform's group sizes in the notation of setGroupingPattern: sizes 3 and 2 become
// "3;2;*", size 3 without a secondary one "3;*". A size is written as one character, so this
// relies on sizes below 10.
std::u16string platformGroupingPattern(const NumberFormatRecord* record, GlobalizationStatus* status) {
    FreshFormatter fresh(record);
    int32_t primary = 0, secondary = 0;
    if (!fresh.formatter ||
        !host::CFNumberFormatterGetInteger(fresh.formatter, CFNumberFormatterKey::GroupingSize, &primary) ||
        !host::CFNumberFormatterGetInteger(fresh.formatter, CFNumberFormatterKey::SecondaryGroupingSize,
                                           &secondary)) {
        *status = platformAPIFailed;
        return {};
    }
    std::u16string pattern(1, char16_t(u'0' + primary));
    pattern += u';';
    if (secondary > 0) {
        pattern += char16_t(u'0' + secondary);
        pattern += u';';
    }
    pattern += u'*';
    return pattern;
}

// Accepts sizes from 1 to 9 with ";" between them and an optional closing "*", nine units at most.
// "3", "3;2" and "3;2;*" pass; "3;" ends in a separator, "32" lacks one, "3;;2" has two in a row
// and "0;*" has a size of 0.
bool isValidGroupingPattern(const char16_t* chars, uint32_t count) {
    if (count < 1 || count > 9 || chars[count - 1] == u';') return false;
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t c = chars[i];
        if (c == u'*') {
            // The "*" has to be last and follow a ";", so "3*" and "3;*;2" are refused.
            if (i != count - 1 || (i > 0 && chars[i - 1] != u';')) return false;
        } else if (c == u';') {
            if (i == 0 || chars[i - 1] == u';') return false;
        } else if (c >= u'1' && c <= u'9') {
            if (i > 0 && chars[i - 1] != u';') return false;
        } else {
            return false;
        }
    }
    return true;
}

// The limits leave room for the NUL that setNumberText appends: 3 units in a field of 8, 127 in
// the currency symbol's field of 128. Grouping separators and the currency symbol may be empty;
// decimal separators and the negative symbol may not.
bool isAcceptedText(uint32_t index, const char16_t* chars, uint32_t count) {
    switch (index) {
        case kDecimalSeparator:
        case kCurrencyDecimalSeparator:
        case kNegativeSymbol:
            return count >= 1 && count <= 3;
        case kGroupingSeparator:
        case kCurrencyGroupingSeparator:
            return count <= 3;
        case kCurrencySymbol:
            return count < 128;
        case kCurrencyISOCode:
            // Exactly three capitals from A to Z; lower case is refused, not converted.
            if (count != 3) return false;
            for (uint32_t i = 0; i < 3; ++i)
                if (chars[i] < u'A' || chars[i] > u'Z') return false;
            return true;
        default:
            return false;
    }
}

// Writes to the record's long-lived formatter, the one that formatWith uses. The string made for
// the call is released whether or not the formatter took it.
bool setPlatformText(NumberFormatRecord* record, CFNumberFormatterKey key, const std::u16string& text) {
    host::CFStringRef value = host::CFStringCreateWithCharacters(
        reinterpret_cast<const uint16_t*>(text.data()), host::CFIndex(text.size()));
    if (!value) return false;
    const bool set = host::CFNumberFormatterSetText(record->platform->formatter, key, value);
    host::CFRelease(value);
    return set;
}

// Expands a format index into the formatter's affixes: index 8 of kind 1 is "-# $", which with
// "EUR" and "-" gives the prefix "-" and the suffix " EUR". Currency text and negative symbol go
// in literally, so a change of either, or of the mode, makes this step necessary again.
bool applyShape(NumberFormatRecord* record, uint32_t kind, int32_t index, uint32_t mode,
                GlobalizationStatus* status) {
    const FormatShape* row = shapeOfFormat(kind, index);
    // An index without a row gives an empty shape, which writes an empty prefix and suffix.
    const char* shape = row ? row->shape : "";
    std::u16string currency, minus;
    if (!effectiveText(record, mode == 1 ? kCurrencyISOCode : kCurrencySymbol, &currency, status) ||
        !effectiveText(record, kNegativeSymbol, &minus, status))
        return false;
    std::u16string prefix, suffix;
    std::u16string* affix = &prefix;
    uint32_t symbols = 0;
    for (const char* p = shape; *p; ++p) {
        if (*p == '#') {
            affix = &suffix;
            symbols = 0;
            continue;
        }
        // Counts the shape characters of one side and drops those after the sixth; the longest
        // side in the table has three.
        if (++symbols > 6) continue;
        const std::u16string expansion = *p == '$'   ? currency
                                         : *p == '-' ? minus
                                                     : std::u16string(1, char16_t(*p));
        // Caps an affix at 190 units. The longest accepted symbol of 127 units, a sign of 3 and a
        // blank stay well below that.
        for (char16_t unit : expansion)
            if (affix->size() < 190) affix->push_back(unit);
    }
    // Kinds 1 and 3 both write the negative affixes; the positive ones change only for kind 2.
    const bool positive = kind == 2;
    if (!setPlatformText(
            record, positive ? CFNumberFormatterKey::PositivePrefix : CFNumberFormatterKey::NegativePrefix,
            prefix) ||
        !setPlatformText(
            record, positive ? CFNumberFormatterKey::PositiveSuffix : CFNumberFormatterKey::NegativeSuffix,
            suffix)) {
        *status = platformAPIFailed;
        return false;
    }
    return true;
}

// Writes the settings that both styles share. The getters answer the stored value or else the
// platform's, so a run writes a full set of digits and grouping rather than just the value that
// changed.
bool applyCommonSettings(NumberFormatRecord* record, GlobalizationStatus* status) {
    host::CFNumberFormatterRef formatter = record->platform->formatter;
    const int32_t useGrouping = getNumberAttribute(record, kUseGrouping, status);
    if (isFailure(status)) return false;
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::UseGroupingSeparator,
                                      useGrouping ? 1 : 0);
    if (record->setMask & kSetNegativeSymbol) {
        if (!setPlatformText(record, CFNumberFormatterKey::MinusSign, record->negativeSymbol)) {
            *status = platformAPIFailed;
            return false;
        }
    }
    const int32_t fraction = getNumberAttribute(record, kFractionalDigits, status);
    const int32_t leadingZero = getNumberAttribute(record, kLeadingZero, status);
    const int32_t trailingZeros = getNumberAttribute(record, kTrailingZeros, status);
    const int32_t digitsType = getNumberAttribute(record, kDigitsType, status);
    if (isFailure(status)) return false;
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::MaxFractionDigits, fraction);
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::MinIntegerDigits, leadingZero ? 1 : 0);
    // With trailing zeros the minimum is raised to the maximum: at two digits 1.5 comes out as
    // 1.50. Without them the minimum is 0 and it stays 1.5.
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::MinFractionDigits,
                                      trailingZeros ? fraction : 0);
    // The zero digit can lie above the basic plane, so it is written as a code point and not cast
    // to one unit.
    std::u16string zero;
    appendCodePoint(zero, uint32_t(digitsType));
    if (!setPlatformText(record, CFNumberFormatterKey::ZeroSymbol, zero)) {
        *status = platformAPIFailed;
        return false;
    }
    char16_t pattern[64];
    if (getGroupingPattern(record, pattern, 64, status) == 0) return false;
    const uint32_t length = countTextUnits(pattern, 64);
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::GroupingSize, pattern[0] - u'0');
    // "3;2;*" has "2" at index 2, so the secondary size is 2. "3;*" has the "*" there and repeats
    // the primary 3. "3" alone is too short and gets 1024, which leaves all digits beyond the
    // first group together. Sizes after the second are not passed on.
    const int32_t secondary = length >= 3 ? (pattern[2] != u'*' ? pattern[2] : pattern[0]) - u'0' : 1024;
    host::CFNumberFormatterSetInteger(formatter, CFNumberFormatterKey::SecondaryGroupingSize, secondary);
    return true;
}

// Mode 1 uses the ISO code as the currency text, other modes the symbol. The formatter's currency
// symbol is therefore written on each run, while formats and currency separators are written only
// where the record overrides them.
bool applyCurrencySettings(NumberFormatRecord* record, uint32_t mode, GlobalizationStatus* status) {
    if ((record->setMask & kSetNegativeCurrencyFormat) &&
        !applyShape(record, 1, record->negativeCurrencyFormat, mode, status))
        return false;
    if ((record->setMask & kSetPositiveCurrencyFormat) &&
        !applyShape(record, 2, record->positiveCurrencyFormat, mode, status))
        return false;
    // Notes which currency text the formatter is being given; formatWith compares it with the mode
    // it needs.
    record->platform->currencyMode = mode;
    std::u16string currency;
    if (!effectiveText(record, mode == 1 ? kCurrencyISOCode : kCurrencySymbol, &currency, status))
        return false;
    if (!setPlatformText(record, CFNumberFormatterKey::CurrencySymbol, currency) ||
        ((record->setMask & kSetCurrencyDecimalSeparator) &&
         !setPlatformText(record, CFNumberFormatterKey::CurrencyDecimalSeparator,
                          record->currencyDecimalSeparator)) ||
        ((record->setMask & kSetCurrencyGroupingSeparator) &&
         !setPlatformText(record, CFNumberFormatterKey::CurrencyGroupingSeparator,
                          record->currencyGroupingSeparator))) {
        *status = platformAPIFailed;
        return false;
    }
    if (!applyCommonSettings(record, status)) return false;
    host::CFNumberFormatterSetInteger(record->platform->formatter, CFNumberFormatterKey::RoundingIncrement,
                                      0);
    return true;
}

// Brings the formatter in line with the record after a change. A currency record goes back to mode
// 1 here, so the next formatInt32 or formatDouble on it has to switch the mode again.
bool applyNumberFormatSettings(NumberFormatRecord* record, GlobalizationStatus* status) {
    if (record->style == kCurrencyNumberStyle) return applyCurrencySettings(record, 1, status);
    if ((record->setMask & kSetNegativeNumberFormat) &&
        !applyShape(record, 3, record->negativeNumberFormat, 0, status))
        return false;
    if (((record->setMask & kSetDecimalSeparator) &&
         !setPlatformText(record, CFNumberFormatterKey::DecimalSeparator, record->decimalSeparator)) ||
        ((record->setMask & kSetGroupingSeparator) &&
         !setPlatformText(record, CFNumberFormatterKey::GroupingSeparator, record->groupingSeparator))) {
        *status = platformAPIFailed;
        return false;
    }
    return applyCommonSettings(record, status);
}

// Compares whole locale names, so a name with anything added to these five does not match, nor
// does a record without an actual locale. setNumberAttribute refuses format indexes for the names
// listed.
bool isIndianLocale(const NumberFormatRecord* record) {
    if (!record->locales.actual) return false;
    for (const char* name : {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"})
        if (std::strcmp(record->locales.actual->name, name) == 0) return true;
    return false;
}

// Formats through the platform and substitutes the script's digits.
template <class Create>
uint32_t formatWith(NumberFormatRecord* record, uint32_t mode, char16_t* buffer, uint32_t capacity,
                    GlobalizationStatus* status, Create&& create) {
    if (!status) return 0;
    *status = noError;
    if (!record || !record->platform || (!buffer && capacity != 0)) {
        *status = illegalArgumentError;
        return 0;
    }
    // On a currency record, formatting plain numbers needs the symbol and formatCurrency the ISO
    // code, so the formatter is rewritten when the last use was of the other kind. Alternating
    // between them pays for this on each call; decimal records ignore the mode.
    if (record->style == kCurrencyNumberStyle && record->platform->currencyMode != mode &&
        !applyCurrencySettings(record, mode, status))
        return 0;
    host::CFStringRef formatted = create(record->platform->formatter);
    if (!formatted) {
        *status = platformAPIFailed;
        return 0;
    }
    std::u16string text = host::CFStringGetUnits(formatted);
    host::CFRelease(formatted);
    uint32_t zero = 0;
    // The comma expression asks for the platform's zero only when the caller has set digits, since
    // that creates new formatters. Its failure ends the call just below, and an equal zero means
    // there is nothing to replace.
    const bool substitute = (record->setMask & kSetDigitsType) &&
                            (zero = platformZeroDigit(record, status), !isFailure(status)) &&
                            record->digitsType != zero;
    if (isFailure(status)) return 0;
    if (!substitute) return copyTextUnits(text, buffer, capacity, status);
    // A size request gets an upper bound here, as a replaced digit may need two units. "123"
    // answers 2 * 4 + 1 = 9, while the text with its NUL takes at most 7.
    if (!buffer || capacity == 0) return 2 * (uint32_t(text.size()) + 1) + 1;
    std::u16string result;
    for (char16_t unit : text) {
        // Only the ten platform digits are replaced; signs, separators and currency text pass
        // through. With a platform zero of 0x30 and digitsType 0x0660, "7" (0x37) becomes 0x0667.
        if (unit < zero || unit > zero + 9) {
            result += unit;
            continue;
        }
        const uint32_t digit = record->digitsType + (unit - zero);
        // setNumberAttribute checks the zero digit itself, but a later digit can still reach the
        // surrogates: 0xD7F8 is accepted as zero, and its 8 would be 0xD800.
        if (digit > 0x10FFFF || (digit >= 0xD800 && digit < 0xE000)) {
            *status = invalidCharFound;
            buffer[0] = 0;
            return 0;
        }
        appendCodePoint(result, digit);
    }
    // Equality already fails, because the NUL needs a unit of its own.
    if (result.size() >= capacity) {
        *status = bufferOverflowError;
        buffer[0] = 0;
        return 0;
    }
    return copyTextUnits(result, buffer, capacity, status);
}

}  // namespace

// Maps variants of blanks, signs, fullwidth characters and digits to ASCII and leaves other code
// points as they are, so that startsWith and digitAt can compare across scripts. U+FF11 gives
// 0xFF11 - 0xFF01 + 0x21 = 0x31, the digit "1".
uint32_t foldNumberCharacter(uint32_t c) {
    switch (c) {
        case 0x00A0:
        case 0x202F:
        case 0x3000:
            return ' ';
        case 0x2212:
        case 0xFE63:
        case 0xFF0D:
            return '-';
        case 0xFB29:
        case 0xFE62:
        case 0xFF0B:
            return '+';
        default:
            break;
    }
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;  // fullwidth forms to ASCII
    for (const auto& range : kFoldRanges)
        if (c >= range[0] && c <= range[1]) return '0' + (c - range[0]);
    return c;
}

// The blanks listed all fit one UTF-16 unit, which lets parseCurrencyText trim the end of its text
// unit by unit.
bool isNumberBlank(uint32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reduces an affix to signs, parentheses and blanks, with any other stretch becoming one "$". "US$
// " gives "$ " and the run 0 to 3. `shape` must hold `room` characters plus the NUL. The optional
// run bounds cover the last currency stretch and are both 0 when there is none.
void affixShape(const char16_t* affix, uint32_t length, const char16_t* negativeSymbol, uint32_t symbolLength,
                char* shape, uint32_t room, uint32_t* runStart, uint32_t* runEnd) {
    uint32_t written = 0, i = 0;
    if (runStart) *runStart = 0;
    if (runEnd) *runEnd = 0;
    // `first` follows the skipped mark, so the character behind it counts as an edge and can still
    // be read as a sign.
    if (length > 0 && isDirectionalMark(affix[0])) i = 1;
    const uint32_t first = i;
    bool afterSign = false;
    // Which of the sign rules applies at `at` (0 none): 1 a parenthesis, 2 a blank, 3 the
    // negative symbol (its width in `width`).
    auto ruleAt = [&](uint32_t at, bool edge, uint32_t* width) {
        uint32_t unitWidth;
        const uint32_t c = codePointAt(affix, length, at, &unitWidth);
        *width = unitWidth;
        // Parentheses and signs count only at an edge of the affix; a "-" inside a currency name
        // stays part of the name.
        if (edge && (c == '(' || c == ')')) return 1;
        // A blank counts at an edge or right after a sign: "- $" keeps its blank, while the one in
        // the middle of "a b" belongs to the currency run.
        if ((edge || afterSign) && isNumberBlank(c)) return 2;
        // On a match startsWith replaces the width with that of the whole symbol, so a negative
        // symbol of several units is consumed in one step.
        if (edge && startsWith(affix, length, at, negativeSymbol, symbolLength, width)) return 3;
        return 0;
    };
    while (i < length && written < room) {
        const bool edge = i == first || i == length - 1;
        uint32_t width;
        switch (ruleAt(i, edge, &width)) {
            case 1:
                shape[written++] = char(affix[i]);
                afterSign = true;
                break;
            case 2:
                shape[written++] = ' ';
                afterSign = false;
                break;
            case 3:
                shape[written++] = '-';
                afterSign = true;
                break;
            default: {
                // The run takes at least one character and grows until a rule applies. Its end is
                // therefore above 0 whenever a run exists, which is what parseCurrencyText tests.
                uint32_t end = i + width;
                while (end < length) {
                    if (end + 2 == length - 1) {
                        const uint32_t last = foldNumberCharacter(affix[length - 1]);
                        if (last == '(' || last == ')' || last == '-') afterSign = true;
                    }
                    uint32_t runWidth;
                    if (ruleAt(end, end == length - 1, &runWidth) != 0) break;
                    end += runWidth;
                }
                shape[written++] = '$';
                if (runStart) *runStart = i;
                if (runEnd) *runEnd = end;
                width = end - i;
                break;
            }
        }
        i += width;
    }
    shape[written] = '\0';
}

// Sets up the record in the order locales, formatter, settings, since each step needs the one
// before. A failure on the way releases what exists and answers null with the reason in `*status`;
// a record that is returned has to go to destroyNumberFormat.
NumberFormatRecord* createNumberFormat(uint32_t style, const LocaleRecord* requested,
                                       GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    if (style != kDecimalNumberStyle && style != kCurrencyNumberStyle) {
        *status = illegalArgumentError;
        return nullptr;
    }
    auto* record = new (std::nothrow) NumberFormatRecord;
    if (record) record->platform = new (std::nothrow) NumberFormatPlatform;
    if (!record || !record->platform) {
        delete record;
        *status = memoryAllocationError;
        return nullptr;
    }
    record->style = style;
    if (!resolveLocalePair(&record->locales, requested, "numberformat", status)) {
        destroyNumberFormat(record);
        return nullptr;
    }
    // Keeps what the locale resolution reported, such as a fallback warning. The settings below
    // report into a status of their own, so on success the caller gets this one back instead of
    // their noError.
    const GlobalizationStatus resolution = *status;
    record->platform->formatter = host::CFNumberFormatterCreate(actualPlatformLocale(record->locales),
                                                                host::CFNumberFormatterStyle(style));
    if (!record->platform->formatter) {
        *status = platformAPIFailed;
        destroyNumberFormat(record);
        return nullptr;
    }
    if (style == kCurrencyNumberStyle)
        host::CFNumberFormatterSetInteger(record->platform->formatter,
                                          CFNumberFormatterKey::RoundingIncrement, 0);
    GlobalizationStatus applied = noError;
    if (!applyNumberFormatSettings(record, &applied)) {
        *status = applied;
        destroyNumberFormat(record);
        return nullptr;
    }
    *status = resolution;
    return record;
}

// Accepts null. The formatter is released before the platform structure that holds its pointer is
// deleted.
void destroyNumberFormat(NumberFormatRecord* record) {
    if (!record) return;
    if (record->platform) host::CFRelease(record->platform->formatter);
    delete record->platform;
    freeLocalePair(&record->locales);
    delete record;
}

// Answers the stored value when its bit is set and otherwise asks a new platform formatter.
// Failures answer -1, except an affix shape outside the table, which answers 1 with
// unsupportedError.
int32_t getNumberAttribute(const NumberFormatRecord* record, uint32_t index, GlobalizationStatus* status) {
    if (!status) return -1;
    *status = noError;
    if (!record || index > kPositiveCurrencyFormat) {
        *status = illegalArgumentError;
        return -1;
    }
    // Picked by attribute index, so the bits must stay in the order of the attribute constants,
    // which is not the order of their values.
    static constexpr uint32_t kSetBits[] = {kSetFractionalDigits,
                                            kSetUseGrouping,
                                            kSetDigitsType,
                                            kSetLeadingZero,
                                            kSetTrailingZeros,
                                            kSetNegativeNumberFormat,
                                            kSetNegativeCurrencyFormat,
                                            kSetPositiveCurrencyFormat};
    if (record->setMask & kSetBits[index]) {
        switch (index) {
            case kFractionalDigits:
                return record->fractionalDigits;
            case kUseGrouping:
                return (record->flags & 1) ? 1 : 0;
            case kDigitsType:
                return int32_t(record->digitsType);
            case kLeadingZero:
                return (record->flags & 2) ? 1 : 0;
            case kTrailingZeros:
                return (record->flags & 4) ? 1 : 0;
            case kNegativeNumberFormat:
                return record->negativeNumberFormat;
            case kNegativeCurrencyFormat:
                return record->negativeCurrencyFormat;
            default:
                return record->positiveCurrencyFormat;
        }
    }
    // The zero digit and the formats are no integer properties of the platform: they are derived
    // from its zero text and from the shape of its prefix and suffix.
    if (index == kDigitsType) return int32_t(platformZeroDigit(record, status));
    if (index == kNegativeNumberFormat || index == kNegativeCurrencyFormat)
        return platformFormatIndex(record, CFNumberFormatterKey::NegativePrefix,
                                   CFNumberFormatterKey::NegativeSuffix, status);
    if (index == kPositiveCurrencyFormat)
        return platformFormatIndex(record, CFNumberFormatterKey::PositivePrefix,
                                   CFNumberFormatterKey::PositiveSuffix, status);
    FreshFormatter fresh(record);
    int32_t value = 0, other = 0;
    bool read = fresh.formatter != nullptr;
    switch (index) {
        case kFractionalDigits:
            read = read && host::CFNumberFormatterGetInteger(fresh.formatter,
                                                             CFNumberFormatterKey::MaxFractionDigits, &value);
            break;
        case kUseGrouping:
            read = read && host::CFNumberFormatterGetInteger(
                               fresh.formatter, CFNumberFormatterKey::UseGroupingSeparator, &value);
            value = value ? 1 : 0;
            break;
        case kLeadingZero:
            read = read && host::CFNumberFormatterGetInteger(fresh.formatter,
                                                             CFNumberFormatterKey::MinIntegerDigits, &value);
            value = value != 0 ? 1 : 0;
            break;
        default:  // trailing zeros
            read = read &&
                   host::CFNumberFormatterGetInteger(fresh.formatter, CFNumberFormatterKey::MaxFractionDigits,
                                                     &value) &&
                   host::CFNumberFormatterGetInteger(fresh.formatter, CFNumberFormatterKey::MinFractionDigits,
                                                     &other);
            // The platform has no flag for trailing zeros; they count as on when the minimum of
            // fraction digits equals the maximum. 2 and 2 give 1, 0 and 3 give 0.
            value = value == other ? 1 : 0;
            break;
    }
    if (!read) {
        *status = platformAPIFailed;
        return -1;
    }
    return value;
}

void setNumberAttribute(NumberFormatRecord* record, uint32_t index, int32_t value,
                        GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    if (!record || index > kPositiveCurrencyFormat || value < 0) {
        *status = illegalArgumentError;
        return;
    }
    // This comparison relies on the three format attributes being the last ones; a new attribute
    // placed after them would be refused for these locales too.
    if (index >= kNegativeNumberFormat && isIndianLocale(record)) {
        *status = unsupportedError;
        return;
    }
    const auto v = uint32_t(value);
    switch (index) {
        case kFractionalDigits:
            record->fractionalDigits = value;
            record->setMask |= kSetFractionalDigits;
            break;
        case kUseGrouping:
        case kLeadingZero:
        case kTrailingZeros: {
            // The three switches share `flags`: 1 grouping, 2 leading zero, 4 trailing zeros.
            // getNumberAttribute reads the same bits.
            const uint32_t bit = index == kUseGrouping ? 1 : index == kLeadingZero ? 2 : 4;
            record->flags = v ? record->flags | bit : record->flags & ~bit;
            record->setMask |= index == kUseGrouping   ? kSetUseGrouping
                               : index == kLeadingZero ? kSetLeadingZero
                                                       : kSetTrailingZeros;
            break;
        }
        case kDigitsType:
            // The value is the digit zero and the other nine follow it: the highest one accepted,
            // 0x10FFF6, puts the nine at 0x10FFFF, the last code point. Surrogates and the
            // noncharacters 0xFFFE and 0xFFFF are refused as well.
            if (v >= 0x10FFF7 || (v >= 0xD800 && v < 0xE000) || v == 0xFFFE || v == 0xFFFF) {
                *status = invalidAttrValue;
                return;
            }
            record->digitsType = v;
            record->setMask |= kSetDigitsType;
            break;
        case kNegativeNumberFormat:
            // This limit and the two below match the indexes in kShapes: 0 to 4 for negative
            // numbers, 0 to 15 for negative and 0 to 3 for positive currency. They have to change
            // together with the table.
            if (v >= 5) {
                *status = invalidAttrValue;
                return;
            }
            record->negativeNumberFormat = value;
            record->setMask |= kSetNegativeNumberFormat;
            break;
        case kNegativeCurrencyFormat:
            if (v >= 16) {
                *status = invalidAttrValue;
                return;
            }
            record->negativeCurrencyFormat = value;
            record->setMask |= kSetNegativeCurrencyFormat;
            break;
        default:
            if (v >= 4) {
                *status = invalidAttrValue;
                return;
            }
            record->positiveCurrencyFormat = value;
            record->setMask |= kSetPositiveCurrencyFormat;
            break;
    }
    // The value had to be in the record first, because the settings are read back from there.
    applyNumberFormatSettings(record, status);
}

void setNumberText(NumberFormatRecord* record, uint32_t index, const char16_t* chars, uint32_t length,
                   GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    if (!record || !chars || index > kCurrencyGroupingSeparator) {
        *status = illegalArgumentError;
        return;
    }
    // The count stops at the first NUL, so the length limits apply to the text in front of it and
    // not to the length passed in.
    const uint32_t count = countTextUnits(chars, length);
    if (!isAcceptedText(index, chars, count)) {
        *status = illegalArgumentError;
        return;
    }
    const TextSlot& slot = textSlot(index);
    char16_t* field = slot.field(record);
    std::memcpy(field, chars, count * sizeof(char16_t));
    field[count] = 0;
    record->setMask |= slot.setBit;
    applyNumberFormatSettings(record, status);
}

uint32_t getNumberText(const NumberFormatRecord* record, uint32_t index, char16_t* buffer, uint32_t capacity,
                       GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record || index > kCurrencyGroupingSeparator) {
        *status = illegalArgumentError;
        return 0;
    }
    std::u16string text;
    if (!effectiveText(record, index, &text, status)) return 0;
    return copyTextUnits(text, buffer, capacity, status);
}

// Stores the pattern as text; applyCommonSettings takes the sizes from it. In "3;2;4" the 4 is
// kept and answered by getGroupingPattern but does not reach the formatter.
void setGroupingPattern(NumberFormatRecord* record, const char16_t* chars, uint32_t length,
                        GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    const uint32_t count = chars ? countTextUnits(chars, length) : 0;
    if (!record || !chars || !isValidGroupingPattern(chars, count)) {
        *status = illegalArgumentError;
        return;
    }
    std::memcpy(record->groupingPattern, chars, count * sizeof(char16_t));
    record->groupingPattern[count] = 0;
    record->setMask |= kSetGroupingPattern;
    applyNumberFormatSettings(record, status);
}

uint32_t getGroupingPattern(const NumberFormatRecord* record, char16_t* buffer, uint32_t capacity,
                            GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record) {
        *status = illegalArgumentError;
        return 0;
    }
    // A stored pattern comes back exactly as it was set, "3;2" without a "*", whereas one built
    // from the platform's sizes ends in "*".
    if (record->setMask & kSetGroupingPattern)
        return copyTextUnits({record->groupingPattern, countTextUnits(record->groupingPattern, 64)}, buffer,
                             capacity, status);
    const std::u16string pattern = platformGroupingPattern(record, status);
    if (isFailure(status)) return 0;
    return copyTextUnits(pattern, buffer, capacity, status);
}

// Mode 0 makes a currency record write the integer with its currency symbol, not with the ISO
// code.
uint32_t formatInt32(NumberFormatRecord* record, int32_t value, char16_t* buffer, uint32_t capacity,
                     GlobalizationStatus* status) {
    return formatWith(record, 0, buffer, capacity, status, [&](host::CFNumberFormatterRef formatter) {
        return host::CFNumberFormatterCreateStringWithLongLong(formatter, value);
    });
}

uint32_t formatUInt32(NumberFormatRecord* record, uint32_t value, char16_t* buffer, uint32_t capacity,
                      GlobalizationStatus* status) {
    return formatWith(record, 0, buffer, capacity, status, [&](host::CFNumberFormatterRef formatter) {
        // The value is widened to 64 bits, so 4294967295 stays positive.
        return host::CFNumberFormatterCreateStringWithLongLong(formatter, value);
    });
}

uint32_t formatDouble(NumberFormatRecord* record, double value, char16_t* buffer, uint32_t capacity,
                      GlobalizationStatus* status) {
    return formatWith(record, 0, buffer, capacity, status, [&](host::CFNumberFormatterRef formatter) {
        return host::CFNumberFormatterCreateStringWithDouble(formatter, value);
    });
}

// Differs from formatDouble only for a currency record, where mode 1 writes the ISO code, "USD" in
// place of "$".
uint32_t formatCurrency(NumberFormatRecord* record, double value, char16_t* buffer, uint32_t capacity,
                        GlobalizationStatus* status) {
    return formatWith(record, 1, buffer, capacity, status, [&](host::CFNumberFormatterRef formatter) {
        return host::CFNumberFormatterCreateStringWithDouble(formatter, value);
    });
}

namespace {

// Collected once per parse, since a single value may take new platform formatters to find, while
// parseAttempt may run for many positions of the text.
struct ParseSettings {
    std::u16string grouping, decimal, minus;
    int32_t negativeFormat = 1;
    uint32_t zero = '0';
};

// A view of the caller's text that owns nothing; `chars` has to outlive it.
struct Cursor {
    const char16_t* chars;
    uint32_t length;

    uint32_t at(uint32_t i, uint32_t* width) const { return codePointAt(chars, length, i, width); }
    bool matches(uint32_t i, const std::u16string& text, uint32_t* width) const {
        return startsWith(chars, length, i, text.data(), uint32_t(text.size()), width);
    }
    uint32_t skipBlanks(uint32_t i) const {
        uint32_t width;
        while (i < length && isNumberBlank(at(i, &width))) i += width;
        return i;
    }
    // The digit at `i` (-1 for none): an ASCII digit after folding, or one of the
    // record's digits.
    int digitAt(uint32_t i, uint32_t zero, uint32_t* width) const {
        if (i >= length) return -1;
        const uint32_t c = at(i, width);
        const uint32_t folded = foldNumberCharacter(c);
        if (folded >= '0' && folded <= '9') return int(folded - '0');
        // Reached when folding gives no ASCII digit; it covers a zero digit set by the caller from
        // a script that kFoldRanges does not list.
        if (c >= zero && c <= zero + 9) return int(c - zero);
        return -1;
    }
};

// The sign of the negative number format: "(" and ")" with the value -1, or the negative
// symbol with -2. Answers the value taken (1 for none) and moves `i` past what it read.
int matchSign(const Cursor& text, const ParseSettings& settings, uint32_t& i, bool prefix) {
    const bool parentheses = settings.negativeFormat == 0;
    // Formats 3 "#-" and 4 "# -" have no sign in front, and formats 1 "-#" and 2 "- #" have none
    // behind, so a sign on the wrong side is left unread.
    if (prefix && (settings.negativeFormat == 3 || settings.negativeFormat == 4)) return 1;
    if (!prefix && (settings.negativeFormat == 1 || settings.negativeFormat == 2)) return 1;
    const std::u16string sign = parentheses ? (prefix ? u"(" : u")") : settings.minus;
    uint32_t at = i, width;
    // Only the local position moves over the mark. `i` changes after a full match, so a mark
    // without a sign behind it is not consumed.
    if (at < text.length && isDirectionalMark(text.chars[at])) ++at;
    if (prefix) {
        if (!text.matches(at, sign, &width)) return 1;
        at += width;
        uint32_t blankWidth;
        // One blank between sign and digits is accepted whether or not the format has it: "- 5"
        // reads like "-5".
        if (at < text.length && isNumberBlank(text.at(at, &blankWidth))) at += blankWidth;
    } else {
        uint32_t blankWidth;
        if (!text.matches(at, sign, &width)) {
            // Behind the digits the sign may follow directly or after exactly one blank.
            if (at >= text.length || !isNumberBlank(text.at(at, &blankWidth)) ||
                !text.matches(at + blankWidth, sign, &width))
                return 1;
            at += blankWidth;
        }
        at += width;
    }
    i = at;
    return parentheses ? -1 : -2;
}

// The record's style, not the parse mode, picks the separators: a currency record reads plain
// numbers with its currency separators too.
bool parseSettings(const NumberFormatRecord* record, ParseSettings* settings, GlobalizationStatus* status) {
    const bool currency = record->style == kCurrencyNumberStyle;
    if (!effectiveText(record, currency ? kCurrencyGroupingSeparator : kGroupingSeparator,
                       &settings->grouping, status) ||
        !effectiveText(record, currency ? kCurrencyDecimalSeparator : kDecimalSeparator, &settings->decimal,
                       status) ||
        !effectiveText(record, kNegativeSymbol, &settings->minus, status))
        return false;
    settings->negativeFormat = getNumberAttribute(record, kNegativeNumberFormat, status);
    if (isFailure(status)) return false;
    settings->zero = uint32_t(getNumberAttribute(record, kDigitsType, status));
    if (isFailure(status)) return false;
    *status = noError;
    return true;
}

// One attempt at `position`; false with parseError when no number starts there.
bool parseAttempt(const Cursor& text, const ParseSettings& settings, uint32_t position, uint32_t mode,
                  uint32_t* end, double* value) {
    uint32_t i = position, width;
    if (mode == kParseNumberMode) i = text.skipBlanks(i);
    int prefixSign = 1, suffixSign = 1;
    if (mode != kParseCurrencyMode) prefixSign = matchSign(text, settings, i, true);
    double integer = 0, fraction = 0, divisor = 1;
    uint32_t digits = 0;
    bool separatorEnded = false;
    for (;;) {
        const int digit = text.digitAt(i, settings.zero, &width);
        if (digit >= 0) {
            integer = 10 * integer + digit;
            ++digits;
            i += width;
            continue;
        }
        uint32_t separatorWidth;
        // A grouping separator counts only between two digits. Group lengths are not checked, so
        // "1,2,3" reads as 123; in "12, x" the comma ends the number and the position stays in
        // front of it.
        if (digits > 0 && !settings.grouping.empty() && text.matches(i, settings.grouping, &separatorWidth)) {
            if (text.digitAt(i + separatorWidth, settings.zero, &width) >= 0) {
                i += separatorWidth;
                continue;
            }
            separatorEnded = true;
        }
        break;
    }
    uint32_t decimalWidth;
    // The integer part may be missing: ".5" gives the fraction 5 over the divisor 10. For "1.25"
    // they are 25 and 100.
    if (!separatorEnded && text.matches(i, settings.decimal, &decimalWidth)) {
        i += decimalWidth;
        for (int digit; (digit = text.digitAt(i, settings.zero, &width)) >= 0; i += width) {
            fraction = 10 * fraction + digit;
            divisor *= 10;
            ++digits;
        }
    }
    if (mode != kParseCurrencyMode) {
        uint32_t after = i;
        suffixSign = matchSign(text, settings, after, false);
        // An opening parenthesis without its partner fails this attempt. parseNumberText then
        // tries the next position, so "(5" is read as 5 starting at index 1.
        if (prefixSign == -1 && suffixSign == 1) return false;
        if (suffixSign == -1 && prefixSign == 1)
            suffixSign = 1;  // an unmatched ")" is not part of the number
        else
            i = after;
    }
    if (mode == kParseNumberMode) i = text.skipBlanks(i);
    // The count covers both parts, so a sign or a decimal separator alone is no number.
    if (digits == 0) return false;
    *end = i;
    // The two sign values are added: a minus on one side gives -2 + 1 = -1, a pair of parentheses
    // -1 - 1 = -2, no sign 1 + 1 = 2. A sum below 0 makes the number negative.
    const double magnitude = integer + fraction / divisor;
    *value = prefixSign + suffixSign < 0 ? -magnitude : magnitude;
    return true;
}

}  // namespace

double parseNumberText(const NumberFormatRecord* record, const char16_t* chars, int32_t* start, int32_t* end,
                       uint32_t mode, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record || !chars || !start || !end || *start < 0 || mode > kParseCurrencyMode) {
        *status = illegalArgumentError;
        return 0;
    }
    // A negative `*end` means that the text runs to its NUL; a positive one is taken as the length
    // without looking for a NUL.
    const uint32_t length = *end < 0 ? countTextUnits(chars, UINT32_MAX) : uint32_t(*end);
    if (*end == 0 || uint32_t(*start) >= length) {
        *status = illegalArgumentError;
        return 0;
    }
    if (chars[*start] == 0) {
        *status = parseError;
        return 0;
    }
    ParseSettings settings;
    if (!parseSettings(record, &settings, status)) return 0;
    const Cursor text{chars, length};
    // Tries each position until a number starts there. In number mode the blanks in front belong
    // to the range answered: "abc 12" from 0 gives start 3 and end 6. Without a number `*start`
    // and `*end` keep their values.
    for (uint32_t position = uint32_t(*start); position < length; ++position) {
        uint32_t numberEnd;
        double value;
        if (parseAttempt(text, settings, position, mode, &numberEnd, &value)) {
            *start = int32_t(position);
            *end = int32_t(numberEnd);
            return value;
        }
    }
    *status = parseError;
    return 0;
}

double parseCurrencyText(const NumberFormatRecord* record, const char16_t* chars, uint32_t length,
                         char16_t* symbolBuffer, uint32_t symbolCapacity, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    // Cleared before the checks, so the caller finds an empty string after a failure and also when
    // the amount has no currency text.
    if (symbolBuffer && symbolCapacity) symbolBuffer[0] = 0;
    if (!record || !chars) {
        *status = illegalArgumentError;
        return 0;
    }
    length = countTextUnits(chars, length);
    const Cursor text{chars, length};
    // Blanks around the whole text are cut first; otherwise they would show up in the affix shapes
    // as "$# " and fit no row.
    uint32_t first = text.skipBlanks(0), last = length;
    while (last > first && isNumberBlank(chars[last - 1])) --last;
    auto start = int32_t(first), end = int32_t(last);
    if (first >= last) {
        *status = parseError;
        return 0;
    }
    // Currency mode reads digits and separators only. For "$1,234.50" it answers start 1 and end
    // 9, and what lies outside that range is judged below as prefix and suffix.
    const double amount = parseNumberText(record, chars, &start, &end, kParseCurrencyMode, status);
    if (isFailure(status)) return 0;
    std::u16string minus;
    if (!effectiveText(record, kNegativeSymbol, &minus, status)) return 0;
    const char16_t* prefix = chars + first;
    const auto prefixLength = uint32_t(start) - first;
    const char16_t* suffix = chars + end;
    const uint32_t suffixLength = last - uint32_t(end);
    const FormatShape* found =
        shapeNamed(shapeOfAffixes({prefix, prefixLength}, {suffix, suffixLength}, minus));
    if (!found) {
        *status = parseError;
        return 0;
    }
    // The sign comes from the layout alone; a bare "#" is of kind 4 and counts as positive.
    const bool negative = found->kind == 1 || found->kind == 3;
    GlobalizationStatus formatStatus = noError;
    const int32_t index = getNumberAttribute(
        record, negative ? kNegativeCurrencyFormat : kPositiveCurrencyFormat, &formatStatus);
    const FormatShape* format = shapeOfFormat(negative ? 1 : 2, index);
    // The layout has to suit the record's own format. "-5" has the mask 224: with format 1, "-$#"
    // (32), it is accepted, with format 0, "($#)" (1), it ends in parseError.
    if (isFailure(&formatStatus) || !format || (format->mask & found->mask) == 0) {
        *status = parseError;
        return 0;
    }
    char runShape[64];
    uint32_t runStart = 0, runEnd = 0;
    const char16_t* runText = prefix;
    // Only the bounds of the run matter in this call, not the shape. The suffix is searched when
    // the prefix has no currency text.
    affixShape(prefix, prefixLength, minus.data(), uint32_t(minus.size()), runShape, 63, &runStart, &runEnd);
    if (runEnd == 0) {
        runText = suffix;
        affixShape(suffix, suffixLength, minus.data(), uint32_t(minus.size()), runShape, 63, &runStart,
                   &runEnd);
    }
    const uint32_t runLength = runEnd - runStart;
    if (runLength > 0) {
        // A missing or small buffer is an error here and not a request for the size, and the
        // amount is not answered either.
        if (!symbolBuffer || runLength + 1 > symbolCapacity) {
            *status = bufferOverflowError;
            return 0;
        }
        std::memcpy(symbolBuffer, runText + runStart, runLength * sizeof(char16_t));
        symbolBuffer[runLength] = 0;
    }
    // The amount was read without a sign, so it is negated here when the layout is negative.
    return negative ? -amount : amount;
}

}  // namespace coreplayer::globalization
