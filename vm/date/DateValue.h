#pragma once
// A time value with its fields and text forms, embedded in Date objects and used on
// the stack by whatever else handles dates.

#include <cstdint>

namespace Quenvar {

class DateValue {
public:
    // Indexes of getField.
    enum Field : int32_t {
        kUTCFullYear,
        kUTCMonth,
        kUTCDate,
        kUTCDay,
        kUTCHours,
        kUTCMinutes,
        kUTCSeconds,
        kUTCMilliseconds,
        kFullYear,
        kMonth,
        kDate,
        kDay,
        kHours,
        kMinutes,
        kSeconds,
        kMilliseconds,
        kTimezoneOffset,
        kTime,
        kFieldCount
    };
    // Indexes of format.
    enum Format : int32_t {
        kToString,
        kToDateString,
        kToTimeString,
        kToLocaleString,
        kToLocaleDateString,
        kToLocaleTimeString,
        kToUTCString,
        kFormatCount
    };
    // Enough for every format of every representable year.
    static constexpr int32_t kFormatCapacity = 64;

    // The current time.
    DateValue();
    // Stored as given, not clipped.
    explicit DateValue(double time) : m_time(time) {}
    // Years below 100 (negative ones too) get 1900 added; the result is not clipped.
    DateValue(double year, double month, double date, double hours, double minutes, double seconds, double ms,
              bool utc);

    double time() const { return m_time; }
    // 0 for an index outside the table.
    double getField(int32_t index) const;
    // Clips to the valid range: NaN outside it, the value truncated, never -0.
    void setTime(double t);
    // NaN in an argument keeps the current field. A full-year setter revives an
    // invalid date from +0; others leave it invalid.
    void setDateFields(bool utc, double year, double month, double date);
    void setTimeFields(bool utc, double hours, double minutes, double seconds, double ms);

    // The text of `format` in `buffer` (kFormatCapacity units). False with length 0 when
    // the fields of a value far outside the clip range cannot be named, or the format
    // is unknown.
    bool format(char16_t* buffer, int32_t format, int32_t& length) const;

private:
    double m_time;
};

}  // namespace Quenvar
