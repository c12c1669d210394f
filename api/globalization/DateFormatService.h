#pragma once
// The date format record under DateTimeFormatter: the locale pair (resolved for
// "calendar"), the date and time style codes and the custom pattern. Every operation
// makes its own platform formatter from them and releases it.

#include <cstdint>

#include "api/globalization/LocaleRecord.h"
#include "host/corefoundation/CFDateFormatter.h"

namespace coreplayer::globalization {

enum DateStyleCode : uint32_t {
    kCustomDateStyle = 0,
    kLongDateStyle = 1,
    kShortDateStyle = 2,
    kNoDateStyle = 3,
    kMediumDateStyle = 4,
};

// Which name list `countDateNames` and `getDateName` read.
enum DateNameKind : uint32_t {
    kMonthNames = 1,
    kStandaloneMonthNames = 2,
    kShortMonthNames = 3,
    kWeekdayNames = 4,
    kShortWeekdayNames = 5,
    kVeryShortWeekdayNames = 6,
};

struct DateFormatRecord {
    LocalePair locales;
    uint32_t dateStyle = kLongDateStyle, timeStyle = kLongDateStyle;
    char16_t pattern[256] = {};
};

struct DateFields {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // month 1-12
    bool utc = false;
};

// Both codes must be 1 to 4.
DateFormatRecord* createDateFormat(uint32_t dateStyle, uint32_t timeStyle, const LocaleRecord* requested,
                                   GlobalizationStatus* status);
void destroyDateFormat(DateFormatRecord* record);
void setDateStyles(DateFormatRecord* record, uint32_t dateStyle, uint32_t timeStyle,
                   GlobalizationStatus* status);
// Selector 1 the date style, 2 the time style, 0 the first weekday (0 Sunday; -1 on failure).
int32_t getDateFormatValue(const DateFormatRecord* record, uint32_t selector, GlobalizationStatus* status);
// Letters outside the pattern table and patterns of 256 units or more are
// patternSyntaxError; over-long letter runs are cut and an open quote closed, with
// usingFallbackWarning. Both styles become custom.
void setDatePattern(DateFormatRecord* record, const char16_t* chars, uint32_t length,
                    GlobalizationStatus* status);
uint32_t getDatePattern(const DateFormatRecord* record, char16_t* buffer, uint32_t capacity,
                        GlobalizationStatus* status);
// Years 1601 to 30827 only.
uint32_t formatDateFields(const DateFormatRecord* record, const DateFields* fields, char16_t* buffer,
                          uint32_t capacity, GlobalizationStatus* status);
int32_t countDateNames(const DateFormatRecord* record, uint32_t kind, GlobalizationStatus* status);
uint32_t getDateName(const DateFormatRecord* record, uint32_t kind, uint32_t index, char16_t* buffer,
                     uint32_t capacity, GlobalizationStatus* status);
// The caller releases it.
host::CFDateFormatterRef makePlatformDateFormatter(const DateFormatRecord* record,
                                                   GlobalizationStatus* status);

}  // namespace coreplayer::globalization
