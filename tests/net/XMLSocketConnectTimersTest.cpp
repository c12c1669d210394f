/*
 * These tests drive the connect time-outs of sockets with plain numbers for the time, so no test
 * sleeps. A record is started under the socket's address, told of the connect's outcome through
 * reportConnect, and settled by check once its deadline is reached. A success is reported at once,
 * while a failure is held back until the deadline.
 */
#include "net/sockets/XMLSocketConnectTimers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using net::XMLSocketConnectTimers;

TEST(XMLSocketConnectTimersTest, TheTimeoutPropertyIsClampedAsAnUnsignedInteger) {
    // The double is converted to a 32-bit unsigned integer first and then clamped to 250..600000.
    // So -1 wraps to 4294967295 and ends at the top, 1e12 wraps to 3567587328 and does too, while
    // NaN and infinity become 0 and end at the bottom.
    const std::pair<std::optional<double>, uint32_t> cases[] = {
        {std::nullopt, 20000}, {10.0, 250},
        {250.0, 250},          {1000.9, 1000},
        {600000.0, 600000},    {600001.0, 600000},
        {-1.0, 600000},        {std::nan(""), 250},
        {1e12, 600000},        {std::numeric_limits<double>::infinity(), 250},
    };
    for (const auto& [property, expected] : cases)
        EXPECT_EQ(XMLSocketConnectTimers::timeoutFor(property), expected)
            << (property ? std::to_string(*property) : "none");
}

// One socket object as the records see it.
struct FakeSocket {
    bool alive = true;
    int expired = 0;
    std::vector<bool> reports;
    // The callbacks capture this, so the object must stay at its address while a record can still
    // call them.
    XMLSocketConnectTimers::Socket view() {
        return {[this] { return alive; }, [this] { ++expired; },
                [this](bool success) { reports.push_back(success); }};
    }
};

TEST(XMLSocketConnectTimersTest, AFailureWaitsForTheDeadlineOnThePlayersClock) {
    for (const std::optional<double> property : {std::optional<double>(10.0), std::optional<double>()}) {
        const uint32_t timeout = XMLSocketConnectTimers::timeoutFor(property);
        SCOPED_TRACE(timeout);
        XMLSocketConnectTimers timers;
        FakeSocket refused;
        timers.start(&refused, refused.view(), 1000, timeout);
        timers.reportConnect(&refused, false);
        timers.check(1000 + timeout - 1);
        EXPECT_TRUE(refused.reports.empty()) << "held until the deadline";
        // With a timeout of 250 the deadline is 1250 and this retry comes at 1249. Had it begun a
        // new period, the check at 1250 would report nothing.
        timers.start(&refused, refused.view(), 1000 + timeout - 1, timeout);  // a retry keeps the deadline
        timers.check(1000 + timeout);
        EXPECT_EQ(refused.reports, std::vector<bool>{false});
        EXPECT_EQ(refused.expired, 1);
        EXPECT_EQ(timers.size(), 0u);
        timers.check(1000 + 2 * timeout);
        EXPECT_EQ(refused.reports.size(), 1u) << "reported once";
    }
}

TEST(XMLSocketConnectTimersTest, ASilentConnectExpiresAndASuccessIsReportedAtOnce) {
    XMLSocketConnectTimers timers;
    FakeSocket silent, connected, dead;
    timers.start(&silent, silent.view(), 0, 250);
    timers.start(&connected, connected.view(), 0, 250);
    timers.start(&dead, dead.view(), 0, 250);
    timers.reportConnect(&connected, true);
    EXPECT_EQ(connected.reports, std::vector<bool>{true});
    // Cleared only after the start, which shows that the check asks for liveness when it runs and
    // not when the record is made.
    dead.alive = false;
    timers.check(250);
    EXPECT_EQ(silent.reports, std::vector<bool>{false});
    EXPECT_EQ(silent.expired, 1);
    EXPECT_EQ(connected.reports.size(), 1u) << "a success cancels the time-out";
    EXPECT_TRUE(dead.reports.empty()) << "a record whose object died goes without a report";
    EXPECT_EQ(dead.expired, 0);
    EXPECT_EQ(timers.size(), 0u);
}

}  // namespace
