#pragma once
// The microphone's way into a publishing stream: each captured packet becomes an audio
// message of the stream, sent as the stream's published media. The microphone calls it
// on its capture thread while it is attached; the stream's owner detaches it before the
// stream core goes.

#include <cstdint>

#include "media/microphone/MicrophoneInstance.h"

namespace coreplayer {

class NetStreamCore;

class MicrophonePublisher final : public MicrophoneAudioSink {
public:
    explicit MicrophonePublisher(NetStreamCore& stream) : m_stream(stream) {}

    bool publishing() override;
    uint32_t streamId() override;
    // Only the packet's payload goes out: the transform trailer behind it is the
    // microphone's own.
    void sendMessage(const MicrophoneMessage& message) override;
    // The stream keeps no audio time of its own: each message carries its timestamp.
    void setLastAudioTimestamp(int64_t /*timestamp*/) override {}

private:
    NetStreamCore& m_stream;
};

}  // namespace coreplayer
