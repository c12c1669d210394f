/*
 * Implements locale-aware comparison and case mapping on Core Foundation strings. A collator keeps
 * its options as bits and, beside them, the comparison flags derived from those bits, which are
 * rebuilt after each change so that comparing only reads them. String tools records carry just a
 * locale pair for upper and lower casing. Functions that take a status need a non-null one;
 * without it they do nothing and answer a zero value.
 */
#include "api/globalization/CollatorService.h"

#include <new>
#include <string_view>

#include "api/globalization/LocaleMatch.h"
#include "host/corefoundation/CFStringLocale.h"

namespace coreplayer::globalization {

namespace {

constexpr uint32_t kAllOptions = kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics |
                                 kIgnoreCharacterWidth | kNumericComparison;
// The options that matching mode switches as a group; numeric comparison is left out because the
// mode handles it separately.
constexpr uint32_t kMatchingOptions =
    kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics | kIgnoreCharacterWidth;

// Accepts exactly one known bit. Clearing the lowest set bit must leave nothing: 4 & 3 is 0, while
// a combination such as 6 & 5 leaves 4 and is refused.
bool isOption(uint32_t option) {
    return option != 0 && (option & (option - 1)) == 0 && (option & kAllOptions) != 0;
}

// Starts over from the localized flag, so an option switched off also loses its flag. The symbol
// and kana options add none, having no counterpart among the flags used here.
void rebuildCompareFlags(CollatorRecord* collator) {
    uint64_t flags = host::kCFCompareLocalized;
    if (collator->options & kIgnoreCase) flags |= host::kCFCompareCaseInsensitive;
    if (collator->options & kIgnoreDiacritics) flags |= host::kCFCompareDiacriticInsensitive;
    if (collator->options & kIgnoreCharacterWidth) flags |= host::kCFCompareWidthInsensitive;
    if (collator->options & kNumericComparison) flags |= host::kCFCompareNumerically;
    *collator->compareFlags = flags;
}

// Answers a unit count that includes the terminator, or 0 on the failures checked here, with the
// reason in `status`. A null buffer is accepted only with a capacity of 0.
uint32_t mapCase(const StringToolsRecord* record, char16_t* buffer, uint32_t capacity, const char16_t* chars,
                 uint32_t length, bool upper, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record || !chars || (!buffer && capacity != 0)) {
        *status = illegalArgumentError;
        return 0;
    }
    if (capacity == UINT32_MAX) {
        *status = numberOverflowError;
        return 0;
    }
    const uint32_t count = countTextUnits(chars, length);
    if (count == 0) {
        // Empty text still needs its terminator, so the result is 1 even when the capacity is 0
        // and nothing is written.
        if (capacity > 0) buffer[0] = 0;
        return 1;
    }
    // Core Foundation changes case in place, hence the mutable copy. The length is read again
    // afterwards because it can change: uppercasing "ß" gives "SS", two units from one.
    host::CFMutableStringRef text = host::CFStringCreateMutable(0);
    if (!text) {
        *status = memoryAllocationError;
        return 0;
    }
    host::CFStringAppendCharacters(text, reinterpret_cast<const uint16_t*>(chars), count);
    const host::CFLocaleRef locale = actualPlatformLocale(record->locales);
    if (upper)
        host::CFStringUppercase(text, locale);
    else
        host::CFStringLowercase(text, locale);
    const std::u16string_view mapped(reinterpret_cast<const char16_t*>(host::CFStringGetCharactersPtr(text)),
                                     size_t(host::CFStringGetLength(text)));
    // `mapped` points into the string's own storage, so the copy has to be made before the
    // release.
    const uint32_t result = copyTextUnits(mapped, buffer, capacity, status);
    host::CFRelease(text);
    return result;
}

}  // namespace

CollatorRecord* createCollator(const LocaleRecord* requested, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    auto* collator = new (std::nothrow) CollatorRecord;
    if (collator) collator->compareFlags = new (std::nothrow) uint64_t(host::kCFCompareLocalized);
    if (!collator || !collator->compareFlags) {
        // Nothing more needs freeing: either the record itself is missing, and deleting null does
        // nothing, or only its flags word is.
        delete collator;
        *status = memoryAllocationError;
        return nullptr;
    }
    if (!resolveLocalePair(&collator->locales, requested, "collation", status)) {
        // From here on the record owns its flags word, so it takes the full destroy rather than a
        // plain delete.
        destroyCollator(collator);
        return nullptr;
    }
    return collator;
}

// Accepts null, which lets the script object destroy its collator without checking. The parts go
// before the record that points to them.
void destroyCollator(CollatorRecord* collator) {
    if (!collator) return;
    freeLocalePair(&collator->locales);
    delete collator->compareFlags;
    delete collator;
}

