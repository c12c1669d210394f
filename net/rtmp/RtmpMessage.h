#pragma once
// One RTMP message: its header as the chunk stream carries it (type, length, timestamp,
// message stream id) and its payload. A received message's payload grows as its chunks
// arrive, so a declared length costs nothing until the bytes are there.

#include <cstdint>
#include <vector>

namespace net {

namespace rtmp {
enum MessageType : uint8_t {
    kSetChunkSize = 1,
    kAbortMessage = 2,
    kAcknowledgement = 3,
    kUserControl = 4,
    kWindowAcknowledgementSize = 5,
    kSetPeerBandwidth = 6,
    kAudio = 8,
    kVideo = 9,
    kAmf0Command = 20,
    kAudioFiltered = 40,
    kVideoFiltered = 41,
};
// The chunk stream of protocol control messages.
constexpr uint32_t kControlChunkStream = 2;
// The longest message either side takes.
constexpr uint32_t kLargestMessage = 10485760;
// The largest chunk size a Set Chunk Size may give.
constexpr uint32_t kLargestChunkSize = 0x7FFFFFFF;
constexpr uint32_t kHandshakeSize = 1536;
// The message header's bytes by chunk format.
constexpr uint32_t kMessageHeaderSize[4] = {11, 7, 3, 0};
// A timestamp field of this value says a 32-bit timestamp follows the header.
constexpr uint32_t kExtendedTimestamp = 0xFFFFFF;
}  // namespace rtmp

struct RtmpMessage {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    // The declared length; a received message is complete when the payload holds it.
    uint32_t length = 0;
    std::vector<uint8_t> payload;

    bool isAudio() const { return type == rtmp::kAudio || type == rtmp::kAudioFiltered; }

    static RtmpMessage make(uint8_t type, uint32_t streamId, uint32_t timestamp,
                            std::vector<uint8_t> payload) {
        RtmpMessage message;
        message.type = type;
        message.streamId = streamId;
        message.timestamp = timestamp;
        message.length = uint32_t(payload.size());
        message.payload = std::move(payload);
        return message;
    }
};

inline uint32_t readU32BE(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}
inline uint32_t readU24BE(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}
inline void writeU32BE(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}
inline void writeU24BE(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 16);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value);
}

}  // namespace net
