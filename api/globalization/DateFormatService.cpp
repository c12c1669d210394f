/*
 * Formats dates, reads patterns and lists month or weekday names from a small record, building a
 * platform formatter for each operation that needs one and releasing it before returning.
 * Functions that take a status return at once when it is null, otherwise clear it first and report
 * failures through it, with null, -1 or 0 as the result. A record is in one of two states: style
 * codes of 1 to 4, or both codes custom with the text in pattern. setDatePattern enters the custom
 * state and setDateStyles leaves it.
 */
#include "api/globalization/DateFormatService.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/globalization/LocaleMatch.h"

namespace coreplayer::globalization {

namespace {

// A run of up to maximum letters is kept as written; a longer one is shortened to cut. The two
// differ for E and M: five letters stay five, but six become four.
struct PatternLetter {
    char letter;
    uint32_t maximum, cut;
};
// Upper and lower case are separate entries. An unquoted ASCII letter with no entry, such as L or
// Y, makes setDatePattern refuse the whole pattern.
constexpr PatternLetter kPatternLetters[] = {
    {'E', 5, 4}, {'y', 5, 5}, {'M', 5, 4}, {'d', 2, 2}, {'G', 1, 1}, {'H', 2, 2}, {'h', 2, 2},
    {'K', 2, 2}, {'k', 2, 2}, {'m', 2, 2}, {'s', 2, 2}, {'a', 1, 1}, {'z', 4, 4}, {'Z', 4, 4},
    {'v', 4, 4}, {'Q', 4, 4}, {'D', 3, 3}, {'F', 1, 1}, {'w', 2, 2}, {'W', 1, 1}, {'S', 5, 5},
};

// Null means no entry. For ASCII letters outside quotes that is an error to setDatePattern;
// digits, punctuation and other units are simply literal text.
const PatternLetter* patternLetter(char16_t c) {
    for (const PatternLetter& entry : kPatternLetters)
        if (c == char16_t(entry.letter)) return &entry;
    return nullptr;
}

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Custom (0) is refused, so a record can become custom only through setDatePattern, which supplies
// the text that goes with it.
bool isStyleCode(uint32_t code) {
    return code >= kLongDateStyle && code <= kMediumDateStyle;
}

// Custom shares the default with kNoDateStyle: the formatter starts without a style and
// makePlatformDateFormatter then sets the pattern on it.
host::CFDateFormatterStyle platformStyle(uint32_t code) {
    switch (code) {
        case kLongDateStyle:
            return host::kCFDateFormatterLongStyle;
        case kShortDateStyle:
            return host::kCFDateFormatterShortStyle;
        case kMediumDateStyle:
            return host::kCFDateFormatterMediumStyle;
        default:
            return host::kCFDateFormatterNoStyle;
    }
}

// Callers must have checked status for null, since it is written here without a test.
bool readNames(const DateFormatRecord* record, uint32_t kind, std::vector<std::u16string>* names,
               GlobalizationStatus* status) {
    using Symbols = host::CFDateFormatterSymbols;
    // Indexed by kind - 1, so the rows must keep the order of DateNameKind. Kind 2, for example,
    // reads row 1: the standalone month names, or the plain month names if those cannot be read.
    static const struct {
        Symbols key, replacement;
    } kKinds[] = {
        {Symbols::MonthSymbols, Symbols::MonthSymbols},
        {Symbols::StandaloneMonthSymbols, Symbols::MonthSymbols},
        {Symbols::ShortMonthSymbols, Symbols::ShortMonthSymbols},
        {Symbols::WeekdaySymbols, Symbols::WeekdaySymbols},
        {Symbols::ShortWeekdaySymbols, Symbols::ShortWeekdaySymbols},
        {Symbols::VeryShortStandaloneWeekdaySymbols, Symbols::ShortWeekdaySymbols},
    };
    if (!record || kind < kMonthNames || kind > kVeryShortWeekdayNames) {
        *status = illegalArgumentError;
        return false;
    }
    host::CFDateFormatterRef formatter = makePlatformDateFormatter(record, status);
    if (!formatter) return false;
    // The replacement list is asked for only when the first read fails.
    const bool read = host::CFDateFormatterCopySymbols(formatter, kKinds[kind - 1].key, names) ||
                      host::CFDateFormatterCopySymbols(formatter, kKinds[kind - 1].replacement, names);
    host::CFRelease(formatter);
    if (!read) *status = platformAPIFailed;
    return read;
}

}  // namespace

host::CFDateFormatterRef makePlatformDateFormatter(const DateFormatRecord* record,
                                                   GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    // Unlike isStyleCode this lets 0 through, because a custom record has both codes 0.
    if (!record || record->dateStyle > kMediumDateStyle || record->timeStyle > kMediumDateStyle) {
        *status = illegalArgumentError;
        return nullptr;
    }
    const host::CFLocaleRef locale = actualPlatformLocale(record->locales);
    host::CFDateFormatterRef formatter = host::CFDateFormatterCreate(locale, platformStyle(record->dateStyle),
                                                                     platformStyle(record->timeStyle));
    if (!formatter) {
        *status = platformAPIFailed;
        return nullptr;
    }
    // Testing the date code is enough, since setDatePattern makes both codes custom together.
    if (record->dateStyle == kCustomDateStyle) {
        host::CFStringRef pattern =
            host::CFStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(record->pattern),
                                               host::CFIndex(countTextUnits(record->pattern, 256)));
        if (!pattern) {
            *status = memoryAllocationError;
            host::CFRelease(formatter);
            return nullptr;
        }
        host::CFDateFormatterSetFormat(formatter, pattern);
        host::CFRelease(pattern);
    }
    return formatter;
}

