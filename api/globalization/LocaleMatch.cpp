/*
 * Scores how well one parsed locale serves for another and builds resolution, enumeration and
 * preference ordering on that score. resolveLocale runs a request against a shared list of
 * records, loaded from the platform on first use, and returns a new record; a pair keeps the
 * request beside that answer. The enumerator walks the same list and stops at the locales whose
 * resolution has their own name. Loading and releasing take a mutex but reading doesn't, so
 * releaseAvailableLocales must not run while another call uses the list.
 */
#include "api/globalization/LocaleMatch.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace coreplayer::globalization {

namespace {

struct AvailableLocales {
    ~AvailableLocales() {
        for (LocaleRecord* record : records) freeLocaleRecord(record);
    }
    std::mutex mutex;
    std::vector<LocaleRecord*> records;
};

AvailableLocales& available() {
    static AvailableLocales list;
    return list;
}

// The records stay owned by the list, so functions that hand one out to be freed must copy it.
const std::vector<LocaleRecord*>& availableRecords() {
    loadAvailableLocales();
    return available().records;
}

template <size_t N>
bool readScript(const LocaleRecord* record, char (&buffer)[N]) {
    GlobalizationStatus status = noError;
    if (getLocaleScript(record, buffer, N, &status) == 0) buffer[0] = '\0';
    return status == noError;
}

// Whether the region is explicit (read without usingFallbackWarning).
template <size_t N>
bool readRegion(const LocaleRecord* record, char (&buffer)[N]) {
    GlobalizationStatus status = noError;
    if (getLocaleRegion(record, buffer, N, &status) == 0) buffer[0] = '\0';
    return status == noError;
}

template <size_t N>
bool readKeyword(const LocaleRecord* record, const char* keyword, char (&buffer)[N]) {
    // An absent keyword gives false and an empty buffer, so callers can compare values without
    // checking the result.
    GlobalizationStatus status = noError;
    if (getLocaleKeywordValue(record, keyword, buffer, N, &status) == 0) buffer[0] = '\0';
    return !isFailure(&status);
}

// Adds 1 for each keyword of `owner` whose values agree and takes 1 away for each that differs, an
// absent value reading as empty. scoreLocaleMatch calls it once per side, so an equal shared
// keyword adds 2 and a keyword only one side has costs 1.
int64_t keywordAgreement(const LocaleRecord* owner, const LocaleRecord* want, const LocaleRecord* have) {
    GlobalizationStatus status = noError;
    uint32_t count = countLocaleKeywords(owner, &status);
    int64_t sum = 0;
    for (uint32_t index = 0; index < count; ++index) {
        char name[50];
        if (getLocaleKeywordName(owner, index, name, sizeof name, &status) == 0) continue;
        char wantValue[50], haveValue[50];
        readKeyword(want, name, wantValue);
        readKeyword(have, name, haveValue);
        sum += std::strcmp(wantValue, haveValue) == 0 ? 1 : -1;
    }
    return sum;
}

bool keywordsPresent(const LocaleRecord* record) {
    GlobalizationStatus status = noError;
    return countLocaleKeywords(record, &status) > 0;
}

}  // namespace

void loadAvailableLocales() {
    AvailableLocales& list = available();
    std::lock_guard lock(list.mutex);
    // A filled list is kept until it is released; an empty one is asked for again on the next
    // call.
    if (!list.records.empty()) return;
    host::CFArrayRef identifiers = host::CFLocaleCopyAvailableLocaleIdentifiers();
    host::CFIndex count = host::CFArrayGetCount(identifiers);
    list.records.reserve(size_t(count));
    for (host::CFIndex index = 0; index < count; ++index) {
        const char* identifier = static_cast<const char*>(host::CFArrayGetValueAtIndex(identifiers, index));
        if (std::strlen(identifier) >= 1024) continue;
        GlobalizationStatus status = noError;
        LocaleRecord* record = createLocaleRecord(identifier, &status);
        if (!record) continue;
        record->platformLocale = host::CFLocaleCreate(identifier);
        list.records.push_back(record);
    }
    host::CFRelease(identifiers);
}

void releaseAvailableLocales() {
    AvailableLocales& list = available();
    std::lock_guard lock(list.mutex);
    for (LocaleRecord* record : list.records) freeLocaleRecord(record);
    list.records.clear();
    list.records.shrink_to_fit();
}

