/*
 * Builds time zones, absolute times and formatted dates by translating each request into ICU
 * calls. A zone is just an ICU identifier, which the calendar and formatter functions pass to ICU
 * when they need it. A formatter owns one UDateFormat, which supplies its text, symbol names and
 * calendar. Times cross between seconds since 2001 and ICU's milliseconds since 1970 on the way in
 * and out. Objects are not reference counted: CFRelease deletes them at once.
 */
#include "host/corefoundation/CFDateFormatter.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/corefoundation/ICUText.h"

namespace host {

struct CFTimeZoneObject {
    std::u16string id;
};

struct CFDateFormatterObject {
    UDateFormat* format = nullptr;
    // While set, formatting skips ICU; applying a format clears it.
    bool empty = false;  // no styles and no format yet: formats the empty string
    ~CFDateFormatterObject() { udat_close(format); }
};

namespace {

// The 31 years from 1970 to 2001 hold 8 leap days: 11323 days of 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// A style outside the four named ones counts as none.
UDateFormatStyle icuStyle(CFDateFormatterStyle style) {
    switch (style) {
        case kCFDateFormatterShortStyle:
            return UDAT_SHORT;
        case kCFDateFormatterMediumStyle:
            return UDAT_MEDIUM;
        case kCFDateFormatterLongStyle:
            return UDAT_LONG;
        case kCFDateFormatterFullStyle:
            return UDAT_FULL;
        default:
            return UDAT_NONE;
    }
}

}  // namespace

CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(double seconds) {
    // Rounded to whole minutes from the absolute value, with the sign added afterwards: 19800
    // gives 330 minutes and "GMT+05:30", -12600 gives 210 and "GMT-03:30".
    const auto minutes = long(std::lround(std::fabs(seconds) / 60));
    char id[32];
    // Offsets under half a minute land here and get plain GMT with no sign.
    if (minutes == 0)
        std::snprintf(id, sizeof id, "GMT");
    else
        std::snprintf(id, sizeof id, "GMT%c%02ld:%02ld", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    auto* zone = new CFTimeZoneObject;
    for (const char* p = id; *p; ++p) zone->id.push_back(char16_t(*p));
    return zone;
}

CFTimeZoneRef CFTimeZoneCopyDefault() {
    UChar id[128];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucal_getDefaultTimeZone(id, 128, &error);
    auto* zone = new CFTimeZoneObject;
    // An ICU error, such as an identifier too long for the buffer, falls back to GMT.
    zone->id = U_SUCCESS(error) ? std::u16string(id, size_t(length)) : u"GMT";
    return zone;
}

void CFRelease(CFTimeZoneRef zone) {
    delete zone;
}

bool CFCalendarComposeAbsoluteTime(CFCalendarRef calendar, CFTimeZoneRef zone, int32_t year, int32_t month,
                                   int32_t day, int32_t hour, int32_t minute, int32_t second,
                                   CFAbsoluteTime* time) {
    // Rejected before ICU is involved; `time` is written on success alone.
    if (!calendar || !zone || !time || std::strcmp(CFCalendarGetIdentifier(calendar), "gregorian") != 0)
        return false;
    UErrorCode error = U_ZERO_ERROR;
    UCalendar* fields =
        ucal_open(zone->id.data(), int32_t(zone->id.size()), "@calendar=gregorian", UCAL_GREGORIAN, &error);
    if (U_FAILURE(error)) {
        ucal_close(fields);
        return false;
    }
    // Proleptic Gregorian throughout, as the script's dates are.
    ucal_setGregorianChange(fields, -8.64e15, &error);
    // A new ICU calendar starts at the current time, and setting the date below leaves the
    // milliseconds alone; without the clear they would leak into the result.
    ucal_clear(fields);
    // ICU counts months from 0, so January goes in as 0. The calendar keeps its default lenient
    // mode, in which April 31 rolls over to May 1.
    ucal_setDateTime(fields, year, month - 1, day, hour, minute, second, &error);
    // ICU calls do nothing once `error` holds a failure, so the one check below covers the steps
    // above. Midnight GMT on 2001-01-01 gives 978307200000 here and 0 after the conversion.
    const UDate millis = ucal_getMillis(fields, &error);
    ucal_close(fields);
    if (U_FAILURE(error)) return false;
    *time = millis / 1000.0 - kSecondsFrom1970To2001;
    return true;
}

CFDateFormatterRef CFDateFormatterCreate(CFLocaleRef locale, CFDateFormatterStyle dateStyle,
                                         CFDateFormatterStyle timeStyle) {
    UErrorCode error = U_ZERO_ERROR;
    const bool empty = dateStyle == kCFDateFormatterNoStyle && timeStyle == kCFDateFormatterNoStyle;
    const char* identifier = CFLocaleGetIdentifier(locale);
    // With both styles none, ICU is opened from a pattern instead of styles. `udat_open` takes the
    // time style before the date style.
    UDateFormat* format =
        empty
            ? udat_open(UDAT_PATTERN, UDAT_PATTERN, identifier, nullptr, 0, u"", 0, &error)
            : udat_open(icuStyle(timeStyle), icuStyle(dateStyle), identifier, nullptr, 0, nullptr, 0, &error);
    if (U_FAILURE(error)) {
        udat_close(format);
        return nullptr;
    }
    // The object takes over `format`, which its destructor closes.
    auto* formatter = new CFDateFormatterObject;
    formatter->format = format;
    formatter->empty = empty;
    return formatter;
}

void CFRelease(CFDateFormatterRef formatter) {
    delete formatter;
}

void CFDateFormatterSetFormat(CFDateFormatterRef formatter, CFStringRef format) {
    if (!formatter || !format) return;
    // The units stay in a local string because ICU is handed a bare pointer and length.
    const std::u16string pattern = CFStringGetUnits(format);
    udat_applyPattern(formatter->format, false, pattern.data(), int32_t(pattern.size()));
    formatter->empty = false;
}

CFStringRef CFDateFormatterCopyFormat(CFDateFormatterRef formatter) {
    if (!formatter) return nullptr;
    return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return udat_toPattern(formatter->format, false, buffer, capacity, error);
    });
}

