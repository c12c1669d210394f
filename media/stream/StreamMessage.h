#pragma once
// How a stream sees the RTMP messages it queues: which of its four queues a message goes
// to, its 32-bit timestamp, and the small payload tests of the play buffer. A queued
// message is owned by the queue that holds it; every message a stream drops or is done
// with goes back through the connection's release (`NetStreamCore::releaseMessage`).

#include <cstdint>
#include <memory>

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {

using StreamMessagePtr = std::unique_ptr<net::RtmpMessage>;

namespace StreamQueue {
constexpr uint32_t kAudio = 0, kVideo = 1, kData = 2, kOther = 3, kCount = 4;
}

namespace StreamMessageType {
constexpr uint8_t kAudio = 8, kVideo = 9, kDataAmf3 = 15, kData = 18, kAggregate = 22, kDataGroup = 50;
}

// Audio 0, video 1, data (types 15, 18 and 50) 2, everything else 3.
uint32_t streamQueueOf(const net::RtmpMessage& message);

inline bool isAudioMessage(const net::RtmpMessage& message) {
    return message.type == StreamMessageType::kAudio;
}
inline bool isVideoMessage(const net::RtmpMessage& message) {
    return message.type == StreamMessageType::kVideo;
}
// The FLV frame type of a video message (high nibble of the first byte), 0 when empty.
inline uint32_t videoFrameType(const net::RtmpMessage& message) {
    return message.payload.empty() ? 0 : message.payload[0] >> 4;
}
inline bool isKeyFrame(const net::RtmpMessage& message) {
    return isVideoMessage(message) && videoFrameType(message) == 1;
}

bool isAvcVideoMessage(const net::RtmpMessage* message);
bool isAvcSequenceHeader(const net::RtmpMessage* message);
bool isVideoInfoFrame(const net::RtmpMessage& message);
bool isAacSequenceHeader(const net::RtmpMessage& message);
// Writes the `count` low bytes of `value`, most significant first; nothing for a count
// of 0 or less.
void writeBigEndian(uint8_t* destination, uint32_t value, int32_t count);

}  // namespace coreplayer
