#pragma once
// The procedural layer under the globalization classes: status words instead of
// exceptions, plain records owned by the caller, and text through caller buffers.
// An operation that produces text takes (buffer, capacity) and returns the length plus
// one; a null buffer or a capacity of 0 only asks for that size; a result that does
// not fit leaves the empty string, returns 0 and sets bufferOverflowError.

#include <cstdint>
#include <string_view>

#include "host/corefoundation/CFLocale.h"

namespace coreplayer::globalization {

using GlobalizationStatus = int32_t;

enum : GlobalizationStatus {
    noError = 0,
    errorCodeUnknown = 1,
    unexpectedToken = 2,
    patternSyntaxError = 3,
    parseError = 4,
    invalidAttrValue = 5,
    illegalArgumentError = 6,
    numberOverflowError = 7,
    invalidCharFound = 8,
    truncatedCharFound = 9,
    indexOutOfBoundsError = 10,
    platformAPIFailed = 11,
    unsupportedError = 12,
    bufferOverflowError = 13,
    memoryAllocationError = 14,
    usingFallbackWarning = -127,
    usingDefaultWarning = -126,
};

// The script string of a code ("errorCodeUnknown" for codes outside the table).
const char* statusName(GlobalizationStatus code);
bool isFailure(const GlobalizationStatus* status);  // a null status is a failure
// The units of a UTF-16 text up to its first NUL, at most `length`.
uint32_t countTextUnits(const char16_t* chars, uint32_t length);
// Copies `text` and a NUL into `buffer` and answers the units written with the NUL. No
// buffer or a capacity of 0 asks for that size; a buffer too small becomes the empty
// string with bufferOverflowError and 0.
uint32_t copyTextUnits(std::u16string_view text, char16_t* buffer, uint32_t capacity,
                       GlobalizationStatus* status);
// Stores `code` over no error or a (signed) smaller code; says whether it stored.
bool raiseStatus(GlobalizationStatus* status, GlobalizationStatus code);

inline constexpr uint32_t absentSpan = 0xFFFFFFFF;

struct LocaleRecord {
    char name[200];
    char defaultScript[6];
    char defaultRegion[4];
    uint32_t languageStart, languageLength;
    uint32_t scriptStart, scriptLength;
    uint32_t regionStart, regionLength;
    uint32_t variantStart, variantLength;
    uint32_t keywordsStart, keywordsLength;
    host::CFLocaleRef platformLocale;  // owned
};

enum class LocaleComponent : uint32_t {
    name = 0,
    language = 1,
    script = 2,
    defaultScript = 3,
    region = 4,
    defaultRegion = 5,
    variant = 6,
};

struct LocalePair {
    LocaleRecord* actual = nullptr;
    LocaleRecord* requested = nullptr;
};

// The actual record's platform locale; null (the root locale) when there is none.
inline host::CFLocaleRef actualPlatformLocale(const LocalePair& pair) {
    return pair.actual ? pair.actual->platformLocale : nullptr;
}

// One token of a locale name; `separator` is 0 when none precedes it.
struct LocaleToken {
    uint32_t start = 0;
    uint32_t length = 0;
    char separator = 0;
    int firstClass = 0;  // 1 letter, 2 digit
    int flags = 0;       // of the other characters: 1 letters, 2 digits, 3 both
};

// Reads the token at `position`, rewriting "," to ";" and "_" to "-" in `name`;
// returns the index after it, or -1 when there is none.
int64_t nextLocaleToken(char* name, uint32_t position, LocaleToken& token);

LocaleRecord* createLocaleRecord(const char* name, GlobalizationStatus* status);
LocaleRecord* copyLocaleRecord(const LocaleRecord* record, GlobalizationStatus* status);
void freeLocaleRecord(LocaleRecord* record);
// Parses `record->name` again from scratch (spans and derived fields reset).
void parseLocaleName(LocaleRecord* record);

uint32_t getLocaleComponent(const LocaleRecord* record, uint32_t selector, char* buffer, uint32_t capacity,
                            GlobalizationStatus* status);
uint32_t getLocaleName(const LocaleRecord* record, char* buffer, uint32_t capacity,
                       GlobalizationStatus* status);
uint32_t getLocaleLanguage(const LocaleRecord* record, char* buffer, uint32_t capacity,
                           GlobalizationStatus* status);
uint32_t getLocaleVariant(const LocaleRecord* record, char* buffer, uint32_t capacity,
                          GlobalizationStatus* status);
// The explicit subtag, or else the derived one with usingFallbackWarning.
uint32_t getLocaleScript(const LocaleRecord* record, char* buffer, uint32_t capacity,
                         GlobalizationStatus* status);
uint32_t getLocaleRegion(const LocaleRecord* record, char* buffer, uint32_t capacity,
                         GlobalizationStatus* status);

uint32_t countLocaleKeywords(const LocaleRecord* record, GlobalizationStatus* status);
uint32_t getLocaleKeywordName(const LocaleRecord* record, uint32_t index, char* buffer, uint32_t capacity,
                              GlobalizationStatus* status);
uint32_t getLocaleKeywordValue(const LocaleRecord* record, const char* keyword, char* buffer,
                               uint32_t capacity, GlobalizationStatus* status);

// 2 right to left, 4 for "Mong", 1 otherwise.
uint32_t getLocaleDirection(const LocaleRecord* record, GlobalizationStatus* status);

// Selector 0 or 1 copies `actual`, 2 `requested`; the caller frees the copy.
LocaleRecord* getPairLocale(const LocalePair* pair, uint32_t selector, GlobalizationStatus* status);
host::CFLocaleRef getPlatformLocale(const LocaleRecord* record, GlobalizationStatus* status);

// A component into a fixed buffer; one that does not fit reads as the empty string.
template <uint32_t N>
void readLocaleComponent(const LocaleRecord* record, LocaleComponent component, char (&buffer)[N]) {
    GlobalizationStatus status = noError;
    if (getLocaleComponent(record, static_cast<uint32_t>(component), buffer, N, &status) == 0)
        buffer[0] = '\0';
}

}  // namespace coreplayer::globalization
