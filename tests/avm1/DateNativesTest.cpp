/*
 * Calls the legacy Date natives by number through the player and compares the text of their
 * results. A virtual clock holds the current time still, and each test sets its own time zone
 * before it makes a date, because local fields are turned into an instant under the zone in force.
 * One helper pushes arguments, calls and pops the result; the other helpers build on it to
 * construct a date or read one back as text. The running code's version also matters, for what a
 * month setter does with a day that the new month lacks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

// The zone of a test: a fixed offset without daylight saving, so results do not depend
// on the machine's zone files.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may not survive a change to the same variable.
        const char* old = std::getenv("TZ");
        if (old) m_old = old;
        m_hadOld = old != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        // An unset variable and one set to an empty string are told apart by the flag, so each is
        // put back as it was.
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

class DateNativesTest : public LegacyRuntimeTest {
protected:
    // 2026-12-31T10:20:30.250Z.
    static constexpr int64_t kNowMicros = 1'798'712'430'250'000;

    ScriptAtom call(uint32_t method, ScriptAtom thisValue, const ValueList& arguments,
                    bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Arguments go on last to first, which leaves the first one on top. With a count of zero
        // the loop body does not run.
        for (uint32_t k = arguments.count; k-- > 0;) stack.push(arguments.items[k]);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(103, method, true, function);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), arguments.count, objectOf(function),
                             constructing);
        return stack.pop();
    }
    ScriptObject* date(const std::vector<const char*>& fields) {
        return objectOf(call(256, ScriptAtom::undefined(), values(fields), true));
    }
    std::string text(uint32_t method, ScriptObject* object, const std::vector<const char*>& arguments = {}) {
        return textOf(call(method, object->atom(), values(arguments)));
    }
    // The clock is declared before the source that refers to it, so it is destroyed after that
    // source.
    Zunder::VirtualClock clock{kNowMicros};
    Zunder::ScopedClockSource installed{clock};
};

TEST_F(DateNativesTest, ConstructionReadsNowATimeValueOrLocalFields) {
    ScopedZone zone("XST-2");  // two hours east of UTC
    ScriptObject* now = date({});
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->kind, kDateObjectKind);
    EXPECT_EQ(text(16, now), "1798712430250");
    EXPECT_EQ(text(19, now), "Thu Dec 31 12:20:30 GMT+0200 2026");
    // This is UTC minus local time in minutes, negative east of Greenwich: 10:20 less 12:20 is
    // -120.
    EXPECT_EQ(text(18, now), "-120");
    EXPECT_EQ(text(256, player->createObject(0)), "Thu Dec 31 12:20:30 GMT+0200 2026")
        << "called as a function: the text of now";

    ScriptObject* epoch = date({"0"});
    EXPECT_EQ(text(128 + 0, epoch), "1970");
    EXPECT_EQ(text(5, epoch), "2") << "local hours";
    // Adding 128 to a getter's number reads the same field in UTC: hour 2 in the local zone is
    // hour 0 here.
    EXPECT_EQ(text(128 + 5, epoch), "0");
    EXPECT_EQ(text(4, epoch), "4") << "a Thursday";

    // Fields are local time; a year below 100 is of the 1900s.
    ScriptObject* fields = date({"99", "1", "29", "23", "59"});
    EXPECT_EQ(text(0, fields), "1999");
    EXPECT_EQ(text(2, fields), "2") << "29 February 1999 is 1 March";
    EXPECT_EQ(text(3, fields), "1");
    // Local 23:59 less the two hours of the zone is 21:59 UTC.
    EXPECT_EQ(text(128 + 5, fields), "21");
    EXPECT_EQ(text(19, date({"undefined"})), "Invalid Date");
    EXPECT_EQ(text(0, date({"undefined"})), "NaN");
}

TEST_F(DateNativesTest, UtcAndSetters) {
    ScopedZone zone("UTC0");
    EXPECT_EQ(textOf(call(257, ScriptAtom::undefined(), values({"2000", "0", "1"}))), "946684800000");
    EXPECT_TRUE(call(257, ScriptAtom::undefined(), values({"2000"})).isUndefined()) << "needs two arguments";

    struct Case {
        uint32_t method;
        std::vector<const char*> arguments;
        const char* time;  // toString afterwards
    };
    // Each case starts from Tuesday 31 March 2026, 10:20:30. Fields out of range carry over: hour
    // 25 becomes 01 on 1 April, minute -1 becomes 09:59, and day 0 becomes 28 February. A month
    // set without a day gives 28 February, while an explicit 31 runs on to 3 March.
    const Case cases[] = {
        {9, {"2001"}, "Sat Mar 31 10:20:30 GMT+0000 2001"},
        {20, {"95", "5"}, "Sat Jul 1 10:20:30 GMT+0000 1995"},
        {10, {"1"}, "Sat Feb 28 10:20:30 GMT+0000 2026"},
        {10, {"1", "31"}, "Tue Mar 3 10:20:30 GMT+0000 2026"},
        {11, {"0"}, "Sat Feb 28 10:20:30 GMT+0000 2026"},
        {12, {"25"}, "Wed Apr 1 01:20:30 GMT+0000 2026"},
        {13, {"-1"}, "Tue Mar 31 09:59:30 GMT+0000 2026"},
        {14, {"90", "500"}, "Tue Mar 31 10:21:30 GMT+0000 2026"},
        {128 + 15, {"1000"}, "Tue Mar 31 10:20:31 GMT+0000 2026"},
    };
    for (const Case& c : cases) {
        ScriptObject* when = date({"2026", "2", "31", "10", "20", "30"});
        call(c.method, when->atom(), values(c.arguments));
        EXPECT_EQ(text(19, when), c.time) << c.method;
    }

    ScriptObject* clipped = date({"0"});
    EXPECT_EQ(textOf(call(17, clipped->atom(), values({"1e12"}))), "1000000000000");
    // ECMAScript time values end at 8.64e15 milliseconds either side of 1970. Beyond that the
    // setter answers NaN and also stores it, so the year read next is NaN too.
    EXPECT_EQ(textOf(call(17, clipped->atom(), values({"8.7e15"}))), "NaN");
    EXPECT_EQ(text(0, clipped), "NaN");
    // Only Date objects answer.
    EXPECT_TRUE(call(0, player->createObject(0)->atom(), values({})).isUndefined());
}

TEST_F(DateNativesTest, SetMonthLimitsADefaultedDateFromSwf7) {
    ScopedZone zone("UTC0");
    for (int version : {6, 7}) {
        runCode(version);
        ScriptObject* when = date({"2026", "0", "31"});
        // For 31 January moved to February, version 7 stops at 28, while version 6 runs over by 31
        // - 28 = 3 days into March.
        call(10, when->atom(), values({"1"}));
        EXPECT_EQ(text(3, when), version >= 7 ? "28" : "3") << version;
    }
}

}  // namespace
}  // namespace avm1
