#pragma once
// A publishing stream as a microphone sees one, for tests that watch what it sends.

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/microphone/MicrophoneInstance.h"

namespace Quenvar {

// A publishing stream as the microphone sees one: it keeps what it is sent.
class MicrophoneTestStream final : public coreplayer::MicrophoneAudioSink {
public:
    explicit MicrophoneTestStream(uint32_t id = 7) : m_id(id) {}
    bool publishing() override { return true; }
    uint32_t streamId() override { return m_id; }
    void sendMessage(const coreplayer::MicrophoneMessage& message) override {
        std::lock_guard<std::mutex> hold(lock);
        sent.push_back(message);
    }
    void setLastAudioTimestamp(int64_t timestamp) override {
        std::lock_guard<std::mutex> hold(lock);
        lastTimestamps.push_back(timestamp);
    }
    std::vector<coreplayer::MicrophoneMessage> messages() {
        std::lock_guard<std::mutex> hold(lock);
        return sent;
    }
    std::vector<int64_t> timestamps() {
        std::lock_guard<std::mutex> hold(lock);
        return lastTimestamps;
    }

private:
    uint32_t m_id;
    std::mutex lock;
    std::vector<coreplayer::MicrophoneMessage> sent;
    std::vector<int64_t> lastTimestamps;
};

}  // namespace Quenvar
