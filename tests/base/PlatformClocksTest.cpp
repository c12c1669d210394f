/*
 * Runs the platform time functions against a virtual clock and fixed POSIX time zones, so the
 * expected values depend on neither the machine's time nor its zone. A ScopedClockSource puts the
 * clock in place before the first reading. Wall time starts in microseconds, advance() takes
 * nanoseconds, and the answers come in milliseconds or microseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "base/platform/PlatformClocks.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/TimeZoneTest.h"

namespace Zunder {
namespace {

TEST(PlatformClocks, UTCMillisIsTheClockSourcesWallTimeWithItsFraction) {
    VirtualClock clock(1'700'000'000'123'456);
    ScopedClockSource useClock(clock);
    EXPECT_DOUBLE_EQ(platformUTCMillis(), 1'700'000'000'123.456);
    clock.advance(2'000'000);
    EXPECT_DOUBLE_EQ(platformUTCMillis(), 1'700'000'000'125.456);
}

TEST(PlatformClocks, MediaTimeCountsWholeMicrosecondsFromTheClocksOrigin) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    EXPECT_EQ(platformMediaTimeMicros(), 0u);
    // 1,999 ns is cut to 1 µs, not rounded to 2. The 999 ns left over still count: with the next
    // step the total is 3,000,000,002,000 ns, exactly 3,000,000,002 µs.
    clock.advance(1'999);
    EXPECT_EQ(platformMediaTimeMicros(), 1u);
    clock.advance(3'000'000'000'001);
    EXPECT_EQ(platformMediaTimeMicros(), 3'000'000'002u);
}

using PlatformTimeZone = TimeZoneTest;

TEST_F(PlatformTimeZone, OffsetIsTheStandardOneInSummerAndWinter) {
    struct Case {
        const char* zone;
        double timeMillis;
        double offset;
        double daylight;
    };
    constexpr double kJanuary = 1'705'320'000'000;  // 2024-01-15 12:00 UTC
    constexpr double kJuly = 1'721'044'800'000;     // 2024-07-15 12:00 UTC
    // POSIX zone strings count hours west of UTC as positive, so CET-1 is one hour east and gives
    // +3,600,000.
    constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
    // South of the equator the daylight hour falls in January, so a rule tied to northern summer
    // fails here.
    constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
    for (const Case& c : {Case{kBerlin, kJanuary, 3'600'000, 0}, Case{kBerlin, kJuly, 3'600'000, 3'600'000},
                          Case{kNewYork, kJuly, -18'000'000, 3'600'000},
                          Case{kSydney, kJanuary, 36'000'000, 3'600'000}, Case{kSydney, kJuly, 36'000'000, 0},
                          Case{"IST-5:30", kJuly, 19'800'000, 0}, Case{"UTC0", kJanuary, 0, 0}}) {
        useZone(c.zone);
        EXPECT_EQ(platformLocalTimeZoneOffset(c.timeMillis), c.offset) << c.zone << " " << c.timeMillis;
        EXPECT_EQ(platformDaylightSavingOffset(c.timeMillis), c.daylight) << c.zone << " " << c.timeMillis;
    }
}

TEST_F(PlatformTimeZone, TimesWithoutALocalTimeHaveNoOffset) {
    // Berlin's standard offset is not 0, so an answer of 0 cannot be the zone's own.
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    for (double time :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300}) {
        EXPECT_EQ(platformLocalTimeZoneOffset(time), 0) << time;
        EXPECT_EQ(platformDaylightSavingOffset(time), 0) << time;
    }
}

}  // namespace
}  // namespace Zunder
