#pragma once
// Calendar arithmetic on time values: doubles counting milliseconds since
// 1970-01-01T00:00:00 UTC, leap seconds ignored, NaN for an invalid date. The
// calendar is computed here; the system is asked only for the local zone's
// standard offset now and whether daylight saving is in effect at an instant.
//
// The zone model is deliberately simple: today's standard offset applies to every
// date, and daylight saving always shifts by exactly one hour. For historical dates
// this can differ from what the system's zone rules would give.

#include <cstdint>

namespace Quenvar {

namespace DateMath {

inline constexpr double kMsPerDay = 86'400'000.0;
inline constexpr double kMsPerHour = 3'600'000.0;
inline constexpr double kMsPerMinute = 60'000.0;
inline constexpr double kMsPerSecond = 1000.0;
// The largest magnitude a clipped time value may have.
inline constexpr double kMaxTime = 8.64e15;

// floor(t / ms per day).
double day(double t);
// The remainder of truncating division plus the divisor when negative, as an integer.
int32_t positiveMod(double value, double divisor);
bool isLeapYear(int32_t year);
double dayFromYear(double year);
double timeFromYear(double year);

// Saturates at the limits of 32-bit integers for values far outside the clip range.
int32_t yearFromTime(double t);
int32_t monthFromTime(double t);
int32_t dateFromTime(double t);
int32_t weekDay(double t);
// The hour rounds half a millisecond up; minutes, seconds and milliseconds do not.
int32_t hourFromTime(double t);
int32_t minuteFromTime(double t);
int32_t secondFromTime(double t);
int32_t msFromTime(double t);

double makeDay(double year, double month, double date);
double makeTime(double hours, double minutes, double seconds, double ms);
double makeDate(double day, double time);

// The local zone's standard offset now, east positive, in milliseconds.
double localTZA();
// 3,600,000 when daylight saving is in effect at the instant t, else 0.
double daylightSavingTA(double t);
double localTime(double t);
// A local time value to UTC. A local time in the first hour after daylight saving
// began, the skipped hour included, is read as standard time.
double utcFromLocal(double local);
// Positive west of UTC, not rounded.
double timezoneOffsetMinutes(double t);

// The time value of a date text (not clipped), or NaN.
double parseDateString(const char16_t* units, int32_t length);

}  // namespace DateMath
}  // namespace Quenvar
