#include "vm/date/DateMath.h"

#include <cmath>
#include <limits>

#include "base/vmpi/VMPI.h"
#include "vm/conversion/MathUtils.h"
#include "vm/date/DateValue.h"
#include "vm/exec/SaturatingConversions.h"

namespace Quenvar::DateMath {

namespace {

// Days before each month, common year then leap year.
constexpr uint16_t kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

}  // namespace

double day(double t) {
    return std::floor(t / kMsPerDay);
}

int32_t positiveMod(double value, double divisor) {
    double result = std::fmod(value, divisor);
    if (result < 0) result += divisor;
    return saturatingInt32(result);
}

bool isLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

double dayFromYear(double year) {
    return 365.0 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
           std::floor((year - 1601) / 400);
}

double timeFromYear(double year) {
    return dayFromYear(year) * kMsPerDay;
}

int32_t yearFromTime(double t) {
    const double days = day(t);
    const double longYear = t >= 0 ? 366 : 365;
    const double shortYear = t >= 0 ? 365 : 366;
    int64_t low = saturatingInt32(std::floor(days / longYear) + 1970);
    int64_t high = saturatingInt32(std::ceil(days / shortYear) + 1970);
    while (low < high) {
        const int64_t mid = (low + high) / 2;
        if (timeFromYear(double(mid)) > t) {
            high = mid - 1;
        } else if (timeFromYear(double(mid + 1)) <= t) {
            low = mid + 1;
        } else {
            return int32_t(mid);
        }
    }
    return int32_t(low);
}

namespace {

// The day within the year and the year's row of month starts.
double dayWithinYear(double t, const uint16_t*& row) {
    const int32_t year = yearFromTime(t);
    row = kMonthStart[isLeapYear(year)];
    return day(t) - dayFromYear(year);
}

int32_t monthOfDay(const uint16_t* row, double dayInYear) {
    int32_t month = 0;
    for (int32_t i = 1; i <= 11; ++i) month += row[i] <= dayInYear;
    return month;
}

}  // namespace

int32_t monthFromTime(double t) {
    const uint16_t* row;
    const double d = dayWithinYear(t, row);
    return monthOfDay(row, d);
}

int32_t dateFromTime(double t) {
    const uint16_t* row;
    const double d = dayWithinYear(t, row);
    return saturatingInt32(d + 1 - row[monthOfDay(row, d)]);
}

int32_t weekDay(double t) {
    return positiveMod(day(t) + 4, 7);
}
// Half a millisecond before an hour counts as that hour. The half is added to the time
// within the day, which is exact; added to a time of 2^52 ms or more it would round to
// the next whole millisecond and move the hour on a millisecond early.
int32_t hourFromTime(double t) {
    double withinDay = std::fmod(t, kMsPerDay);
    if (withinDay < 0) withinDay += kMsPerDay;
    return positiveMod(std::floor((withinDay + 0.5) / kMsPerHour), 24);
}
int32_t minuteFromTime(double t) {
    return positiveMod(std::floor(t / kMsPerMinute), 60);
}
int32_t secondFromTime(double t) {
    return positiveMod(std::floor(t / kMsPerSecond), 60);
}
int32_t msFromTime(double t) {
    return positiveMod(t, kMsPerSecond);
}

double makeTime(double hours, double minutes, double seconds, double ms) {
    if (!std::isfinite(hours) || !std::isfinite(minutes) || !std::isfinite(seconds) || !std::isfinite(ms))
        return NAN;
    return MathUtils::toInteger(hours) * kMsPerHour + MathUtils::toInteger(minutes) * kMsPerMinute +
           MathUtils::toInteger(seconds) * kMsPerSecond + MathUtils::toInteger(ms);
}

double makeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
    year = MathUtils::toInteger(year);
    month = MathUtils::toInteger(month);
    date = MathUtils::toInteger(date);
    double mn = std::fmod(month, 12);
    if (mn < 0) mn += 12;
    mn = std::floor(mn);
    if (!(mn >= 0 && mn <= 11)) return NAN;
    const int32_t ym = saturatingInt32(year + std::floor(month / 12));
    return dayFromYear(ym) + kMonthStart[isLeapYear(ym)][int32_t(mn)] + date - 1;
}

double makeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return NAN;
    return std::trunc(day) * kMsPerDay + std::trunc(time);
}

double localTZA() {
    return Zunder::vmpiLocalTimeOffset();
}

double daylightSavingTA(double t) {
    // Beyond this the instant has no calendar time the system could convert.
    constexpr double kConvertible = 1e18;
    if (!(std::fabs(t) < kConvertible)) return 0;
    return Zunder::vmpiDaylightSavingsOffset(t);
}

double localTime(double t) {
    return t + localTZA() + daylightSavingTA(t);
}

double utcFromLocal(double local) {
    const double tza = localTZA();
    const double standard = local - tza;
    const double dst = daylightSavingTA(standard);
    if (dst != 0 && daylightSavingTA(standard - kMsPerHour) == 0) local += kMsPerHour;
    return local - tza - dst;
}

double timezoneOffsetMinutes(double t) {
    return (t - localTime(t)) / kMsPerMinute;
}

// ----- the parser

namespace {

constexpr int32_t kUnset = std::numeric_limits<int32_t>::min();

bool isDigit(char16_t unit) {
    return unit >= '0' && unit <= '9';
}
bool isLetter(char16_t unit) {
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
}
bool isBlank(char16_t unit) {
    return unit <= 0x20;
}

struct WordEntry {
    char text[4];
    enum Kind { kMonth, kWeekDay, kGMT, kUTC } kind;
    int32_t month;
};

constexpr WordEntry kWords[] = {
    {"Jan", WordEntry::kMonth, 0},   {"Feb", WordEntry::kMonth, 1},   {"Mar", WordEntry::kMonth, 2},
    {"Apr", WordEntry::kMonth, 3},   {"May", WordEntry::kMonth, 4},   {"Jun", WordEntry::kMonth, 5},
    {"Jul", WordEntry::kMonth, 6},   {"Aug", WordEntry::kMonth, 7},   {"Sep", WordEntry::kMonth, 8},
    {"Oct", WordEntry::kMonth, 9},   {"Nov", WordEntry::kMonth, 10},  {"Dec", WordEntry::kMonth, 11},
    {"Sun", WordEntry::kWeekDay, 0}, {"Mon", WordEntry::kWeekDay, 0}, {"Tue", WordEntry::kWeekDay, 0},
    {"Wed", WordEntry::kWeekDay, 0}, {"Thu", WordEntry::kWeekDay, 0}, {"Fri", WordEntry::kWeekDay, 0},
    {"Sat", WordEntry::kWeekDay, 0}, {"GMT", WordEntry::kGMT, 0},     {"UTC", WordEntry::kUTC, 0},
};

const WordEntry* findWord(const char16_t* word) {
    for (const WordEntry& entry : kWords) {
        if (word[0] == char16_t(entry.text[0]) && word[1] == char16_t(entry.text[1]) &&
            word[2] == char16_t(entry.text[2]))
            return &entry;
    }
    return nullptr;
}

class DateParser {
public:
    DateParser(const char16_t* units, int32_t length) : m_units(units), m_length(length) {}

    double parse() {
        if (m_length == 0) return NAN;
        int32_t i = 0;
        while (i < m_length) {
            const char16_t u = m_units[i];
            if (isBlank(u) || u == ',' || u == '-') {
                if (u == '-' && i + 1 < m_length && isDigit(m_units[i + 1])) m_separator = '-';
                ++i;
            } else if (u == '+' || u == '/' || u == ':') {
                m_separator = u;
                ++i;
            } else if (isDigit(u)) {
                if (!number(i)) return NAN;
            } else if (!word(i)) {
                return NAN;
            }
        }
        if (m_year == kUnset || m_month == kUnset || m_day == kUnset) return NAN;
        const auto field = [](int32_t value) { return value == kUnset ? 0.0 : double(value); };
        const bool utc = m_offset != kUnset;
        const double time =
            DateValue(m_year, m_month, m_day, field(m_hours), field(m_minutes), field(m_seconds), 0, utc)
                .time();
        return utc ? time + double(m_offset) * kMsPerMinute : time;
    }

private:
    char16_t unitAt(int32_t i) const { return i < m_length ? m_units[i] : 0; }
    bool atEnd(int32_t i) const { return i >= m_length; }

