#pragma once
// The number formatter of the CoreFoundation stand-in, over ICU's number formats: a
// decimal or currency formatter for a locale whose symbols, affixes, digit counts and
// grouping a caller reads and replaces property by property. Text properties come back
// as new strings (released by the caller), integer ones as 32-bit values.

#include <cstdint>

#include "host/corefoundation/CFLocale.h"
#include "host/corefoundation/CFObjects.h"

namespace host {

struct CFNumberFormatterObject;
using CFNumberFormatterRef = CFNumberFormatterObject*;

enum CFNumberFormatterStyle : uint32_t {
    kCFNumberFormatterDecimalStyle = 1,
    kCFNumberFormatterCurrencyStyle = 2,
};

enum class CFNumberFormatterKey : uint32_t {
    // texts
    DecimalSeparator,
    GroupingSeparator,
    MinusSign,
    ZeroSymbol,  // the digit zero; setting it moves the other nine digits along
    CurrencySymbol,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    PositivePrefix,
    PositiveSuffix,
    NegativePrefix,
    NegativeSuffix,
    CurrencyCode,
    // integers (UseGroupingSeparator as 0 or 1)
    UseGroupingSeparator,
    MaxFractionDigits,
    MinFractionDigits,
    MinIntegerDigits,
    GroupingSize,
    SecondaryGroupingSize,
    RoundingIncrement,
};

// Null when the locale's data has no such format; a null locale is the root locale.
CFNumberFormatterRef CFNumberFormatterCreate(CFLocaleRef locale, CFNumberFormatterStyle style);
void CFRelease(CFNumberFormatterRef formatter);

// Null for an integer key or a value the formatter has not got.
CFStringRef CFNumberFormatterCopyText(CFNumberFormatterRef formatter, CFNumberFormatterKey key);
bool CFNumberFormatterGetInteger(CFNumberFormatterRef formatter, CFNumberFormatterKey key, int32_t* value);
// False when the key is of the other kind or the formatter refuses the value.
bool CFNumberFormatterSetText(CFNumberFormatterRef formatter, CFNumberFormatterKey key, CFStringRef value);
bool CFNumberFormatterSetInteger(CFNumberFormatterRef formatter, CFNumberFormatterKey key, int32_t value);

// Null when formatting fails.
CFStringRef CFNumberFormatterCreateStringWithDouble(CFNumberFormatterRef formatter, double value);
CFStringRef CFNumberFormatterCreateStringWithLongLong(CFNumberFormatterRef formatter, int64_t value);

}  // namespace host
