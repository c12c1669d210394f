/*
 * Wraps one ICU number format per formatter and gives access to its properties by key. Three
 * constant tables translate keys to ICU's identifiers, and the table that holds a key decides
 * which ICU call serves it, so a text call given an integer key finds no entry and reports
 * failure. The rounding increment sits in no table, because ICU keeps it as a double; the integer
 * getter and setter test for it first. Texts and formatted numbers leave through `copyICUText` as
 * new strings. A formatter has a single owner: creation opens the ICU format and `CFRelease`
 * closes it.
 */
#include "host/corefoundation/CFNumberFormatter.h"

#include <unicode/unum.h>

#include "host/corefoundation/ICUText.h"

namespace host {

struct CFNumberFormatterObject {
    UNumberFormat* format = nullptr;
    ~CFNumberFormatterObject() { unum_close(format); }
};

namespace {

struct SymbolKey {
    CFNumberFormatterKey key;
    UNumberFormatSymbol symbol;
};
constexpr SymbolKey kSymbols[] = {
    {CFNumberFormatterKey::DecimalSeparator, UNUM_DECIMAL_SEPARATOR_SYMBOL},
    {CFNumberFormatterKey::GroupingSeparator, UNUM_GROUPING_SEPARATOR_SYMBOL},
    {CFNumberFormatterKey::MinusSign, UNUM_MINUS_SIGN_SYMBOL},
    {CFNumberFormatterKey::ZeroSymbol, UNUM_ZERO_DIGIT_SYMBOL},
    {CFNumberFormatterKey::CurrencySymbol, UNUM_CURRENCY_SYMBOL},
    {CFNumberFormatterKey::CurrencyDecimalSeparator, UNUM_MONETARY_SEPARATOR_SYMBOL},
    {CFNumberFormatterKey::CurrencyGroupingSeparator, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL},
};

struct TextKey {
    CFNumberFormatterKey key;
    UNumberFormatTextAttribute attribute;
};
constexpr TextKey kTexts[] = {
    {CFNumberFormatterKey::PositivePrefix, UNUM_POSITIVE_PREFIX},
    {CFNumberFormatterKey::PositiveSuffix, UNUM_POSITIVE_SUFFIX},
    {CFNumberFormatterKey::NegativePrefix, UNUM_NEGATIVE_PREFIX},
    {CFNumberFormatterKey::NegativeSuffix, UNUM_NEGATIVE_SUFFIX},
    {CFNumberFormatterKey::CurrencyCode, UNUM_CURRENCY_CODE},
};

struct IntegerKey {
    CFNumberFormatterKey key;
    UNumberFormatAttribute attribute;
};
constexpr IntegerKey kIntegers[] = {
    {CFNumberFormatterKey::UseGroupingSeparator, UNUM_GROUPING_USED},
    {CFNumberFormatterKey::MaxFractionDigits, UNUM_MAX_FRACTION_DIGITS},
    {CFNumberFormatterKey::MinFractionDigits, UNUM_MIN_FRACTION_DIGITS},
    {CFNumberFormatterKey::MinIntegerDigits, UNUM_MIN_INTEGER_DIGITS},
    {CFNumberFormatterKey::GroupingSize, UNUM_GROUPING_SIZE},
    {CFNumberFormatterKey::SecondaryGroupingSize, UNUM_SECONDARY_GROUPING_SIZE},
};

// Scans a table in order and returns a pointer to the matching entry, or null when the key belongs
// to another table. The tables are constants with static storage, so the pointer stays valid.
template <class Table>
const auto* find(const Table& table, CFNumberFormatterKey key) {
    for (const auto& entry : table)
        if (entry.key == key) return &entry;
    // Both returns must deduce the same pointer type, which a bare `nullptr` would not give.
    return static_cast<decltype(&table[0])>(nullptr);
}

}  // namespace

CFNumberFormatterRef CFNumberFormatterCreate(CFLocaleRef locale, CFNumberFormatterStyle style) {
    // A value outside the two styles can still arrive through a cast, and is refused before ICU is
    // called.
    if (style != kCFNumberFormatterDecimalStyle && style != kCFNumberFormatterCurrencyStyle) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    // ICU reads the pattern argument just for its pattern-based styles, so null and 0 are enough
    // here.
    UNumberFormat* format = unum_open(style == kCFNumberFormatterDecimalStyle ? UNUM_DECIMAL : UNUM_CURRENCY,
                                      nullptr, 0, CFLocaleGetIdentifier(locale), nullptr, &error);
    // `U_FAILURE` ignores warnings, so a locale served by fallback data still yields a formatter.
    if (U_FAILURE(error)) {
        unum_close(format);
        return nullptr;
    }
    auto* formatter = new CFNumberFormatterObject;
    formatter->format = format;
    return formatter;
}

void CFRelease(CFNumberFormatterRef formatter) {
    // There is no reference count, unlike the string objects: one release destroys the formatter,
    // and null is a no-op.
    delete formatter;
}

CFStringRef CFNumberFormatterCopyText(CFNumberFormatterRef formatter, CFNumberFormatterKey key) {
    if (!formatter) return nullptr;
    if (const SymbolKey* symbol = find(kSymbols, key)) {
        // `copyICUText` runs this twice. For a text such as "EUR" the first call, with no buffer,
        // answers 3, and the second fills a buffer of 4 units.
        return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return unum_getSymbol(formatter->format, symbol->symbol, buffer, capacity, error);
        });
    }
    if (const TextKey* text = find(kTexts, key)) {
        return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return unum_getTextAttribute(formatter->format, text->attribute, buffer, capacity, error);
        });
    }
    // Integer keys, the rounding increment among them, end up here.
    return nullptr;
}

