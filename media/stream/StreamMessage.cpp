#include "media/stream/StreamMessage.h"

namespace coreplayer {

uint32_t streamQueueOf(const net::RtmpMessage& message) {
    switch (message.type) {
        case StreamMessageType::kAudio:
            return StreamQueue::kAudio;
        case StreamMessageType::kVideo:
            return StreamQueue::kVideo;
        case StreamMessageType::kDataAmf3:
        case StreamMessageType::kData:
        case StreamMessageType::kDataGroup:
            return StreamQueue::kData;
        default:
            return StreamQueue::kOther;
    }
}

bool isAvcVideoMessage(const net::RtmpMessage* message) {
    return message && streamQueueOf(*message) == StreamQueue::kVideo && message->payload.size() >= 2 &&
           (message->payload[0] & 0x0F) == 7;
}

bool isAvcSequenceHeader(const net::RtmpMessage* message) {
    return isAvcVideoMessage(message) && message->payload[1] == 0 && (message->payload[0] >> 4) != 5;
}

bool isVideoInfoFrame(const net::RtmpMessage& message) {
    return message.type == StreamMessageType::kVideo && message.payload.size() >= 2 &&
           (message.payload[0] >> 4) == 5;
}

bool isAacSequenceHeader(const net::RtmpMessage& message) {
    return isAudioMessage(message) && message.payload.size() >= 2 && (message.payload[0] >> 4) == 10 &&
           message.payload[1] == 0;
}

void writeBigEndian(uint8_t* destination, uint32_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t shift = 8 * (count - 1 - i);
        destination[i] = shift < 32 ? uint8_t(value >> shift) : 0;
    }
}

}  // namespace coreplayer
