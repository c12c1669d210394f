#pragma once
// The collation and case-mapping services under Collator and StringTools: a record per
// script object holding its locale pair (resolved for "collation") and, for a collator,
// the option bits a script set and the comparison flags they make.

#include <cstdint>

#include "api/globalization/LocaleRecord.h"

namespace coreplayer::globalization {

// The collator's option bits, as the script properties name them.
enum CollatorOption : uint32_t {
    kIgnoreCase = 1,
    kIgnoreSymbols = 2,   // unsupported by the platform: stored, never applied
    kIgnoreKanaType = 4,  // likewise
    kIgnoreDiacritics = 8,
    kIgnoreCharacterWidth = 16,
    kNumericComparison = 32,
};

enum CollatorMode : uint32_t { kSortingMode = 0, kMatchingMode = 1 };

struct CollatorRecord {
    uint32_t options = 0;
    LocalePair locales;
    uint64_t* compareFlags = nullptr;  // owned; always holds kCFCompareLocalized
};

struct StringToolsRecord {
    LocalePair locales;
};

CollatorRecord* createCollator(const LocaleRecord* requested, GlobalizationStatus* status);
void destroyCollator(CollatorRecord* collator);
// An option outside the table is illegalArgumentError; the unsupported ones are stored
// but leave unsupportedError.
void setCollatorOption(CollatorRecord* collator, uint32_t option, bool on, GlobalizationStatus* status);
bool getCollatorOption(const CollatorRecord* collator, uint32_t option, GlobalizationStatus* status);
// Matching turns every "ignore" option on, sorting turns them off; both clear numeric
// comparison.
void setCollatorMode(CollatorRecord* collator, uint32_t mode, GlobalizationStatus* status);
// -1, 0 or 1; each text counts up to its first NUL or its length. A failure compares
// as equal.
int32_t collatorCompare(const CollatorRecord* collator, const char16_t* chars1, uint32_t length1,
                        const char16_t* chars2, uint32_t length2, GlobalizationStatus* status);
bool collatorEquals(const CollatorRecord* collator, const char16_t* chars1, uint32_t length1,
                    const char16_t* chars2, uint32_t length2, GlobalizationStatus* status);

StringToolsRecord* createStringTools(const LocaleRecord* requested, GlobalizationStatus* status);
void destroyStringTools(StringToolsRecord* record);
// The mapped text under the buffer conventions: a capacity of 0 asks for the size.
uint32_t toUpperCaseChars(const StringToolsRecord* record, char16_t* buffer, uint32_t capacity,
                          const char16_t* chars, uint32_t length, GlobalizationStatus* status);
uint32_t toLowerCaseChars(const StringToolsRecord* record, char16_t* buffer, uint32_t capacity,
                          const char16_t* chars, uint32_t length, GlobalizationStatus* status);

}  // namespace coreplayer::globalization
