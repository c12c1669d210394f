#pragma once
// Locale-aware string comparison and case mapping of the CoreFoundation stand-in, over
// ICU's collation and case-mapping data. A null locale means the canonical (root) rules.

#include <cstdint>

#include "host/corefoundation/CFLocale.h"
#include "host/corefoundation/CFObjects.h"

namespace host {

using CFOptionFlags = uint64_t;
using CFComparisonResult = long;

constexpr CFComparisonResult kCFCompareLessThan = -1;
constexpr CFComparisonResult kCFCompareEqualTo = 0;
constexpr CFComparisonResult kCFCompareGreaterThan = 1;

constexpr CFOptionFlags kCFCompareCaseInsensitive = 1;
constexpr CFOptionFlags kCFCompareLocalized = 32;
constexpr CFOptionFlags kCFCompareNumerically = 64;
constexpr CFOptionFlags kCFCompareDiacriticInsensitive = 128;
constexpr CFOptionFlags kCFCompareWidthInsensitive = 256;

// Compares `range` of `first` (which must lie inside it) with the whole of `second`.
// With kCFCompareLocalized the locale's collation decides (case and diacritic
// insensitivity lower the comparison strength, width insensitivity folds the fullwidth
// forms, numerically compares digit runs by value); without it the units are compared
// in order, after case folding when case-insensitive.
CFComparisonResult CFStringCompareWithOptionsAndLocale(CFStringRef first, CFStringRef second, CFRange range,
                                                       CFOptionFlags options, CFLocaleRef locale);

// Maps the string in place by the locale's case rules (Turkish dotted and dotless i,
// the German sharp s to "SS", ...); the length can change.
void CFStringUppercase(CFMutableStringRef string, CFLocaleRef locale);
void CFStringLowercase(CFMutableStringRef string, CFLocaleRef locale);

}  // namespace host
