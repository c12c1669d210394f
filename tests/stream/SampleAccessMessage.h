#pragma once
// The server's "|RtmpSampleAccess" data message with its audio and video switches.

#include <cstdint>
#include <string>
#include <vector>

#include "net/rtmp/RtmpMessage.h"

namespace streamtests {

inline net::RtmpMessage sampleAccessMessage(bool audio, bool video) {
    const std::string name = "|RtmpSampleAccess";
    std::vector<uint8_t> body = {2, 0, uint8_t(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), {1, uint8_t(audio ? 1 : 0), 1, uint8_t(video ? 1 : 0)});
    return net::RtmpMessage::make(18, 1, 0, body);
}

}  // namespace streamtests
