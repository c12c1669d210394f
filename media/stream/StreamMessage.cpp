/*
 * Sorts RTMP messages by type and by their first two payload bytes, and reads or rewrites the
 * H.264 composition offset behind those. The AVC tests build on isAvcVideoMessage, which makes
 * sure that the message and two bytes exist before they look at the second. Nothing here keeps
 * state.
 */
#include "media/stream/StreamMessage.h"

#include <algorithm>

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

// Null gives false, so the pointer tests that start here need no check of their own. A first byte
// of 0x17 is frame type 1 with codec 7, H.264.
bool isAvcVideoMessage(const net::RtmpMessage* message) {
    return message && streamQueueOf(*message) == StreamQueue::kVideo && message->payload.size() >= 2 &&
           (message->payload[0] & 0x0F) == 7;
}

// Frame type 5 is ruled out because the second byte of such an info frame is a command, not a
// packet type.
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

bool isAvcEndOfSequence(const net::RtmpMessage* message) {
    return isAvcVideoMessage(message) && message->payload[1] == 2 && (message->payload[0] >> 4) != 5;
}

bool isAvcPicture(const net::RtmpMessage* message) {
    return isAvcVideoMessage(message) && message->payload[1] == 1 && (message->payload[0] >> 4) != 5;
}

int32_t compositionOffset(const net::RtmpMessage& message) {
    if (!isAvcVideoMessage(&message) || message.payload.size() < 5) return 0;
    int32_t offset = int32_t(net::readU24BE(&message.payload[2]));
    // Bit 23 is the sign: 0xFFFFD8 reads as 16777176 and becomes -40.
    if (offset & 0x800000) offset -= 0x1000000;
    return offset;
}

void setCompositionOffset(net::RtmpMessage& message, int32_t offset) {
    if (!isAvcVideoMessage(&message) || message.payload.size() < 5) return;
    net::writeU24BE(&message.payload[2], uint32_t(offset) & 0xFFFFFF);
}

uint32_t presentationTime(const net::RtmpMessage& message) {
    // Unsigned wrap lets a negative offset subtract: 1000 with -40 gives 960.
    return message.timestamp + uint32_t(compositionOffset(message));
}

bool isMetaDataMessage(const net::RtmpMessage& message) {
    static constexpr char kName[] = "onMetaData";
    constexpr size_t kLength = sizeof kName - 1;
    const auto& payload = message.payload;
    return message.type == StreamMessageType::kData && payload.size() >= 3 + kLength && payload[0] == 2 &&
           (size_t(payload[1]) << 8 | payload[2]) == kLength &&
           std::equal(kName, kName + kLength, payload.begin() + 3);
}

void writeBigEndian(uint8_t* destination, uint32_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t shift = 8 * (count - 1 - i);
        // Shifting a 32-bit value by 32 or more is undefined, so a count above 4 gets leading
        // zeros: 0x1234 in 5 bytes is 00 00 00 12 34.
        destination[i] = shift < 32 ? uint8_t(value >> shift) : 0;
    }
}

}  // namespace coreplayer