DateFormatRecord* createDateFormat(uint32_t dateStyle, uint32_t timeStyle, const LocaleRecord* requested,
                                   GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    if (!isStyleCode(dateStyle) || !isStyleCode(timeStyle)) {
        *status = illegalArgumentError;
        return nullptr;
    }
    // The nothrow form turns a failed allocation into a status instead of an exception.
    auto* record = new (std::nothrow) DateFormatRecord;
    if (!record) {
        *status = memoryAllocationError;
        return nullptr;
    }
    record->dateStyle = dateStyle;
    record->timeStyle = timeStyle;
    if (!resolveLocalePair(&record->locales, requested, "calendar", status)) {
        delete record;
        return nullptr;
    }
    return record;
}

// Null is accepted, which lets an owner destroy a record it never managed to create.
void destroyDateFormat(DateFormatRecord* record) {
    if (!record) return;
    freeLocalePair(&record->locales);
    delete record;
}

void setDateStyles(DateFormatRecord* record, uint32_t dateStyle, uint32_t timeStyle,
                   GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    // Everything is checked before the first store, so a refused call leaves the old styles or
    // pattern in force.
    if (!record || !isStyleCode(dateStyle) || !isStyleCode(timeStyle)) {
        *status = illegalArgumentError;
        return;
    }
    record->dateStyle = dateStyle;
    record->timeStyle = timeStyle;
    record->pattern[0] = 0;
}

int32_t getDateFormatValue(const DateFormatRecord* record, uint32_t selector, GlobalizationStatus* status) {
    if (!status) return -1;
    *status = noError;
    if (!record || selector > 2) {
        *status = illegalArgumentError;
        return -1;
    }
    // The style codes come straight from the record, without a platform formatter; a custom record
    // answers 0 to both selectors.
    if (selector == 1) return int32_t(record->dateStyle);
    if (selector == 2) return int32_t(record->timeStyle);
    host::CFDateFormatterRef formatter = makePlatformDateFormatter(record, status);
    if (!formatter) return -1;
    const int32_t first = host::CFDateFormatterGetFirstWeekday(formatter);
    host::CFRelease(formatter);
    if (first <= 0) {
        *status = platformAPIFailed;
        return -1;
    }
    // The platform counts weekdays from 1 for Sunday, so 1 becomes 0 and Monday's 2 becomes 1.
    return first - 1;
}

// Works in two passes: the first only validates, so a syntax error leaves the record untouched,
// and the second shortens runs in a copy that is stored at the end.
void setDatePattern(DateFormatRecord* record, const char16_t* chars, uint32_t length,
                    GlobalizationStatus* status) {
    if (!status) return;
    *status = noError;
    if (!record || !chars) {
        *status = illegalArgumentError;
        return;
    }
    const uint32_t count = countTextUnits(chars, length);
    // The array holds 256 units including the terminating zero, so 255 is the longest pattern that
    // fits.
    if (count >= 256) {
        *status = patternSyntaxError;
        return;
    }
    bool quoted = false;
    for (uint32_t i = 0; i < count; ++i) {
        // A doubled quote flips the flag twice and so leaves the state as it was.
        if (chars[i] == u'\'') {
            quoted = !quoted;
        } else if (!quoted && isAsciiLetter(chars[i]) && !patternLetter(chars[i])) {
            *status = patternSyntaxError;
            return;
        }
    }
    std::u16string pattern(chars, count);
    quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        const PatternLetter* letter = quoted ? nullptr : patternLetter(c);
        if (!letter) {
            ++i;
            continue;
        }
        // Measures the run of equal letters. Seven M's exceed the maximum of 5, so three units are
        // erased after the first four.
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (run > letter->maximum) {
            pattern.erase(i + letter->cut, run - letter->cut);
            raiseStatus(status, usingFallbackWarning);
            // The run must shrink with the text, or the step below would jump over units that have
            // not been looked at yet.
            run = letter->cut;
        }
        i += run;
    }
    // An odd number of quotes leaves the last one open. At 254 units the added quote makes 255 and
    // still leaves room for the zero; at 255 there is no room, so the pattern is emptied and the
    // status is bufferOverflowError.
    if (quoted) {
        if (pattern.size() + 2 <= 256) {
            pattern += u'\'';
            raiseStatus(status, usingFallbackWarning);
        } else {
            pattern.clear();
            *status = bufferOverflowError;
        }
    }
    // The size is at most 255 here, which keeps the terminating zero inside the array.
    std::memcpy(record->pattern, pattern.data(), pattern.size() * sizeof(char16_t));
    record->pattern[pattern.size()] = 0;
    record->dateStyle = record->timeStyle = kCustomDateStyle;
}

