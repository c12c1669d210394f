#pragma once
// A command message the test server read, as text: "name id v1 v2 ...", an object as
// "{name:value,...}", with "[17] " first for the AMF3 form and " @id" last for a message
// stream other than 0.

#include <cstdio>
#include <string>
#include <vector>

#include "tests/net/CommandValueFixture.h"
#include "tests/net/RtmpTestPeer.h"

namespace nettest {

inline std::string describeValue(const Value& value) {
    switch (value.kind) {
        case Value::kNumber: {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value.number);
            return text;
        }
        case Value::kBoolean:
            return value.number != 0 ? "true" : "false";
        case Value::kString:
            return "\"" + value.text + "\"";
        case Value::kNull:
            return "null";
        case Value::kObject: {
            std::string text = "{";
            for (const auto& [name, member] : value.members)
                text += (text.size() > 1 ? "," : "") + name + ":" + describeValue(member);
            return text + "}";
        }
        default:
            return "?";
    }
}

inline std::string describeCommand(const PeerMessage& message) {
    std::vector<uint8_t> payload = message.payload;
    std::string out;
    if (message.type == 17) {
        if (payload.empty() || payload[0] != 0) return "17 without its 0 byte";
        payload.erase(payload.begin());
        out = "[17] ";
    }
    const auto values = decode(payload.data(), payload.size(), 64);
    for (size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + describeValue(values[i]);
    return out + (message.streamId ? " @" + std::to_string(message.streamId) : "");
}

// The next command the peer reads, skipping other messages; "none" at the deadline.
inline std::string nextCommand(RtmpPeer& peer) {
    PeerMessage message;
    while (peer.readMessage(message))
        if (message.type == 20 || message.type == 17) return describeCommand(message);
    return "none";
}

}  // namespace nettest
