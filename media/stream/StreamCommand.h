#pragma once
// A stream command as the natives hand it on: its argument array ([0] the stream
// object, [1] the command name, [2] a responder or anything else, [3] onward the
// command's own arguments) of plain values, and their AMF0 form on the wire. An object
// argument keeps its own members in order (the play2 options are read and changed here).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/rtmp/CommandWriter.h"

namespace coreplayer {

struct CommandValue {
    enum Kind : uint8_t { kUndefined, kNull, kBoolean, kNumber, kString, kObject };

    Kind kind = kUndefined;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<std::pair<std::string, CommandValue>> members;

    static CommandValue undefined() { return {}; }
    static CommandValue null() { return {kNull, false, 0, {}, {}}; }
    static CommandValue of(bool value) { return {kBoolean, value, 0, {}, {}}; }
    static CommandValue of(double value) { return {kNumber, false, value, {}, {}}; }
    static CommandValue of(std::string value) { return {kString, false, 0, std::move(value), {}}; }
    static CommandValue object(std::vector<std::pair<std::string, CommandValue>> members = {}) {
        return {kObject, false, 0, {}, std::move(members)};
    }

    bool isNumber() const { return kind == kNumber; }
    bool isString() const { return kind == kString; }
    // An own member, or null when the object has none of that name.
    const CommandValue* member(const std::string& name) const;
    void setMember(const std::string& name, CommandValue value);

    void writeTo(net::CommandWriter& writer) const;
};

using StreamCall = std::vector<CommandValue>;

// Seconds from a script as 32-bit milliseconds: times 1000, within 0 to 4294967295; NaN
// is 0.
uint32_t scriptSecondsToMs(double seconds);

}  // namespace coreplayer
