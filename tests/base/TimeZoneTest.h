#pragma once
// A fixture for tests that switch the process's time zone: it restores TZ afterwards.
// TimeZoneSwitch does the same for a fixture that derives from another one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace Zunder {

class TimeZoneSwitch {
public:
    TimeZoneSwitch() {
        if (const char* zone = std::getenv("TZ")) m_savedZone = zone;
    }
    ~TimeZoneSwitch() {
        if (m_savedZone)
            setenv("TZ", m_savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneSwitch(const TimeZoneSwitch&) = delete;
    TimeZoneSwitch& operator=(const TimeZoneSwitch&) = delete;

    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> m_savedZone;
};

class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override { m_switch.emplace(); }
    void TearDown() override { m_switch.reset(); }
    static void useZone(const char* zone) { TimeZoneSwitch::useZone(zone); }

private:
    std::optional<TimeZoneSwitch> m_switch;
};

}  // namespace Zunder
