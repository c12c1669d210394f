#include "media/stream/MicrophonePublisher.h"

#include <algorithm>
#include <vector>

#include "media/stream/NetStreamCore.h"

namespace coreplayer {

bool MicrophonePublisher::publishing() {
    return m_stream.publishing();
}

uint32_t MicrophonePublisher::streamId() {
    return m_stream.streamId();
}

void MicrophonePublisher::sendMessage(const MicrophoneMessage& message) {
    const size_t size = std::min<size_t>(message.payloadSize, message.bytes.size());
    std::vector<uint8_t> payload(message.bytes.begin(), message.bytes.begin() + std::ptrdiff_t(size));
    m_stream.sendPublishedMedia(StreamQueue::kAudio,
                                net::RtmpMessage::make(uint8_t(message.type), message.streamId,
                                                       message.timestamp, std::move(payload)));
}

}  // namespace coreplayer
