/*
 * Turns a locale tag such as "zh-Hant-TW" into a pointer into one constant table, and climbs from
 * that entry to more general ones. The lookup cuts the tag into subtags in place, without copying,
 * then scans the table; the parent step reuses the lookup with the language alone. Since results
 * point into static storage, callers can compare addresses and have nothing to free.
 */
#include "text/layout/LocaleTable.h"

#include <cstring>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

namespace {

// The array bound counts the closing NUL, so a literal must have exactly four characters: "ARA "
// compiles, "ARA" does not.
constexpr uint32_t localeTagOf(const char (&text)[5]) {
    return fontTag(text[0], text[1], text[2], text[3]);
}

// Language-only entries come before their region entries; the default entry is first.
constexpr LocaleEntry kLocaleEntries[] = {
    {"", "", 0, localeTagOf("dflt")},
    {"ar", "", kLocaleRightToLeft, localeTagOf("ARA ")},
    {"az", "", kLocaleAlternativeCase, localeTagOf("AZE ")},
    {"de", "", 0, localeTagOf("DEU ")},
    {"dv", "", kLocaleRightToLeft, localeTagOf("DIV ")},
    {"en", "", 0, localeTagOf("ENG ")},
    {"es", "", 0, localeTagOf("ESP ")},
    {"fr", "", 0, localeTagOf("FRA ")},
    {"he", "", kLocaleRightToLeft, localeTagOf("IWR ")},
    {"hi", "", 0, localeTagOf("HIN ")},
    {"it", "", 0, localeTagOf("ITA ")},
    {"iw", "", kLocaleRightToLeft, localeTagOf("IWR ")},
    {"ja", "", 0, localeTagOf("JAN ")},
    {"ko", "", 0, localeTagOf("KOR ")},
    {"pt", "", 0, localeTagOf("PTG ")},
    {"ru", "", 0, localeTagOf("RUS ")},
    {"syr", "", kLocaleRightToLeft, localeTagOf("SYR ")},
    {"th", "", 0, localeTagOf("THA ")},
    {"tr", "", kLocaleAlternativeCase, localeTagOf("TRK ")},
    {"ur", "", kLocaleRightToLeft, localeTagOf("URD ")},
    {"zh", "", 0, localeTagOf("ZHS ")},
    {"zh", "CN", 0, localeTagOf("ZHS ")},
    {"zh", "HK", 0, localeTagOf("ZHS ")},
    {"zh", "MO", 0, localeTagOf("ZHS ")},
    {"zh", "TW", 0, localeTagOf("ZHT ")},
};
constexpr int32_t kLocaleEntryCount = int32_t(sizeof(kLocaleEntries) / sizeof(kLocaleEntries[0]));

// NUL separates too, so a tag may end before the length it was given with.
bool localeSeparator(char c) {
    return c == '-' || c == '_' || c == 0;
}

int32_t subtagEnd(const char* tag, int32_t start, int32_t length) {
    int32_t end = start;
    while (end < length && !localeSeparator(tag[end])) ++end;
    return end;
}

// Lengths are compared before bytes, so "sy" does not match "syr". Letter case counts: "EN" finds
// no language.
bool localeTextIs(const char* entryText, const char* text, int32_t length) {
    return int32_t(std::strlen(entryText)) == length && std::memcmp(entryText, text, size_t(length)) == 0;
}

}  // namespace

const LocaleEntry* localeLookup(const char* tag, int32_t length) {
    if (!tag || length < 0) {
        tag = "";
        length = 0;
    }
    int32_t languageEnd = subtagEnd(tag, 0, length);
    int32_t regionStart = 0, regionLength = 0;
    if (languageEnd < length && tag[languageEnd] != 0) {
        int32_t start = languageEnd + 1;
        int32_t end = subtagEnd(tag, start, length);
        // With "zh-Hant-TW" the first cut gives start 3 and end 7; four letters with more text
        // behind them are skipped, which leaves start 8, end 10 and the region "TW".
        if (end - start == 4 && end < length && tag[end] != 0) {
            start = end + 1;
            end = subtagEnd(tag, start, length);
        }
        if (end - start == 2 || end - start == 3) {
            regionStart = start;
            regionLength = end - start;
        }
    }
    // From the last entry back, so that a region's entry wins over its language's.
    for (int32_t i = kLocaleEntryCount - 1; i >= 0; --i) {
        const LocaleEntry& entry = kLocaleEntries[i];
        if (!localeTextIs(entry.language, tag, languageEnd)) continue;
        // An entry without a region accepts whatever region was asked for, so "en-US" gets "en".
        if (entry.region[0] == 0 || localeTextIs(entry.region, tag + regionStart, regionLength))
            return &entry;
    }
    return &kLocaleEntries[0];
}

const LocaleEntry* localeParent(const LocaleEntry* entry) {
    if (!entry || entry == &kLocaleEntries[0]) return nullptr;
    if (entry->region[0] == 0) return &kLocaleEntries[0];
    // No region is passed, so the lookup cannot land on a region's entry again and a climb towards
    // null always finishes.
    return localeLookup(entry->language, int32_t(std::strlen(entry->language)));
}

const LocaleEntry* localeRoot() {
    return &kLocaleEntries[0];
}

uint32_t localeOtTag(const LocaleEntry* entry) {
    return entry ? entry->openTypeTag : localeTagOf("dflt");
}

}  // namespace coreplayer
