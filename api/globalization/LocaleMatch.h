#pragma once
// Matching locales: the score of one locale against another for a service keyword
// ("collation", "numberformat", "calendar", "userinterface" or any other), the
// process-wide list of available locales, and the resolution of a requested locale to
// an actual one (usingFallbackWarning for a loose match, usingDefaultWarning with the
// current locale when nothing matches).

#include <cstdint>
#include <string>
#include <vector>

#include "api/globalization/LocaleRecord.h"

namespace coreplayer::globalization {

inline constexpr uint64_t leastMatchScore = 0xC000;  // same language and script
inline constexpr uint64_t closeMatchScore = 0xE400;
inline constexpr uint64_t firstPassScore = 0xFE00;

void loadAvailableLocales();
// Frees the list (process teardown); the next use loads it again.
void releaseAvailableLocales();

LocaleRecord* currentLocaleRecord(const char* keyword, GlobalizationStatus* status);
uint64_t scoreLocaleMatch(const LocaleRecord* want, const LocaleRecord* have, const char* keyword,
                          GlobalizationStatus* status);
LocaleRecord* resolveLocale(const LocaleRecord* requested, const char* keyword, GlobalizationStatus* status);
bool resolveLocalePair(LocalePair* pair, const LocaleRecord* requested, const char* keyword,
                       GlobalizationStatus* status);
void freeLocalePair(LocalePair* pair);

struct LocaleEnumerator {
    int64_t index = -1;
    const LocaleRecord* current = nullptr;
    const char* keyword = nullptr;
};

LocaleEnumerator* openLocaleEnumerator(const char* keyword, GlobalizationStatus* status);
// Moves to the next available locale that resolves to itself for the keyword; at the
// end, false with indexOutOfBoundsError.
bool nextLocale(LocaleEnumerator* enumerator, GlobalizationStatus* status);
LocaleRecord* copyCurrentLocale(const LocaleEnumerator* enumerator, GlobalizationStatus* status);
void closeLocaleEnumerator(LocaleEnumerator* enumerator);

uint64_t compareLocaleNames(const char* want, const char* have, const char* keyword,
                            GlobalizationStatus* status);
// `want` and `have` are null-terminated; the best matches of `have` move to its front,
// in the order of `want`'s preference; returns how many moved.
uint32_t orderPreferredLocales(const char* const* want, const char** have, const char* keyword,
                               GlobalizationStatus* status);

}  // namespace coreplayer::globalization
