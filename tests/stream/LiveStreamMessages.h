#pragma once
// Messages a server sends a stream that plays live: its "|RtmpSampleAccess" data
// message, and audio packets of a tone.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "net/rtmp/RtmpMessage.h"

namespace streamtests {

// The data message with the server's audio and video switches.
inline net::RtmpMessage sampleAccessMessage(bool audio, bool video) {
    const std::string name = "|RtmpSampleAccess";
    std::vector<uint8_t> body = {2, 0, uint8_t(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), {1, uint8_t(audio ? 1 : 0), 1, uint8_t(video ? 1 : 0)});
    return net::RtmpMessage::make(18, 1, 0, body);
}

// The payload of 20 ms of a 1 kHz tone from `fromSample` on: 16-bit mono PCM at 22050 Hz
// (format byte 0x0A), amplitude 8000.
inline std::vector<uint8_t> tonePacket(uint32_t fromSample) {
    std::vector<uint8_t> payload{0x0A};
    for (uint32_t i = 0; i < 441; ++i) {
        const double phase = 2 * std::numbers::pi * 1000 * double(fromSample + i) / 22050;
        const auto value = int16_t(std::lrint(8000 * std::sin(phase)));
        payload.push_back(uint8_t(value & 0xFF));
        payload.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return payload;
}

}  // namespace streamtests
