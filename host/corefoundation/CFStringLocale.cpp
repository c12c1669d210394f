/*
 * Compares strings and maps their case through ICU. A comparison first settles the range, then
 * folds width if asked, and finally takes one of three routes: plain code units, case-folded
 * units, or a locale's collator. Collators are costly to open, so each thread keeps its latest
 * one, and no locking is needed. Case mapping writes into a new string and then copies the result
 * back over the original.
 */
#include "host/corefoundation/CFStringLocale.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <string>

#include "host/corefoundation/ICUText.h"

namespace host {

namespace {

// The last collator a thread asked for, kept because sorting compares many pairs under
// the same locale and options.
struct CollatorCache {
    // The locale and options describe the collator, and mean nothing while it is null.
    std::string locale;
    CFOptionFlags options = 0;
    UCollator* collator = nullptr;
    ~CollatorCache() { ucol_close(collator); }
};

// The cache owns the returned collator. It stays valid until the same thread asks with another
// locale or other options, so callers use it at once and do not close it.
UCollator* collatorFor(const char* locale, CFOptionFlags options) {
    thread_local CollatorCache cache;
    // All option bits take part in the match, even those that do not configure the collator, such
    // as width insensitivity.
    if (cache.collator && cache.locale == locale && cache.options == options) return cache.collator;
    ucol_close(cache.collator);
    // Cleared before the new one is opened, so that a failure below leaves an empty cache and not
    // a pointer to a closed collator.
    cache.collator = nullptr;
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &error);
    if (U_FAILURE(error)) {
        ucol_close(collator);
        return nullptr;
    }
    const bool ignoreCase = options & kCFCompareCaseInsensitive;
    const bool ignoreDiacritics = options & kCFCompareDiacriticInsensitive;
    UColAttributeValue strength = UCOL_TERTIARY;
    if (ignoreDiacritics) {
        // Primary strength looks at base letters alone, so "résumé" equals "resume".
        strength = UCOL_PRIMARY;
        // Case still counts when only the diacritics are ignored.
        if (!ignoreCase) ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &error);
    } else if (ignoreCase) {
        // Secondary strength still tells "a" from "á", but not "a" from "A".
        strength = UCOL_SECONDARY;
    }
    ucol_setAttribute(collator, UCOL_STRENGTH, strength, &error);
    // Digit runs compare by value, which puts "file2" before "file10".
    if (options & kCFCompareNumerically) ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    // ICU setters do nothing once the error is a failure, so this one check covers all the
    // settings above.
    if (U_FAILURE(error)) {
        ucol_close(collator);
        return nullptr;
    }
    cache.locale = locale;
    cache.options = options;
    cache.collator = collator;
    return collator;
}

// The fullwidth ASCII forms and the ideographic space as their ASCII counterparts.
std::u16string foldWidth(const UChar* units, int32_t length) {
    std::u16string folded(units, size_t(length));
    for (char16_t& unit : folded) {
        // Fullwidth A, 0xFF21, becomes 0x41. Each unit maps to one unit, so the caller can keep
        // using the lengths it had before folding.
        if (unit >= 0xFF01 && unit <= 0xFF5E)
            unit = char16_t(unit - 0xFF01 + 0x21);
        else if (unit == 0x3000)
            unit = u' ';
    }
    return folded;
}

CFComparisonResult sign(int32_t order) {
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

void mapCase(CFMutableStringRef string, CFLocaleRef locale, bool upper) {
    if (!string) return;
    const CFIndex length = CFStringGetLength(string);
    if (length == 0) return;
    // Points into the string being mapped, so the string must not change until both ICU passes are
    // done.
    const auto* source = reinterpret_cast<const UChar*>(CFStringGetCharactersPtr(string));
    const char* identifier = CFLocaleGetIdentifier(locale);  // "" is the root locale
    // The result can be longer than the source: "ß" has one unit and its uppercase "SS" two, which
    // the sizing pass of `copyICUText` finds out.
    auto map = [&](UChar* destination, int32_t capacity, UErrorCode* error) {
        return upper ? u_strToUpper(destination, capacity, source, int32_t(length), identifier, error)
                     : u_strToLower(destination, capacity, source, int32_t(length), identifier, error);
    };
    CFStringRef result = copyICUText(map);
    CFStringReplaceAll(string, result);  // a failed mapping leaves the string as it was
    // Drops the reference that came with the new string; after a failed mapping this is a null
    // release.
    CFRelease(result);
}

}  // namespace

CFComparisonResult CFStringCompareWithOptionsAndLocale(CFStringRef first, CFStringRef second, CFRange range,
                                                       CFOptionFlags options, CFLocaleRef locale) {
    const CFIndex firstLength = CFStringGetLength(first);
    // A range that does not fit falls back to the whole string. With 5 units, location 3 and
    // length 4 end at 7, so all 5 are compared.
    if (range.location < 0 || range.length < 0 || range.location + range.length > firstLength)
        range = {0, firstLength};
    const auto* left = reinterpret_cast<const UChar*>(CFStringGetCharactersPtr(first)) + range.location;
    const auto* right = reinterpret_cast<const UChar*>(CFStringGetCharactersPtr(second));
    auto leftLength = int32_t(range.length), rightLength = int32_t(CFStringGetLength(second));
    // Declared outside the block because `left` and `right` may point into them until the function
    // returns.
    std::u16string leftFolded, rightFolded;
    if (options & kCFCompareWidthInsensitive) {
        leftFolded = foldWidth(left, leftLength);
        rightFolded = foldWidth(right, rightLength);
        left = leftFolded.data();
        right = rightFolded.data();
    }
    // On this route the numeric and diacritic options have no effect.
    if (!(options & kCFCompareLocalized)) {
        if (options & kCFCompareCaseInsensitive) {
            UErrorCode error = U_ZERO_ERROR;
            return sign(u_strCaseCompare(left, leftLength, right, rightLength, U_FOLD_CASE_DEFAULT, &error));
        }
        // `false` selects code unit order, in which a surrogate pair such as U+1F600 sorts before
        // U+FF21, although its code point is higher.
        return sign(u_strCompare(left, leftLength, right, rightLength, false));
    }
    UCollator* collator = collatorFor(CFLocaleGetIdentifier(locale), options);
    // Without a collator the order is still defined, but the case, diacritic and numeric options
    // no longer count.
    if (!collator) return sign(u_strCompare(left, leftLength, right, rightLength, false));
    switch (ucol_strcoll(collator, left, leftLength, right, rightLength)) {
        case UCOL_LESS:
            return kCFCompareLessThan;
        case UCOL_GREATER:
            return kCFCompareGreaterThan;
        default:
            return kCFCompareEqualTo;
    }
}

void CFStringUppercase(CFMutableStringRef string, CFLocaleRef locale) {
    mapCase(string, locale, true);
}

void CFStringLowercase(CFMutableStringRef string, CFLocaleRef locale) {
    mapCase(string, locale, false);
}

}  // namespace host
