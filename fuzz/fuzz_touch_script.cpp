// Bytes from outside as a touch script. Parsing either names the line it refuses or
// gives events with a time from 0 on, and the events written back one a line, numbers
// in their shortest exact form, parse as the same events.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ios/run/TouchScript.h"

namespace {

using ios::TouchScriptEvent;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::string number(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string lineOf(const TouchScriptEvent& event) {
    static const char* const kNames[] = {"began",      "moved",      "ended",  "cancelled", "resign",
                                         "background", "foreground", "active", "terminate"};
    std::string line = number(event.time) + " " + kNames[static_cast<int>(event.phase)];
    if (!event.isLifecycleStep())
        line += " " + std::to_string(event.id) + " " + number(event.x) + " " + number(event.y);
    return line + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TouchScriptEvent> events;
    try {
        events = ios::parseTouchScript(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error& refused) {
        check(std::string(refused.what()).rfind("touch script line ", 0) == 0);
        return 0;
    }
    std::string written;
    for (const TouchScriptEvent& event : events) {
        check(event.time >= 0);
        written += lineOf(event);
    }
    check(ios::parseTouchScript(written) == events);
    return 0;
}