LocaleRecord* currentLocaleRecord(const char* keyword, GlobalizationStatus* status) {
    // The name is only a placeholder. Once it is overwritten, parseLocaleName has to rebuild the
    // spans, since those of "i-default" don't fit the new text.
    LocaleRecord* record = createLocaleRecord("i-default", status);
    if (!record) return nullptr;
    host::CFLocaleRef current = host::CFLocaleCopyCurrent();
    const char* identifier = host::CFLocaleGetIdentifier(current);
    // At most 199 characters plus the terminator are stored. The identifier belongs to `current`,
    // so it is copied before any release.
    size_t length = std::min<size_t>(std::strlen(identifier), 199);
    std::memcpy(record->name, identifier, length);
    record->name[length] = '\0';
    parseLocaleName(record);
    // For "collation" the record carries no platform locale; otherwise it takes over the reference
    // to `current`.
    if (keyword && std::strcmp(keyword, "collation") == 0) {
        host::CFRelease(current);
    } else {
        record->platformLocale = current;
    }
    return record;
}

// A different language scores 0. Otherwise each agreement adds its own bit, so script outweighs
// region and region outweighs the smaller bits together. For "collation", en-US against en-GB gets
// 0x8100 + 0x4000 + 0x1000 + 0x400 = 0xD500, a loose match, while en-US against itself gets
// 0xFD00.
uint64_t scoreLocaleMatch(const LocaleRecord* want, const LocaleRecord* have, const char* keyword,
                          GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!want || !have) {
        *status = illegalArgumentError;
        return 0;
    }
    char wantLanguage[56], haveLanguage[56];
    readLocaleComponent(want, LocaleComponent::language, wantLanguage);
    readLocaleComponent(have, LocaleComponent::language, haveLanguage);
    if (std::strcmp(wantLanguage, haveLanguage) != 0) return 0;

    bool userInterface = keyword && std::strcmp(keyword, "userinterface") == 0;
    // The extra 0x100 is headroom for the keyword tally: language and script alone give 0xC100, so
    // up to 256 disagreements still leave leastMatchScore.
    uint64_t score = 0x8100;
    char wantScript[6], haveScript[6];
    readScript(want, wantScript);
    readScript(have, haveScript);
    if (std::strcmp(wantScript, haveScript) == 0) score += 0x4000;
    char wantRegion[4], haveRegion[4];
    bool wantExplicit = readRegion(want, wantRegion);
    bool haveExplicit = readRegion(have, haveRegion);
    if (std::strcmp(wantRegion, haveRegion) == 0) score += 0x2000;
    if (!userInterface && haveExplicit) score += 0x1000;
    char wantVariant[50], haveVariant[50];
    readLocaleComponent(want, LocaleComponent::variant, wantVariant);
    readLocaleComponent(have, LocaleComponent::variant, haveVariant);
    if (std::strcmp(wantVariant, haveVariant) == 0) score += 0x400;
    // For a user interface it counts that both sides write a region or both leave it out, so "en"
    // prefers "en" to "en-US".
    if (userInterface) {
        if (wantExplicit == haveExplicit) score += 0x800;
    } else {
        char defaultRegion[4];
        readLocaleComponent(have, LocaleComponent::defaultRegion, defaultRegion);
        if (std::strcmp(defaultRegion, haveRegion) == 0) score += 0x800;
        if (keyword && *keyword) {
            char wantValue[50], haveValue[50];
            readKeyword(want, keyword, wantValue);
            // The candidate itself must carry the keyword; two absent values earn nothing, which
            // keeps a full match of plain names at 0xFD00, below firstPassScore.
            if (readKeyword(have, keyword, haveValue) && std::strcmp(wantValue, haveValue) == 0)
                score += 0x200;
        }
    }
    int64_t agreement = keywordAgreement(want, want, have) + keywordAgreement(have, want, have);
    return static_cast<uint64_t>(static_cast<int64_t>(score) + agreement);
}

namespace {

struct CalendarAlias {
    const char* name;
    const char* platformName;
};

constexpr CalendarAlias calendarAliases[] = {
    {"arabic", "islamic"}, {"civil-arabic", "islamic-civil"}, {"thai-buddhist", "buddhist"}};

// The requested calendar in its platform name, or cut out when the platform has none.
void adjustCalendar(const LocaleRecord* requested, std::string& name) {
    char value[50];
    if (!readKeyword(requested, "calendar", value)) return;
    std::string written = std::string("calendar=") + value;
    for (const CalendarAlias& alias : calendarAliases) {
        if (std::strcmp(value, alias.name) != 0) continue;
        size_t at = name.find(written);
        if (at == std::string::npos) break;
        // "calendar=" is 9 characters long, so the value starts at at + 9: "ar-SA@calendar=arabic"
        // becomes "ar-SA@calendar=islamic". A result of 200 characters or more is dropped and the
        // name stays as it was.
        std::string replaced = name;
        replaced.replace(at + 9, std::strlen(value), alias.platformName);
        if (replaced.size() < 200) name = replaced;
        return;
    }
    if (host::CFCalendarRef calendar = host::CFCalendarCreateWithIdentifier(value)) {
        host::CFRelease(calendar);
        return;
    }
    size_t marker = name.find('@');
    if (marker == std::string::npos) return;
    size_t at = name.find("calendar", marker + 1);
    if (at == std::string::npos) return;
    // Cuts "calendar=" and the value: "ar-SA@calendar=foo" loses 9 + 3 characters, and the '@'
    // then left alone goes too, giving "ar-SA".
    name.erase(at, std::min(name.size() - at, 9 + std::strlen(value)));
    if (name.size() == marker + 1) name.erase(marker);
}

}  // namespace

