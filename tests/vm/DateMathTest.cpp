// The calendar arithmetic of time values, their fields in UTC and local time, the
// seven text forms and the date parser. UTC fields are checked against python3's
// calendar over the whole clip range; local fields against the C library under zones
// written as POSIX rules (one fixed standard offset, one-hour daylight saving), where
// the date model and the system must agree; every place they differ is a case of its own.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/base/TimeZoneTest.h"
#include "vm/date/DateMath.h"
#include "vm/date/DateValue.h"

namespace Quenvar {
namespace {

using Zunder::ScopedClockSource;
using Zunder::VirtualClock;

// POSIX offsets count west of Greenwich, so CET-1 is one hour east. M3.5.0 is the last Sunday in
// March, at 02:00 by default, and M10.5.0/3 the last Sunday in October at 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kTokyo = "JST-9";
constexpr const char* kHonolulu = "HST10";
// Has no daylight rule, so local time is UTC plus one hour on every date.
constexpr const char* kOneHourEast = "CET-1";
// Clock times are in microseconds, while the date values in these tests are in milliseconds. The
// date falls in winter for the northern zones above.
constexpr int64_t kJanuary2024Micros = 1'705'320'000'000'000;  // 2024-01-15 12:00 UTC

// Widens byte by byte without decoding. Where char is signed, the byte 0xE9 becomes 0xFFE9 and not
// U+00E9, so a real accented letter needs a u literal.
std::u16string units(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The parser gets a length, so an empty text is passed as length 0.
double parse(const std::string& text) {
    const std::u16string u = units(text);
    return DateMath::parseDateString(u.data(), int32_t(u.size()));
}

// Narrowing back to char is lossless because the text forms are ASCII. A refused format leaves
// length 0 and so returns an empty string after the failed expectation.
std::string format(double time, int32_t which) {
    char16_t buffer[DateValue::kFormatCapacity];
    int32_t length = 0;
    EXPECT_TRUE(DateValue(time).format(buffer, which, length));
    return std::string(buffer, buffer + length);
}

// Months count from 0. Milliseconds are fixed at 0, so callers add them to the result. The value
// is not clipped, and years below 100 are moved into the 1900s.
double utc(double year, double month, double date, double hours = 0, double minutes = 0, double seconds = 0) {
    return DateValue(year, month, date, hours, minutes, seconds, 0, true).time();
}

// Reads the fields as local time in the zone set at the moment of the call, so useZone has to come
// first.
double local(double year, double month, double date, double hours = 0, double minutes = 0,
             double seconds = 0) {
    return DateValue(year, month, date, hours, minutes, seconds, 0, false).time();
}

// A zone and a fixed "now", which decides the standard offset.
class DateZoneTest : public Zunder::TimeZoneTest {
protected:
    // The base fixture is set up before a zone is chosen. Starting from UTC0 keeps tests that name
    // no zone independent of the machine's own.
    void SetUp() override {
        TimeZoneTest::SetUp();
        useZone("UTC0");
    }
    // Declared before m_useClock, which refers to it: members are destroyed in reverse, so the
    // clock outlives its use as the source.
    VirtualClock m_clock{kJanuary2024Micros};
    ScopedClockSource m_useClock{m_clock};
};

// ----- UTC fields against an independent calendar

std::vector<double> sweepTimes() {
    // The fixed seed makes a failing time come up again on the next run.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> anywhere(-8.64e15, 8.64e15);
    // Both ends of the range, the neighbours of the epoch, the first and last millisecond of 29
    // February 2000, the start of year 1, and the start of year -1 with the millisecond before it.
    std::vector<double> times = {
        -8.64e15,        8.64e15,        0, -1, 1, 951782400000, 951868799999, -62135596800000,
        -62198755200000, -62198755200001};
    // Floored to whole milliseconds, so the cast to int64_t that hands the time to the script
    // loses nothing.
    for (int i = 0; i < 3000; ++i) times.push_back(std::floor(anywhere(random)));
    return times;
}

TEST_F(DateZoneTest, UTCFieldsMatchAnIndependentCalendarOverTheWholeRange) {
    const std::vector<double> times = sweepTimes();
    // The process id in the names keeps test processes running side by side from overwriting each
    // other's files.
    const std::string input = testing::TempDir() + std::to_string(getpid()) + "_date_sweep_times.txt";
    const std::string script = testing::TempDir() + std::to_string(getpid()) + "_date_sweep.py";
    {
        std::ofstream out(input);
        out.precision(17);
        // Written as integers because python's int() does not accept exponent notation.
        for (double t : times) out << int64_t(t) << "\n";
    }
    {
        // Years outside python's range are moved by whole 400-year cycles, which repeat
        // the calendar exactly.
        std::ofstream out(script);
        // divmod rounds down, so time -1 is day -1 with 86399999 ms left over. That day lies in
        // cycle -1 with rest 146096, the last day of 2369, and 400 years less gives 1969. Day 0
        // was a Thursday, hence day + 4 for a week that starts with Sunday as 0. Months are
        // printed from 0, as the fields count them.
        out << "import datetime, sys\n"
               "epoch = datetime.date(1970, 1, 1)\n"
               "for line in open(sys.argv[1]):\n"
               "    t = int(line)\n"
               "    day, within = divmod(t, 86400000)\n"
               "    cycles, rest = divmod(day, 146097)\n"
               "    d = epoch + datetime.timedelta(days=rest)\n"
               "    print(d.year + 400 * cycles, d.month - 1, d.day, (day + 4) % 7, within // 3600000,\n"
               "          within // 60000 % 60, within // 1000 % 60, within % 1000)\n";
    }
    FILE* pipe = popen(("python3 " + script + " " + input).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    // Waits for python to end, which has to happen before its input and script are deleted. The
    // files go before the status is asserted, so a failure leaves none behind.
    const int status = pclose(pipe);
    std::remove(input.c_str());
    std::remove(script.c_str());
    // A machine without python3 fails here; the test is not skipped.
    ASSERT_EQ(status, 0) << "python3 must run the oracle";
    std::istringstream lines(output);
    for (double t : times) {
        double expected[8];
        // Reads the eight numbers of one line. Running out of them fails the test, so a short
        // output cannot pass as a match.
        for (double& field : expected) ASSERT_TRUE(lines >> field) << "oracle output ended early";
        const DateValue value(t);
        // The field number itself indexes expected, so the UTC fields must start at 0 and follow
        // the order in which the script prints them.
        for (int32_t field = DateValue::kUTCFullYear; field <= DateValue::kUTCMilliseconds; ++field)
            ASSERT_EQ(value.getField(field), expected[field]) << "field " << field << " of " << int64_t(t);
    }
}

// ----- local fields where the model and the system agree

TEST_F(DateZoneTest, LocalFieldsMatchTheSystemUnderZonesWithAFixedRule) {
    // Another fixed seed; the sequence runs on from zone to zone, so each zone is tried with
    // different times.
    std::mt19937_64 random(7);
    // About 1653 to 2286: wide, and inside what the C library converts.
    std::uniform_real_distribution<double> around(-1e13, 1e13);
    for (const char* zone : {kBerlin, kNewYork, kTokyo, kHonolulu, "UTC0"}) {
        useZone(zone);
        for (int i = 0; i < 2000; ++i) {
            const double t = std::floor(around(random));
            // Floor, not truncation: -1500 ms belongs to second -2, whereas a plain cast would
            // give -1.
            const time_t seconds = time_t(std::floor(t / 1000));
            tm fields;
            ASSERT_NE(localtime_r(&seconds, &fields), nullptr);
            const DateValue value(t);
            // Listed in the order of the local field numbers. tm_year counts from 1900 and tm_mon
            // from 0. Milliseconds are left out because tm has none.
            const double expected[] = {double(fields.tm_year) + 1900, double(fields.tm_mon),
                                       double(fields.tm_mday),        double(fields.tm_wday),
                                       double(fields.tm_hour),        double(fields.tm_min),
                                       double(fields.tm_sec)};
            for (int32_t field = DateValue::kFullYear; field <= DateValue::kSeconds; ++field)
                ASSERT_EQ(value.getField(field), expected[field - DateValue::kFullYear])
                    << zone << " field " << field << " of " << int64_t(t);
            // tm_gmtoff is in seconds east and the field in minutes west, so Berlin in summer
            // turns 7200 into -120.
            ASSERT_EQ(value.getField(DateValue::kTimezoneOffset), -double(fields.tm_gmtoff) / 60) << zone;
        }
    }
}

// ----- where the model departs from the system's zone rules

TEST_F(DateZoneTest, HistoricalDatesUseTodaysStandardOffset) {
    // A named zone, unlike the POSIX rules, carries historical offsets, which this case needs.
    useZone("Europe/Paris");
    // 1900-06-01 12:00 UTC: the zone database has Paris mean time (+0:09:21) then, the
    // model today's standard offset plus its one-hour daylight test.
    const double t = utc(1900, 5, 1, 12);
    const time_t seconds = time_t(t / 1000);
    tm system;
    localtime_r(&seconds, &system);
    // 9 minutes 21 seconds is 561 seconds. This checks the machine's zone data first, so that the
    // difference tested below really exists.
    EXPECT_EQ(system.tm_gmtoff, 561) << "the zone database is expected to know Paris mean time";
    // 12:00 UTC plus today's standard hour, with no daylight hour added for June 1900.
    EXPECT_EQ(DateValue(t).getField(DateValue::kHours), 13);
    EXPECT_EQ(DateValue(t).getField(DateValue::kTimezoneOffset), -60);
}

TEST_F(DateZoneTest, DaylightSavingAlwaysShiftsByOneHour) {
    // A zone whose summer time is half an hour ahead.
    useZone("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
    // January is summer in this zone. Its rule puts local time 11:00 ahead, while the model adds a
    // full hour to 10:30 and gets 11:30, which is 690 minutes.
    const double january = utc(2024, 0, 15, 0);
    EXPECT_EQ(DateValue(january).getField(DateValue::kTimezoneOffset), -690) << "10:30 standard + one hour";
    EXPECT_EQ(DateValue(january).getField(DateValue::kHours), 11);
    EXPECT_EQ(DateValue(january).getField(DateValue::kMinutes), 30);
}

TEST_F(DateZoneTest, TheStandardOffsetIsTakenAtTheClocksNowNotAtTheDate) {
    useZone(kBerlin);
    // Replaces the fixture's January clock until the end of this test. It is declared before the
    // scope that uses it and so outlives it.
    VirtualClock summer(1'720'000'000'000'000);  // July 2024
    ScopedClockSource useSummer(summer);
    // Berlin is two hours ahead at this now, yet the result is one hour.
    EXPECT_EQ(DateMath::localTZA(), 3'600'000) << "daylight saving is never part of the standard offset";
    EXPECT_EQ(DateValue(utc(2024, 0, 15)).getField(DateValue::kTimezoneOffset), -60);
    // Whether daylight saving applies is decided at the date itself: with the same July clock,
    // January stays at -60 and July gets -120.
    EXPECT_EQ(DateValue(utc(2024, 6, 15)).getField(DateValue::kTimezoneOffset), -120);
}

// ----- composing and clipping

TEST_F(DateZoneTest, TheClipKeepsTheRangeTruncatesAndDropsNegativeZero) {
    struct Case {
        double given;
        double stored;
    };
    // One millisecond past either end is already invalid. Fractions are cut toward zero, so -1.9
    // becomes -1 and not -2.
    const Case cases[] = {
        {8.64e15, 8.64e15}, {-8.64e15, -8.64e15}, {8.64e15 + 1, NAN}, {-8.64e15 - 1, NAN}, {1.9, 1},
        {-1.9, -1},         {INFINITY, NAN},      {-INFINITY, NAN},   {NAN, NAN},          {-0.0, 0}};
    for (const Case& c : cases) {
        DateValue value(0.0);
        value.setTime(c.given);
        // NaN compares unequal to everything, itself included, so these cases cannot use
        // EXPECT_EQ.
        if (std::isnan(c.stored)) {
            EXPECT_TRUE(std::isnan(value.time())) << c.given;
        } else {
            EXPECT_EQ(value.time(), c.stored) << c.given;
            if (c.stored == 0) {
                // -0.0 == 0 is true, so only the sign bit tells the two zeros apart.
                EXPECT_FALSE(std::signbit(value.time())) << "-0 becomes +0";
            }
        }
    }
}

TEST_F(DateZoneTest, TheFieldsConstructorDoesNotClip) {
    // Midnight on 13 September 275760 is exactly the last valid time.
    EXPECT_EQ(utc(275760, 8, 13, 0, 0, 0), 8.64e15);
    // One second later the value is kept as it is, where setTime would have made it NaN.
    EXPECT_EQ(utc(275760, 8, 13, 0, 0, 1), 8.64e15 + 1000);
}

TEST_F(DateZoneTest, MonthsOverflowIntoYearsBothWays) {
    struct Case {
        double year, month, date;
        double sameYear, sameMonth, sameDate;
    };
    // Each row gives a date and the in-range date it must equal. Month -13 of 2000 is month 23987
    // counted from year 0, or 1998 * 12 + 11, December 1998. Date 0 is the last day of the month
    // before. 1900 has no 29 February but 2000 does. Fractional months are cut toward zero, so
    // -0.5 is January.
    const Case cases[] = {
        {2000, 12, 1, 2001, 0, 1}, {2000, -1, 1, 1999, 11, 1}, {2000, -13, 1, 1998, 11, 1},
        {2000, 25, 1, 2002, 1, 1}, {2000, 1, 30, 2000, 2, 1},  {2000, 0, 0, 1999, 11, 31},
        {1900, 1, 29, 1900, 2, 1}, {2000, 1.9, 1, 2000, 1, 1}, {2000, -0.5, 1, 2000, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utc(c.year, c.month, c.date), utc(c.sameYear, c.sameMonth, c.sameDate))
            << c.year << " " << c.month << " " << c.date;
}

TEST_F(DateZoneTest, YearsBelowOneHundredAreInTheNineteenHundreds) {
    EXPECT_EQ(utc(99, 0, 1), utc(1999, 0, 1));
    EXPECT_EQ(utc(0, 0, 1), utc(1900, 0, 1));
    // 1900 is added to every year below 100, so -1 becomes 1899.
    EXPECT_EQ(utc(-1, 0, 1), utc(1899, 0, 1)) << "negative years too";
    // 100 is the first year taken as written.
    EXPECT_EQ(DateValue(utc(100, 0, 1)).getField(DateValue::kUTCFullYear), 100);
    EXPECT_TRUE(std::isnan(utc(NAN, 0, 1)));
    EXPECT_TRUE(std::isnan(utc(2000, INFINITY, 1)));
}

TEST_F(DateZoneTest, OnlyTheHourRoundsHalfAMillisecondUp) {
    // Half a millisecond short of one hour. Adding half a millisecond brings the hour to 1, while
    // minutes and seconds come from the unrounded value, so the time reads 01:59:59.
    const DateValue value(3'599'999.5);
    EXPECT_EQ(value.getField(DateValue::kUTCHours), 1);
    EXPECT_EQ(value.getField(DateValue::kUTCMinutes), 59);
    EXPECT_EQ(value.getField(DateValue::kUTCSeconds), 59);
}

// Near the ends of the range a time is a whole number of milliseconds that half a
// millisecond cannot be added to exactly; the fields still compose back to the time and
// the UTC text of a year the parser reads (not one before year 1) reads back to it.
TEST_F(DateZoneTest, TheExtremeDatesReadBackToThemselves) {
    constexpr double kHour = DateMath::kMsPerHour;
    // The last two lie 36 hours outside plus and minus 2^52. From 2^52 to 2^53 neighbouring
    // doubles are 1 apart, so a sum ending in .5 has to be rounded to a whole number.
    const double ends[] = {DateMath::kMaxTime, -DateMath::kMaxTime, 4503599627370496.0 + 36 * kHour,
                           -4503599627370496.0 - 36 * kHour};
    for (double end : ends) {
        // Steps toward zero from each end. At most 29 hours are taken, so the last two starting
        // points stay beyond 2^52 throughout.
        const double inward = end > 0 ? -1 : 1;
        for (double hours = 0; hours < 30; ++hours) {
            for (double offset : {-1.0, 0.0, 1.0, -999.0, -1000.0}) {
                const double t = end + inward * hours * kHour + offset;
                // Offsets of a second or less can step over the end of the range, where the time
                // is no longer a valid date.
                if (std::fabs(t) > DateMath::kMaxTime) continue;
                const DateValue value(t);
                // Composed with makeDay and makeTime directly, because the fields constructor
                // would move years below 100 into the 1900s.
                const double composed = DateMath::makeDate(
                    DateMath::makeDay(value.getField(DateValue::kUTCFullYear),
                                      value.getField(DateValue::kUTCMonth),
                                      value.getField(DateValue::kUTCDate)),
                    DateMath::makeTime(
                        value.getField(DateValue::kUTCHours), value.getField(DateValue::kUTCMinutes),
                        value.getField(DateValue::kUTCSeconds), value.getField(DateValue::kUTCMilliseconds)));
                EXPECT_EQ(composed, t) << std::fixed << t;
                if (t < 0) continue;
                // The UTC text stops at seconds, so parsing it returns the time without its
                // milliseconds.
                const double ms = value.getField(DateValue::kUTCMilliseconds);
                EXPECT_EQ(parse(format(t, DateValue::kToUTCString)), t - ms)
                    << std::fixed << t << " " << format(t, DateValue::kToUTCString);
            }
        }
    }
}

TEST_F(DateZoneTest, AnIndexOutsideTheFieldTableIsZeroAndInvalidDatesHaveNaNFields) {
    EXPECT_EQ(DateValue(0.0).getField(18), 0);
    EXPECT_EQ(DateValue(0.0).getField(-1), 0);
    // An index inside the table answers NaN for an invalid date, the timezone offset included;
    // only indexes outside it answer 0.
    for (int32_t field = 0; field < DateValue::kFieldCount; ++field)
        EXPECT_TRUE(std::isnan(DateValue(NAN).getField(field))) << field;
}

// ----- setters

TEST_F(DateZoneTest, SettersOnAnInvalidDate) {
    DateValue value(NAN);
    value.setTimeFields(true, 1, 2, 3, 4);
    EXPECT_TRUE(std::isnan(value.time())) << "time setters keep a date invalid";
    // NaN stands for an argument that was not given. The month and date are valid here, but
    // without a year they do not revive the date.
    value.setDateFields(true, NAN, 5, 6);
    EXPECT_TRUE(std::isnan(value.time())) << "without a year nothing changes";
    // Month and date are not given, so they come from time 0 and are January and 1.
    value.setDateFields(true, 2000, NAN, NAN);
    EXPECT_EQ(value.time(), utc(2000, 0, 1)) << "a year revives the date from +0";
}

TEST_F(DateZoneTest, SettersKeepTheFieldsTheyAreNotGivenAndCarryOver) {
    // The extra 400 ms show that setters also keep milliseconds they are not given.
    const double start = utc(2000, 0, 15, 10, 20, 30) + 400;
    struct Case {
        const char* name;
        // Chooses the setter: true for setDateFields, which takes a to c and ignores d, false for
        // setTimeFields, which takes all four.
        bool date;
        double a, b, c, d;
        double expected;
    };
    // NaN marks a field to keep. Each case pushes one field past its range and expects the carry
    // to move the larger fields and leave the rest alone.
    const Case cases[] = {
        {"date 32 carries into February", true, NAN, NAN, 32, 0, utc(2000, 1, 1, 10, 20, 30) + 400},
        {"month 12 carries into the next year", true, NAN, 12, NAN, 0, utc(2001, 0, 15, 10, 20, 30) + 400},
        {"hours 25 carry into the next day", false, 25, NAN, NAN, NAN, utc(2000, 0, 16, 1, 20, 30) + 400},
        {"minutes -1 borrow from the hour", false, NAN, -1, NAN, NAN, utc(2000, 0, 15, 9, 59, 30) + 400},
        {"ms 1000 carry into the second", false, NAN, NAN, NAN, 1000, utc(2000, 0, 15, 10, 20, 31)},
    };
    for (const Case& c : cases) {
        DateValue value(start);
        if (c.date)
            value.setDateFields(true, c.a, c.b, c.c);
        else
            value.setTimeFields(true, c.a, c.b, c.c, c.d);
        EXPECT_EQ(value.time(), c.expected) << c.name;
    }
    DateValue outOfRange(start);
    // Year 300000 lies beyond 275760, the last year in range.
    outOfRange.setDateFields(true, 300000, NAN, NAN);
    EXPECT_TRUE(std::isnan(outOfRange.time())) << "setters clip";
}

TEST_F(DateZoneTest, LocalSettersAndTheSkippedHour) {
    useZone(kBerlin);
    constexpr double kSpringForward = 1'711'846'800'000;  // 2024-03-31 01:00 UTC, 02:00 local
    struct Case {
        double hours, minutes;
        double expected;
    };
    const Case cases[] = {
        {1, 30, kSpringForward - 1'800'000},  // standard time still
        {2, 30, kSpringForward + 1'800'000},  // skipped: read as standard time, shown as 03:30
        {3, 30, kSpringForward + 1'800'000},  // the first hour of summer time
        {4, 30, kSpringForward + 5'400'000},
    };
    for (const Case& c : cases) {
        // Starts after the change, so the earlier cases have to cross back over it, and the offset
        // must be the one for the new time and not for the old.
        DateValue value(kSpringForward + 8 * 3'600'000.0);  // 11:00 local that day
        value.setTimeFields(false, c.hours, c.minutes, 0, 0);
        EXPECT_EQ(value.time(), c.expected) << c.hours << ":" << c.minutes;
    }
    // The constructor treats the skipped 02:30 like the setter does: as standard time it is 01:30
    // UTC, which is shown as 03:30.
    DateValue skipped(local(2024, 2, 31, 2, 30));
    EXPECT_EQ(skipped.getField(DateValue::kHours), 3);
}

// ----- text forms

TEST_F(DateZoneTest, TheSevenFormsOfTheEpochOneHourEast) {
    useZone(kOneHourEast);
    // In the order of the format numbers 0 to 6. The last form ignores the zone and stays at
    // 00:00:00.
    const char* const expected[] = {
        "Thu Jan 1 01:00:00 GMT+0100 1970", "Thu Jan 1 1970", "01:00:00 GMT+0100",
        "Thu Jan 1 1970 01:00:00 AM",       "Thu Jan 1 1970", "01:00:00 AM",
        "Thu Jan 1 00:00:00 1970 UTC",
    };
    // expected is indexed by the format number, so it needs an entry for each form up to
    // kFormatCount.
    for (int32_t which = 0; which < DateValue::kFormatCount; ++which)
        EXPECT_EQ(format(0, which), expected[which]) << which;
}

TEST_F(DateZoneTest, FormsOfYearsZoneSignsAndTheTwelveHourClock) {
    useZone("EST5");
    struct Case {
        double time;
        int32_t which;
        const char* text;
    };
    // The zone is five hours behind UTC. 17:00 UTC is noon, written 12 PM, and 05:00 UTC is
    // midnight, written 12 AM. 04:00 UTC falls on the evening before, so the date changes as well.
    const Case cases[] = {
        {utc(1970, 0, 1, 17), 0, "Thu Jan 1 12:00:00 GMT-0500 1970"},
        {utc(1970, 0, 1, 17), 5, "12:00:00 PM"},
        {utc(1970, 0, 1, 5), 5, "12:00:00 AM"},
        {utc(1970, 0, 1, 4), 3, "Wed Dec 31 1969 11:00:00 PM"},
        {NAN, 0, "Invalid Date"},
        {NAN, 6, "Invalid Date"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.time, c.which), c.text) << c.which;
    }
    // Given in raw milliseconds because utc(0, 0, 1) would mean 1900. Years are written without
    // padding.
    EXPECT_EQ(format(-62167219200000, 6), "Sat Jan 1 00:00:00 0 UTC");  // the year 0
    EXPECT_EQ(format(-62167219200000 - 86'400'000.0, 6), "Fri Dec 31 00:00:00 -1 UTC");
}

TEST_F(DateZoneTest, AnUnknownFormatIsRefused) {
    char16_t buffer[DateValue::kFormatCapacity];
    // Starts at 5 so that the check below sees the refusal reset it to 0.
    int32_t length = 5;
    // The forms are numbered 0 to 6, so 7 is the first unknown one.
    EXPECT_FALSE(DateValue(0.0).format(buffer, 7, length));
    EXPECT_EQ(length, 0);
}

// ----- parsing

TEST_F(DateZoneTest, AcceptedTexts) {
    useZone(kOneHourEast);
    constexpr double kHour = 3'600'000;
    struct Case {
        const char* text;
        double expected;
    };
    // Texts without an offset are local, one hour ahead, hence the - kHour; GMT alone does not
    // count as a zone, but UTC does. An offset of 5 means hours, 24 means minutes and 0530 means
    // hours and minutes. In 10:75 the 75 cannot be minutes and becomes the year 1975. Of two month
    // names the later one wins, and 30 February runs over into 1 March.
    const Case cases[] = {
        {"1/15/2000", utc(2000, 0, 15) - kHour},
        {"2000/01/15", utc(2000, 0, 15) - kHour},
        {"15 Jan 2000 10:30 PM", utc(2000, 0, 15, 22, 30) - kHour},
        {"Mon, 25 Dec 1995 13:30:00 +0430", utc(1995, 11, 25, 9, 0)},
        {"Thu Jan 1 00:00:00 GMT 1970", -kHour},
        {"Thu Jan 1 00:00:00 UTC 1970", 0},
        {"Jan 1 2000 12:00:00 AM UTC", utc(2000, 0, 1, 0)},
        {"Jan 1 2000 12:00:00 PM UTC", utc(2000, 0, 1, 12)},
        {"Jan 1 2000 UTC+5", utc(2000, 0, 1) - 5 * kHour},
        {"Jan 1 2000 UTC+24", utc(2000, 0, 1) - 24 * 60'000},
        {"Jan 1 2000 UTC+0530", utc(2000, 0, 1) - 5.5 * kHour},
        {"Jan 1 2000 UTC-0500", utc(2000, 0, 1) + 5 * kHour},
        {"Jan 1 2000 UTC+0100", utc(2000, 0, 1) - kHour},
        {"2/30/2000", utc(2000, 2, 1) - kHour},
        {"Jan 1 10:75", utc(1975, 0, 1, 10) - kHour},
        {"Feb 1 Jan 2000", utc(2000, 0, 1) - kHour},
        {"Sat Jan 1 99", utc(1999, 0, 1) - kHour},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.text), c.expected) << c.text;
    }
}

TEST_F(DateZoneTest, RejectedTexts) {
    // Near misses of accepted texts: month names and PM are matched by case, 13 does not go with
    // PM, and AM needs a time. A second offset, a second year or a fourth number in a date or time
    // also makes the text invalid, as does a missing day.
    const char* const cases[] = {
        "",
        "1995-12-25",
        "January 1, 2000",
        "jan 1 2000",
        "Jan 1 05",
        "Jan 1 2000 1:00 pm",
        "Jan 1 2000 13:00 PM",
        "a",
        "Jan 1 2000 x",
        "Jan 1 2000 (CET)",
        "Jan 1 2000 UTC+0100-0200",
        "Jan 1 2000 AM",
        "Jan 2000",
        "1 2 3 Jan 2000",
        "Jan 1 1999 2000",
        "Jan 1 2000 \xe9t\xe9",
        "1:2:3:4 Jan 1 2000",
        "1/2/3/2000",
        "1 1 99 Jan",
    };
    for (const char* text : cases) EXPECT_TRUE(std::isnan(parse(text))) << text;
    // Holds a real U+00E9, which the byte-wise widening in units() does not produce where char is
    // signed.
    const std::u16string nonAscii = u"Jan 1 2000 \u00e9t";
    EXPECT_TRUE(std::isnan(DateMath::parseDateString(nonAscii.data(), int32_t(nonAscii.size()))));
}

TEST_F(DateZoneTest, LongDigitRunsSaturate) {
    const double parsed = parse("Jan 1 99999999999999999999 UTC");
    // Twenty nines are held at the largest 32-bit integer. The time is far outside the valid
    // range, yet its year can be read, so the parser itself does not clip.
    EXPECT_EQ(DateValue(parsed).getField(DateValue::kUTCFullYear), 2147483647);
    // Two signed numbers in a row stay invalid even when the first one saturates.
    EXPECT_TRUE(std::isnan(parse("Jan 1 2000 +99999999999999999999 -1")));
}

TEST_F(DateZoneTest, TheTextFormsParseBack) {
    for (const char* zone : {kBerlin, kNewYork, kTokyo, kHonolulu, "UTC0"}) {
        useZone(zone);
        // The epoch, 29 February 2000, July 2024, the start of 1900 and the last second of 2099.
        // All are whole seconds, since the text forms carry no milliseconds.
        for (double t : {0.0, 951782400000.0, 1720000000000.0, -2208988800000.0, 4102444799000.0}) {
            // The forms with both date and time. Form 0 names its offset, form 3 names none and is
            // read as local, and form 6 is in UTC.
            for (int32_t which : {0, 3, 6})
                EXPECT_EQ(parse(format(t, which)), t) << zone << " " << format(t, which);
            const DateValue value(t);
            // Forms 1 and 4 hold only a date, which reads back as local midnight of that day.
            // Forms 2 and 5 have no date and are left out.
            const double midnight =
                local(value.getField(DateValue::kFullYear), value.getField(DateValue::kMonth),
                      value.getField(DateValue::kDate));
            for (int32_t which : {1, 4}) EXPECT_EQ(parse(format(t, which)), midnight) << zone << " " << which;
        }
    }
}

}  // namespace
}  // namespace Quenvar
