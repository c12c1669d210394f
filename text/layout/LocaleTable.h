#pragma once
// The layout library's locales: constant `LocaleEntry` records, one per language and a
// few per language and region, compared by identity. `localeLookup` parses a tag (the
// language before the first "-", "_" or NUL; a following four-letter script subtag is
// skipped; the next subtag is the region when it has two or three letters) and answers
// the entry of that language and region, else that language alone, else the default
// entry (empty language, OpenType tag "dflt"). `localeParent` climbs from a region's
// entry to its language's, from a language to the default entry, and ends there.

#include <cstdint>

namespace coreplayer {

struct LocaleEntry {
    char language[4];
    char region[4];
    uint8_t flags;  // bit 0 right-to-left language, bit 1 its own case rules
    uint32_t openTypeTag;
};

constexpr uint8_t kLocaleRightToLeft = 1;
constexpr uint8_t kLocaleAlternativeCase = 2;

const LocaleEntry* localeLookup(const char* tag, int32_t length);
const LocaleEntry* localeParent(const LocaleEntry* entry);
const LocaleEntry* localeRoot();
uint32_t localeOtTag(const LocaleEntry* entry);  // "dflt" for null

}  // namespace coreplayer
