#pragma once
// Dates of the CoreFoundation stand-in over ICU: time zones, absolute times composed
// from Gregorian fields, and date formatters of a locale with date and time styles or a
// pattern, their month and weekday names and the first day of their calendar's week.
// Absolute times are seconds since 2001-01-01 00:00 UTC.

#include <cstdint>
#include <string>
#include <vector>

#include "host/corefoundation/CFLocale.h"
#include "host/corefoundation/CFObjects.h"

namespace host {

using CFAbsoluteTime = double;
struct CFTimeZoneObject;
using CFTimeZoneRef = CFTimeZoneObject*;
struct CFDateFormatterObject;
using CFDateFormatterRef = CFDateFormatterObject*;

enum CFDateFormatterStyle : uint32_t {
    kCFDateFormatterNoStyle = 0,
    kCFDateFormatterShortStyle = 1,
    kCFDateFormatterMediumStyle = 2,
    kCFDateFormatterLongStyle = 3,
    kCFDateFormatterFullStyle = 4,
};

enum class CFDateFormatterSymbols : uint32_t {
    MonthSymbols,
    StandaloneMonthSymbols,
    ShortMonthSymbols,
    WeekdaySymbols,
    ShortWeekdaySymbols,
    VeryShortStandaloneWeekdaySymbols,
};

// A fixed offset from GMT in seconds.
CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(double seconds);
// The system's zone (ICU's default).
CFTimeZoneRef CFTimeZoneCopyDefault();
void CFRelease(CFTimeZoneRef zone);

// Composes the time of Gregorian fields in a zone; false for a calendar of another
// kind or fields the calendar rejects.
bool CFCalendarComposeAbsoluteTime(CFCalendarRef calendar, CFTimeZoneRef zone, int32_t year, int32_t month,
                                   int32_t day, int32_t hour, int32_t minute, int32_t second,
                                   CFAbsoluteTime* time);

// Null when the locale's data has no formatter of these styles. Both styles "none"
// formats the empty string until a format is set.
CFDateFormatterRef CFDateFormatterCreate(CFLocaleRef locale, CFDateFormatterStyle dateStyle,
                                         CFDateFormatterStyle timeStyle);
void CFRelease(CFDateFormatterRef formatter);
void CFDateFormatterSetFormat(CFDateFormatterRef formatter, CFStringRef format);
CFStringRef CFDateFormatterCopyFormat(CFDateFormatterRef formatter);
void CFDateFormatterSetTimeZone(CFDateFormatterRef formatter, CFTimeZoneRef zone);
CFStringRef CFDateFormatterCreateStringWithAbsoluteTime(CFDateFormatterRef formatter, CFAbsoluteTime time);
// The names in calendar order (January first, Sunday first); false when the formatter
// has none of that kind.
bool CFDateFormatterCopySymbols(CFDateFormatterRef formatter, CFDateFormatterSymbols kind,
                                std::vector<std::u16string>* names);
// 1 for Sunday; 0 when there is no calendar.
int32_t CFDateFormatterGetFirstWeekday(CFDateFormatterRef formatter);

}  // namespace host