    bool number(int32_t& i) {
        // Saturates: no valid date needs more than nine digits.
        int32_t n = 0;
        while (i < m_length && isDigit(m_units[i])) {
            const int32_t digit = m_units[i] - '0';
            n = n > (std::numeric_limits<int32_t>::max() - digit) / 10 ? std::numeric_limits<int32_t>::max()
                                                                       : n * 10 + digit;
            ++i;
        }
        const bool ok = place(n, i);
        m_separator = 0;
        return ok;
    }

    bool place(int32_t n, int32_t next) {
        const char16_t after = unitAt(next);
        if (m_separator == '+' || m_separator == '-') {
            const int32_t minutes = n <= 23 ? n * 60 : (n / 100) * 60 + n % 100;
            if (m_offset != kUnset && m_offset != 0) return false;
            m_offset = m_separator == '+' ? -minutes : minutes;
            return true;
        }
        if (n >= 70) {
            if (m_year != kUnset) return false;
            return setYear(n, next);
        }
        if (m_year == kUnset && m_month != kUnset && m_day != kUnset && m_separator == '/')
            return setYear(n, next);
        if (!atEnd(next) && after == ':') {
            if (m_hours == kUnset) return m_hours = n, true;
            if (m_minutes == kUnset) return m_minutes = n, true;
            return false;
        }
        if (!atEnd(next) && after == '/') {
            if (m_month == kUnset) return m_month = n - 1, true;
            if (m_day == kUnset) return m_day = n, true;
            return false;
        }
        if (!atEnd(next) && !isBlank(after) && after != ',' && after != '-') return false;
        if (m_hours != kUnset && m_minutes == kUnset) return m_minutes = n, true;
        if (m_minutes != kUnset && m_seconds == kUnset) return m_seconds = n, true;
        if (m_day == kUnset) return m_day = n, true;
        return false;
    }

    bool setYear(int32_t n, int32_t next) {
        const char16_t after = unitAt(next);
        if (!atEnd(next) && !isBlank(after) && after != ',' && after != '/') return false;
        m_year = n < 100 ? n + 1900 : n;
        return true;
    }

    bool word(int32_t& i) {
        const int32_t start = i;
        if (start + 1 >= m_length || !isLetter(m_units[start])) return false;
        while (i < m_length && isLetter(m_units[i])) ++i;
        const int32_t length = i - start;
        m_separator = 0;
        const char16_t* w = m_units + start;
        if (length == 2) {
            const bool am = w[0] == 'A' && w[1] == 'M';
            const bool pm = w[0] == 'P' && w[1] == 'M';
            if (!am && !pm) return false;
            if (m_hours == kUnset || m_hours > 12) return false;
            if (am && m_hours == 12) m_hours = 0;
            if (pm && m_hours != 12) m_hours += 12;
            return true;
        }
        if (length != 3) return false;
        const WordEntry* entry = findWord(w);
        if (!entry) return false;
        if (entry->kind == WordEntry::kMonth) m_month = entry->month;
        if (entry->kind == WordEntry::kUTC) m_offset = 0;
        return true;
    }

    const char16_t* m_units;
    int32_t m_length;
    int32_t m_year = kUnset;
    int32_t m_month = kUnset;
    int32_t m_day = kUnset;
    int32_t m_hours = kUnset;
    int32_t m_minutes = kUnset;
    int32_t m_seconds = kUnset;
    // Minutes to add to a UTC reading of the fields.
    int32_t m_offset = kUnset;
    // 0 for none, else '+', '-', '/' or ':'.
    char16_t m_separator = 0;
};

}  // namespace

double parseDateString(const char16_t* units, int32_t length) {
    return DateParser(units, length).parse();
}

}  // namespace Quenvar::DateMath