LocaleRecord* resolveLocale(const LocaleRecord* requested, const char* keyword, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    if (!requested) {
        *status = illegalArgumentError;
        return nullptr;
    }
    const std::vector<LocaleRecord*>& records = availableRecords();
    // An empty name, which createLocaleRecord also gives to an overlong one, resolves to the
    // current locale without a warning.
    if (requested->name[0] == '\0') return currentLocaleRecord(keyword, status);
    auto currentWithWarning = [&] {
        // currentLocaleRecord resets the status, so the warning has to be raised after it.
        LocaleRecord* current = currentLocaleRecord(keyword, status);
        raiseStatus(status, usingDefaultWarning);
        return current;
    };
    if (records.empty()) return currentWithWarning();
    const LocaleRecord* best = nullptr;
    uint64_t bestScore = 0;
    for (const LocaleRecord* candidate : records) {
        GlobalizationStatus scoreStatus = noError;
        uint64_t score = scoreLocaleMatch(requested, candidate, keyword, &scoreStatus);
        // Only a higher score replaces the best, so of equal candidates the first in the list
        // wins.
        if (!best || score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    if (bestScore < leastMatchScore) return currentWithWarning();
    if (!keywordsPresent(requested)) {
        LocaleRecord* copy = copyLocaleRecord(best, status);
        // Language, script and region together reach only 0xE100, so a further agreement is needed
        // to avoid the warning.
        if (copy && bestScore < closeMatchScore) raiseStatus(status, usingFallbackWarning);
        return copy;
    }
    std::string name = best->name;
    // keywordsStart points past the separator, so one step back takes it in. keywordsPresent has
    // already ruled out an absent span.
    std::string_view keywords(requested->name + requested->keywordsStart - 1);
    if (name.size() + keywords.size() < 200) name += keywords;
    adjustCalendar(requested, name);
    LocaleRecord* record = createLocaleRecord(name.c_str(), status);
    if (record) record->platformLocale = host::CFLocaleCreate(name.c_str());
    return record;
}

bool resolveLocalePair(LocalePair* pair, const LocaleRecord* requested, const char* keyword,
                       GlobalizationStatus* status) {
    if (!status) return false;
    *status = noError;
    if (!pair) {
        *status = illegalArgumentError;
        return false;
    }
    // From here on the pair's pointers are set on every way out: two owned records on success, two
    // nulls on failure, so freeLocalePair can follow either. A null request stands for
    // "i-default".
    pair->requested = requested ? copyLocaleRecord(requested, status) : createLocaleRecord(nullptr, status);
    if (!pair->requested) {
        pair->actual = nullptr;
        return false;
    }
    // "i-default" asks for the current locale outright, so it skips the list and gets no
    // usingDefaultWarning.
    if (std::strcmp(pair->requested->name, "i-default") == 0) {
        pair->actual = currentLocaleRecord(keyword, status);
    } else {
        pair->actual = resolveLocale(pair->requested, keyword, status);
    }
    if (!pair->actual) {
        freeLocaleRecord(pair->requested);
        pair->requested = nullptr;
        return false;
    }
    return true;
}

void freeLocalePair(LocalePair* pair) {
    if (!pair) return;
    freeLocaleRecord(pair->actual);
    freeLocaleRecord(pair->requested);
    pair->actual = pair->requested = nullptr;
}

LocaleEnumerator* openLocaleEnumerator(const char* keyword, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    loadAvailableLocales();
    auto* enumerator = new (std::nothrow) LocaleEnumerator;
    if (!enumerator) {
        *status = memoryAllocationError;
        return nullptr;
    }
    // The pointer is kept, not the text, so the keyword must outlive the enumerator.
    enumerator->keyword = keyword;
    return enumerator;
}

bool nextLocale(LocaleEnumerator* enumerator, GlobalizationStatus* status) {
    if (!status) return false;
    *status = noError;
    if (!enumerator) {
        *status = illegalArgumentError;
        return false;
    }
    const std::vector<LocaleRecord*>& records = availableRecords();
    enumerator->current = nullptr;
    // The index starts at -1, hence the step before the test. At the end it stays beyond the list,
    // so later calls fail again.
    for (++enumerator->index; enumerator->index < static_cast<int64_t>(records.size()); ++enumerator->index) {
        const LocaleRecord* record = records[static_cast<size_t>(enumerator->index)];
        LocalePair pair;
        GlobalizationStatus pairStatus = noError;
        // Each candidate is resolved against the whole list, so a full walk costs the square of
        // its length.
        bool same = resolveLocalePair(&pair, record, enumerator->keyword, &pairStatus) &&
                    std::strcmp(pair.actual->name, pair.requested->name) == 0;
        freeLocalePair(&pair);
        if (same) {
            enumerator->current = record;
            return true;
        }
    }
    *status = indexOutOfBoundsError;
    return false;
}

LocaleRecord* copyCurrentLocale(const LocaleEnumerator* enumerator, GlobalizationStatus* status) {
    if (!status) return nullptr;
    // There is no current locale before the first nextLocale or after the last one.
    if (!enumerator || !enumerator->current) {
        *status = illegalArgumentError;
        return nullptr;
    }
    return copyLocaleRecord(enumerator->current, status);
}

void closeLocaleEnumerator(LocaleEnumerator* enumerator) {
    delete enumerator;
}

uint64_t compareLocaleNames(const char* want, const char* have, const char* keyword,
                            GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    // Two null names count as a full match; a single null one is compared as "i-default".
    if (!want && !have) return firstPassScore;
    LocaleRecord* wantRecord = createLocaleRecord(want, status);
    LocaleRecord* haveRecord = wantRecord ? createLocaleRecord(have, status) : nullptr;
    uint64_t score = haveRecord ? scoreLocaleMatch(wantRecord, haveRecord, keyword, status) : 0;
    freeLocaleRecord(wantRecord);
    freeLocaleRecord(haveRecord);
    return score;
}

namespace {

// Moves the best unplaced matches of `want` (at least `threshold`) to the front.
void pullBestMatch(const char* want, const char** have, size_t haveCount, size_t& placed, uint64_t threshold,
                   const char* keyword) {
    while (placed < haveCount) {
        size_t best = haveCount;
        uint64_t bestScore = 0;
        for (size_t index = placed; index < haveCount; ++index) {
            GlobalizationStatus status = noError;
            uint64_t score = compareLocaleNames(want, have[index], keyword, &status);
            if (score >= threshold && (best == haveCount || score > bestScore)) {
                best = index;
                bestScore = score;
            }
        }
        if (best == haveCount) return;
        const char* entry = have[best];
        // Shifts the entries in between by one so that the unplaced ones keep their order: [A, B,
        // C, D] with placed 1 and best 3 becomes [A, D, B, C].
        for (size_t index = best; index > placed; --index) have[index] = have[index - 1];
        have[placed++] = entry;
    }
}

}  // namespace

uint32_t orderPreferredLocales(const char* const* want, const char** have, const char* keyword,
                               GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!want || !have) {
        *status = illegalArgumentError;
        return 0;
    }
    size_t wantCount = 0, haveCount = 0;
    while (want[wantCount]) ++wantCount;
    while (have[haveCount]) ++haveCount;
    if (wantCount == 0 || haveCount == 0) return 0;
    size_t placed = 0;
    // Neighbouring preferences that match the group's first one share the three passes, so a close
    // match of a later one goes before a loose match of an earlier one. With "collation", want
    // en-US, en-GB and have en-CA, en-GB: en-GB scores 0xF500 and moves first, then en-CA follows
    // with 0xD500.
    for (size_t groupStart = 0; groupStart < wantCount;) {
        size_t groupEnd = groupStart + 1;
        while (groupEnd < wantCount) {
            GlobalizationStatus compareStatus = noError;
            if (compareLocaleNames(want[groupStart], want[groupEnd], keyword, &compareStatus) <
                leastMatchScore)
                break;
            ++groupEnd;
        }
        for (uint64_t threshold : {firstPassScore, closeMatchScore, leastMatchScore}) {
            for (size_t index = groupStart; index < groupEnd; ++index) {
                pullBestMatch(want[index], have, haveCount, placed, threshold, keyword);
            }
        }
        groupStart = groupEnd;
    }
    return static_cast<uint32_t>(placed);
}

}  // namespace coreplayer::globalization