void CFDateFormatterSetTimeZone(CFDateFormatterRef formatter, CFTimeZoneRef zone) {
    if (!formatter || !zone) return;
    UErrorCode error = U_ZERO_ERROR;
    // The formatter lends its calendar as const, so a clone gets the new zone and is then set
    // back. ICU copies the calendar it is given, so the clone is closed here in either case. On an
    // error the formatter keeps its old zone.
    UCalendar* calendar = ucal_clone(udat_getCalendar(formatter->format), &error);
    if (U_FAILURE(error)) return;
    ucal_setTimeZone(calendar, zone->id.data(), int32_t(zone->id.size()), &error);
    if (U_SUCCESS(error)) udat_setCalendar(formatter->format, calendar);
    ucal_close(calendar);
}

CFStringRef CFDateFormatterCreateStringWithAbsoluteTime(CFDateFormatterRef formatter, CFAbsoluteTime time) {
    if (!formatter) return nullptr;
    if (formatter->empty) return CFStringCreateWithCharacters(nullptr, 0);
    // Absolute time 0 becomes 978307200000 milliseconds.
    const UDate millis = (time + kSecondsFrom1970To2001) * 1000.0;
    return copyICUText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return udat_format(formatter->format, millis, buffer, capacity, nullptr, error);
    });
}

bool CFDateFormatterCopySymbols(CFDateFormatterRef formatter, CFDateFormatterSymbols kind,
                                std::vector<std::u16string>* names) {
    if (!formatter || !names) return false;
    UDateFormatSymbolType type;
    bool weekdays = false;
    switch (kind) {
        case CFDateFormatterSymbols::MonthSymbols:
            type = UDAT_MONTHS;
            break;
        case CFDateFormatterSymbols::StandaloneMonthSymbols:
            type = UDAT_STANDALONE_MONTHS;
            break;
        case CFDateFormatterSymbols::ShortMonthSymbols:
            type = UDAT_SHORT_MONTHS;
            break;
        case CFDateFormatterSymbols::WeekdaySymbols:
            type = UDAT_WEEKDAYS;
            weekdays = true;
            break;
        case CFDateFormatterSymbols::ShortWeekdaySymbols:
            type = UDAT_SHORT_WEEKDAYS;
            weekdays = true;
            break;
        // Takes in the very short standalone weekday names and any value not listed above.
        default:
            type = UDAT_STANDALONE_NARROW_WEEKDAYS;
            weekdays = true;
            break;
    }
    const int32_t count = udat_countSymbols(formatter->format, type);
    // Returning before the clear leaves the caller's list untouched; a failure inside the loop
    // leaves it partly filled.
    if (count <= 0) return false;
    names->clear();
    // ICU's weekday lists keep an empty entry before Sunday.
    for (int32_t index = weekdays ? 1 : 0; index < count; ++index) {
        UChar buffer[128];
        UErrorCode error = U_ZERO_ERROR;
        // A name longer than the 128-unit buffer makes ICU report an error, and the whole call
        // fails.
        const int32_t length = udat_getSymbols(formatter->format, type, index, buffer, 128, &error);
        if (U_FAILURE(error)) return false;
        names->emplace_back(buffer, size_t(length));
    }
    return true;
}

int32_t CFDateFormatterGetFirstWeekday(CFDateFormatterRef formatter) {
    if (!formatter) return 0;
    const UCalendar* calendar = udat_getCalendar(formatter->format);
    // ICU numbers the weekdays from Sunday as 1, so its value needs no conversion: a week that
    // starts on Monday gives 2.
    return calendar ? ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK) : 0;
}

}  // namespace host