uint32_t getDatePattern(const DateFormatRecord* record, char16_t* buffer, uint32_t capacity,
                        GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record || (!buffer && capacity != 0)) {
        *status = illegalArgumentError;
        return 0;
    }
    // A custom pattern is returned as stored, after any shortening; for the other styles the
    // platform is asked which pattern the locale and styles lead to.
    if (record->dateStyle == kCustomDateStyle)
        return copyTextUnits({record->pattern, countTextUnits(record->pattern, 256)}, buffer, capacity,
                             status);
    host::CFDateFormatterRef formatter = makePlatformDateFormatter(record, status);
    if (!formatter) return 0;
    host::CFStringRef format = host::CFDateFormatterCopyFormat(formatter);
    host::CFRelease(formatter);
    if (!format) {
        *status = platformAPIFailed;
        return 0;
    }
    // The units are copied out before the release, as the string is not usable after it.
    const std::u16string text = host::CFStringGetUnits(format);
    host::CFRelease(format);
    return copyTextUnits(text, buffer, capacity, status);
}

uint32_t formatDateFields(const DateFormatRecord* record, const DateFields* fields, char16_t* buffer,
                          uint32_t capacity, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    // Of the date fields only the year is range-checked here; the others go to the calendar as
    // given.
    if (!record || !fields || (!buffer && capacity != 0) || fields->year < 1601 || fields->year > 30827) {
        *status = illegalArgumentError;
        return 0;
    }
    // Fields are read in GMT or in the default zone, and the formatter is later given the same
    // zone.
    host::CFTimeZoneRef zone =
        fields->utc ? host::CFTimeZoneCreateWithTimeIntervalFromGMT(0) : host::CFTimeZoneCopyDefault();
    host::CFCalendarRef calendar = host::CFCalendarCreateWithIdentifier("gregorian");
    host::CFAbsoluteTime time = 0;
    const bool composed = host::CFCalendarComposeAbsoluteTime(
        calendar, zone, int32_t(fields->year), int32_t(fields->month), int32_t(fields->day),
        int32_t(fields->hour), int32_t(fields->minute), int32_t(fields->second), &time);
    host::CFRelease(calendar);
    uint32_t result = 0;
    host::CFDateFormatterRef formatter = composed ? makePlatformDateFormatter(record, status) : nullptr;
    if (!composed) *status = platformAPIFailed;
    if (formatter) {
        // Without this the formatter would use its own zone, and a UTC hour of 12 could come out
        // shifted by the local offset.
        host::CFDateFormatterSetTimeZone(formatter, zone);
        host::CFStringRef text = host::CFDateFormatterCreateStringWithAbsoluteTime(formatter, time);
        if (text)
            result = copyTextUnits(host::CFStringGetUnits(text), buffer, capacity, status);
        else
            *status = platformAPIFailed;
        host::CFRelease(text);
        host::CFRelease(formatter);
    }
    host::CFRelease(zone);
    return result;
}

// Returns -1 for a failure, which keeps it apart from a list of length 0.
int32_t countDateNames(const DateFormatRecord* record, uint32_t kind, GlobalizationStatus* status) {
    if (!status) return -1;
    *status = noError;
    std::vector<std::u16string> names;
    if (!readNames(record, kind, &names, status)) return -1;
    return int32_t(names.size());
}

// The whole list is read again for each name, so a loop over twelve months makes twelve platform
// formatters.
uint32_t getDateName(const DateFormatRecord* record, uint32_t kind, uint32_t index, char16_t* buffer,
                     uint32_t capacity, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    std::vector<std::u16string> names;
    if (!readNames(record, kind, &names, status)) return 0;
    // With a list of 12 names, index 11 is the last valid one.
    if (index >= names.size()) {
        *status = indexOutOfBoundsError;
        return 0;
    }
    return copyTextUnits(names[index], buffer, capacity, status);
}

}  // namespace coreplayer::globalization
