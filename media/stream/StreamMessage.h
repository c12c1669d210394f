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

// What a local seek recorded of a message it made by re-stamping a buffered one: the
// timestamp and the H.264 composition offset the original had (-1: none recorded).
struct PreSeekStamp {
    int64_t timestamp = -1;
    bool hasCompositionOffset = false;
    int32_t compositionOffset = 0;
    bool recorded() const { return timestamp != -1; }
};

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
// An H.264 end of sequence (packet type 2).
bool isAvcEndOfSequence(const net::RtmpMessage* message);
// H.264 picture data (packet type 1).
bool isAvcPicture(const net::RtmpMessage* message);
// The H.264 composition offset: the signed 24-bit value in payload bytes 2 to 4; 0 for
// every other message.
int32_t compositionOffset(const net::RtmpMessage& message);
void setCompositionOffset(net::RtmpMessage& message, int32_t offset);
// The presentation time: an H.264 picture's timestamp plus its composition offset, else
// the timestamp.
uint32_t presentationTime(const net::RtmpMessage& message);
// An AMF0 data message whose first value is the string "onMetaData".
bool isMetaDataMessage(const net::RtmpMessage& message);
// Writes the `count` low bytes of `value`, most significant first; nothing for a count
// of 0 or less.
void writeBigEndian(uint8_t* destination, uint32_t value, int32_t count);

}  // namespace coreplayer
