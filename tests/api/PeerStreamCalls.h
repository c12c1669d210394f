#pragma once
// A peer calling a method of the stream object at the other end of a peer stream, and
// reading the answers that come back.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "tests/net/RtmpTestPeer.h"

namespace Quenvar::sharedobjecttest {

// The AMF0 command `name` with the transaction id and one string argument, when given.
inline void callOverStream(coreplayer::NetStreamCore& caller, const char* name, double id,
                           const std::optional<std::string>& argument) {
    nettest::Bytes payload = nettest::amfCommand(name, id);
    nettest::appendAmfNull(payload);
    if (argument) nettest::appendAmfString(payload, *argument);
    caller.sendMessage(coreplayer::StreamQueue::kData,
                       net::RtmpMessage::make(net::rtmp::kAmf0Command, caller.streamId(), 0, payload), false);
}

// Each answer as "<name> <transaction id>".
inline std::vector<std::string> answerNames(const std::vector<std::unique_ptr<net::RtmpMessage>>& answers) {
    std::vector<std::string> names;
    for (const auto& message : answers) {
        std::string name;
        double id = -1;
        nettest::readAmfCommand(message->payload, name, id);
        names.push_back(name + " " + std::to_string(int(id)));
    }
    return names;
}

inline bool payloadHolds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace Quenvar::sharedobjecttest