void setCollatorOption(CollatorRecord* collator, uint32_t option, bool on, GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    if (!collator || !isOption(option)) {
        *status = illegalArgumentError;
        return;
    }
    // Reported but not refused: the bit is still stored below and reads back as set, though
    // comparisons are not affected by it.
    if (option == kIgnoreSymbols || option == kIgnoreKanaType) *status = unsupportedError;
    if (on)
        collator->options |= option;
    else
        collator->options &= ~option;
    rebuildCompareFlags(collator);
}

bool getCollatorOption(const CollatorRecord* collator, uint32_t option, GlobalizationStatus* status) {
    if (!status) return false;
    *status = noError;
    if (!collator || !isOption(option)) {
        *status = illegalArgumentError;
        return false;
    }
    return (collator->options & option) != 0;
}

// Matching sets all five ignore options and sorting clears them, replacing earlier choices. Both
// modes switch numeric comparison off, so a caller who wants it must set it after the mode.
void setCollatorMode(CollatorRecord* collator, uint32_t mode, GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    if (!collator || (mode != kSortingMode && mode != kMatchingMode)) {
        *status = illegalArgumentError;
        return;
    }
    if (mode == kMatchingMode)
        collator->options |= kMatchingOptions;
    else
        collator->options &= ~kMatchingOptions;
    collator->options &= ~kNumericComparison;
    rebuildCompareFlags(collator);
}

// Answers -1, 0 or 1. Failures answer 0 and give their reason in `status`.
int32_t collatorCompare(const CollatorRecord* collator, const char16_t* chars1, uint32_t length1,
                        const char16_t* chars2, uint32_t length2, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!collator || !chars1 || !chars2) {
        *status = illegalArgumentError;
        return 0;
    }
    const uint32_t count1 = countTextUnits(chars1, length1), count2 = countTextUnits(chars2, length2);
    // Empty text is settled without Core Foundation and sorts first: comparing lengths 0 and 3
    // gives -1, and two empty texts give 0.
    if (count1 == 0 || count2 == 0) return count1 == count2 ? 0 : count1 < count2 ? -1 : 1;
    host::CFStringRef first =
        host::CFStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(chars1), count1);
    host::CFStringRef second =
        host::CFStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(chars2), count2);
    int32_t result = 0;
    if (!first || !second) {
        *status = memoryAllocationError;
    } else {
        const host::CFLocaleRef locale = actualPlatformLocale(collator->locales);
        // The range covers the whole first string; the flags are the ones the last option or mode
        // change built.
        const host::CFComparisonResult order = host::CFStringCompareWithOptionsAndLocale(
            first, second, {0, host::CFIndex(count1)}, *collator->compareFlags, locale);
        result = order == host::kCFCompareLessThan ? -1 : order == host::kCFCompareGreaterThan ? 1 : 0;
    }
    host::CFRelease(first);
    host::CFRelease(second);
    return result;
}

// Equality follows the collator's options rather than the code units: with `kIgnoreCase` set, "A"
// equals "a".
bool collatorEquals(const CollatorRecord* collator, const char16_t* chars1, uint32_t length1,
                    const char16_t* chars2, uint32_t length2, GlobalizationStatus* status) {
    return collatorCompare(collator, chars1, length1, chars2, length2, status) == 0;
}

// The locale is resolved under the same "collation" name as a collator's. The caller owns the
// record and gives it back to `destroyStringTools`.
StringToolsRecord* createStringTools(const LocaleRecord* requested, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    auto* record = new (std::nothrow) StringToolsRecord;
    if (!record) {
        *status = memoryAllocationError;
        return nullptr;
    }
    if (!resolveLocalePair(&record->locales, requested, "collation", status)) {
        delete record;
        return nullptr;
    }
    return record;
}

void destroyStringTools(StringToolsRecord* record) {
    if (!record) return;
    freeLocalePair(&record->locales);
    delete record;
}

// The record's actual locale decides the mapping: under Turkish, "i" becomes a dotted capital I.
uint32_t toUpperCaseChars(const StringToolsRecord* record, char16_t* buffer, uint32_t capacity,
                          const char16_t* chars, uint32_t length, GlobalizationStatus* status) {
    return mapCase(record, buffer, capacity, chars, length, true, status);
}

uint32_t toLowerCaseChars(const StringToolsRecord* record, char16_t* buffer, uint32_t capacity,
                          const char16_t* chars, uint32_t length, GlobalizationStatus* status) {
    return mapCase(record, buffer, capacity, chars, length, false, status);
}

}  // namespace coreplayer::globalization