bool CFNumberFormatterGetInteger(CFNumberFormatterRef formatter, CFNumberFormatterKey key, int32_t* value) {
    if (!formatter || !value) return false;
    // Must come before the table lookup, which would not find this key. The cast to 32 bits drops
    // a fraction, so an increment of 2.5 reads as 2.
    if (key == CFNumberFormatterKey::RoundingIncrement) {
        *value = int32_t(unum_getDoubleAttribute(formatter->format, UNUM_ROUNDING_INCREMENT));
        return true;
    }
    const IntegerKey* integer = find(kIntegers, key);
    // On failure `*value` keeps what the caller had in it.
    if (!integer) return false;
    *value = unum_getAttribute(formatter->format, integer->attribute);
    return true;
}

bool CFNumberFormatterSetText(CFNumberFormatterRef formatter, CFNumberFormatterKey key, CFStringRef value) {
    if (!formatter || !value) return false;
    // Borrowed from `value`, which must stay alive and unchanged during the call. The length goes
    // along explicitly, so an empty string is passed on as zero units.
    const auto* units = reinterpret_cast<const UChar*>(CFStringGetCharactersPtr(value));
    const auto length = int32_t(CFStringGetLength(value));
    UErrorCode error = U_ZERO_ERROR;
    if (const SymbolKey* symbol = find(kSymbols, key)) {
        unum_setSymbol(formatter->format, symbol->symbol, units, length, &error);
    } else if (const TextKey* text = find(kTexts, key)) {
        unum_setTextAttribute(formatter->format, text->attribute, units, length, &error);
    } else {
        // An integer key leaves the format untouched.
        return false;
    }
    return U_SUCCESS(error);
}

bool CFNumberFormatterSetInteger(CFNumberFormatterRef formatter, CFNumberFormatterKey key, int32_t value) {
    if (!formatter) return false;
    if (key == CFNumberFormatterKey::RoundingIncrement) {
        // The 32-bit value widens to a double exactly, so increments set here are whole numbers.
        unum_setDoubleAttribute(formatter->format, UNUM_ROUNDING_INCREMENT, value);
        return true;
    }
    const IntegerKey* integer = find(kIntegers, key);
    if (!integer) return false;
    // ICU's setter has no error argument: true means that the key was recognised, and says nothing
    // about whether the value was adopted.
    unum_setAttribute(formatter->format, integer->attribute, value);
    return true;
}

CFStringRef CFNumberFormatterCreateStringWithDouble(CFNumberFormatterRef formatter, double value) {
    if (!formatter) return nullptr;
    return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unum_formatDouble(formatter->format, value, buffer, capacity, nullptr, error);
    });
}

CFStringRef CFNumberFormatterCreateStringWithLongLong(CFNumberFormatterRef formatter, int64_t value) {
    if (!formatter) return nullptr;
    // Integers have their own path because a double is exact only up to 2^53: 9007199254740993
    // would turn into 9007199254740992 on the way through the double version.
    return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unum_formatInt64(formatter->format, value, buffer, capacity, nullptr, error);
    });
}

}  // namespace host
