#include "vm/date/DateValue.h"

#include <cmath>
#include <cstdlib>

#include "base/vmpi/VMPI.h"
#include "vm/date/DateMath.h"

namespace Quenvar {

using namespace DateMath;

namespace {

constexpr const char* kWeekDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One argument of a format directive: a number, or a name for "%3" and "%s".
struct FormatArg {
    int32_t number = 0;
    const char* text = nullptr;
};

// "%2" two digits, "%3" three characters of a name, "%c" one character, "%d" a signed
// integer, "%s" a byte string; "%" and any other character write nothing.
int32_t formatDateText(char16_t* out, const char* format, const FormatArg* args) {
    int32_t length = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out[length++] = char16_t(*p);
            continue;
        }
        const char directive = *++p;
        if (!directive) break;
        switch (directive) {
            case '2': {
                const int32_t value = (args++)->number;
                const int32_t tens = value / 10;
                out[length++] = char16_t('0' + tens);
                out[length++] = char16_t('0' + value - 10 * tens);
                break;
            }
            case '3': {
                const char* name = (args++)->text;
                for (int32_t i = 0; i < 3; ++i) out[length++] = char16_t(name[i]);
                break;
            }
            case 'c':
                out[length++] = char16_t((args++)->number);
                break;
            case 'd': {
                const int64_t value = (args++)->number;
                uint64_t magnitude = uint64_t(std::llabs(value));
                if (value < 0) out[length++] = '-';
                char digits[12];
                int32_t count = 0;
                do {
                    digits[count++] = char('0' + magnitude % 10);
                    magnitude /= 10;
                } while (magnitude);
                while (count) out[length++] = char16_t(digits[--count]);
                break;
            }
            case 's':
                for (const char* s = (args++)->text; *s; ++s) out[length++] = char16_t(*s);
                break;
            default:
                break;
        }
    }
    return length;
}

}  // namespace

DateValue::DateValue() : m_time(Zunder::vmpiCurrentTimeMillis()) {}

DateValue::DateValue(double year, double month, double date, double hours, double minutes, double seconds,
                     double ms, bool utc) {
    if (year < 100) year += 1900;
    const double time = makeDate(makeDay(year, month, date), makeTime(hours, minutes, seconds, ms));
    m_time = utc ? time : utcFromLocal(time);
}

double DateValue::getField(int32_t index) const {
    if (index < 0 || index >= kFieldCount) return 0;
    const double t = m_time;
    if (std::isnan(t)) return NAN;
    if (index == kTime) return t;
    if (index == kTimezoneOffset) return timezoneOffsetMinutes(t);
    const double l = index >= kFullYear ? localTime(t) : t;
    switch (index % kFullYear) {
        case kUTCFullYear:
            return yearFromTime(l);
        case kUTCMonth:
            return monthFromTime(l);
        case kUTCDate:
            return dateFromTime(l);
        case kUTCDay:
            return weekDay(l);
        case kUTCHours:
            return hourFromTime(l);
        case kUTCMinutes:
            return minuteFromTime(l);
        case kUTCSeconds:
            return secondFromTime(l);
        default:
            return msFromTime(l);
    }
}

void DateValue::setTime(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime) {
        m_time = NAN;
        return;
    }
    m_time = std::trunc(t) + 0.0;
}

void DateValue::setDateFields(bool utc, double year, double month, double date) {
    const double t = m_time;
    double base = utc ? t : localTime(t);
    if (std::isnan(t)) {
        if (std::isnan(year)) return;
        base = +0.0;
    }
    if (std::isnan(year)) year = yearFromTime(base);
    if (std::isnan(month)) month = monthFromTime(base);
    if (std::isnan(date)) date = dateFromTime(base);
    double within = std::fmod(base, kMsPerDay);
    if (within < 0) within += kMsPerDay;
    double updated = makeDate(makeDay(year, month, date), within);
    if (!utc) updated = utcFromLocal(updated);
    setTime(updated);
}

void DateValue::setTimeFields(bool utc, double hours, double minutes, double seconds, double ms) {
    const double t = m_time;
    const double base = utc ? t : localTime(t);
    const bool valid = !std::isnan(base);
    if (std::isnan(hours)) hours = valid ? hourFromTime(base) : NAN;
    if (std::isnan(minutes)) minutes = valid ? minuteFromTime(base) : NAN;
    if (std::isnan(seconds)) seconds = valid ? secondFromTime(base) : NAN;
    if (std::isnan(ms)) ms = valid ? msFromTime(base) : NAN;
    double updated = makeDate(day(base), makeTime(hours, minutes, seconds, ms));
    if (!utc) updated = utcFromLocal(updated);
    setTime(updated);
}

bool DateValue::format(char16_t* buffer, int32_t format, int32_t& length) const {
    length = 0;
    if (format < 0 || format >= kFormatCount) return false;
    const double t = m_time;
    if (std::isnan(t)) {
        static constexpr char kInvalid[] = "Invalid Date";
        for (const char* p = kInvalid; *p; ++p) buffer[length++] = char16_t(*p);
        return true;
    }
    const double l = format == kToUTCString ? t : localTime(t);
    const int32_t year = yearFromTime(l);
    const int32_t month = monthFromTime(l);
    const int32_t date = dateFromTime(l);
    const int32_t week = weekDay(l);
    const int32_t hours = hourFromTime(l);
    const int32_t minutes = minuteFromTime(l);
    const int32_t seconds = secondFromTime(l);
    if (month < 0 || month > 11 || week < 0 || week > 6) return false;

    const double offsetMinutes = std::trunc((l - t) / kMsPerMinute);
    const int32_t offset = int32_t(std::fabs(offsetMinutes));
    const FormatArg sign{offsetMinutes < 0 ? '-' : '+'};
    const FormatArg offsetHours{offset / 60};
    const FormatArg offsetRest{offset % 60};
    const int32_t hour12 = hours % 12 == 0 ? 12 : hours % 12;
    const FormatArg meridiem{hours > 11 ? 'P' : 'A'};
    const FormatArg w{0, kWeekDayNames[week]}, m{0, kMonthNames[month]}, d{date}, y{year};
    const FormatArg h{hours}, mi{minutes}, s{seconds}, h12{hour12};

    switch (format) {
        case kToString: {
            const FormatArg args[] = {w, m, d, h, mi, s, sign, offsetHours, offsetRest, y};
            length = formatDateText(buffer, "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", args);
            break;
        }
        case kToDateString:
        case kToLocaleDateString: {
            const FormatArg args[] = {w, m, d, y};
            length = formatDateText(buffer, "%3 %3 %d %d", args);
            break;
        }
        case kToTimeString: {
            const FormatArg args[] = {h, mi, s, sign, offsetHours, offsetRest};
            length = formatDateText(buffer, "%2:%2:%2 GMT%c%2%2", args);
            break;
        }
        case kToLocaleString: {
            const FormatArg args[] = {w, m, d, y, h12, mi, s, meridiem};
            length = formatDateText(buffer, "%3 %3 %d %d %2:%2:%2 %cM", args);
            break;
        }
        case kToLocaleTimeString: {
            const FormatArg args[] = {h12, mi, s, meridiem};
            length = formatDateText(buffer, "%2:%2:%2 %cM", args);
            break;
        }
        default: {
            const FormatArg args[] = {w, m, d, h, mi, s, y};
            length = formatDateText(buffer, "%3 %3 %d %2:%2:%2 %d UTC", args);
            break;
        }
    }
    return true;
}

}  // namespace Quenvar
