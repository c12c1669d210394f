#pragma once
// The reports of the platform's media player reaching one stream core. A status enters
// the VM of the stream's player for its delivery (entries nest, so a report made inside
// an entry runs in it) and is dropped when the player refuses entry; the notices only
// latch in the core. The stream is a pointer the owner clears when the stream may go
// (`setStream(nullptr)`): then every report is a no-op. Main thread.

#include "ios/video/NativeStreamReports.h"

namespace coreplayer {
class CorePlayer;
class NetStreamCore;
}  // namespace coreplayer

namespace ios {

class StreamCoreReports final : public NativeStreamReports {
public:
    explicit StreamCoreReports(coreplayer::CorePlayer* player = nullptr) : m_player(player) {}
    void setStream(coreplayer::NetStreamCore* stream) { m_stream = stream; }
    coreplayer::NetStreamCore* stream() const { return m_stream; }

    bool hasStreamCore() override { return m_stream != nullptr; }
    void postStatus(const char* code, const char* level) override;
    void setNativeVideoSize(int32_t width, int32_t height) override;
    void notifyNativePlaybackStarted() override;
    void notifyNativeFrameReady() override;
    void sendPlayStatusComplete() override;

private:
    coreplayer::CorePlayer* m_player;
    coreplayer::NetStreamCore* m_stream = nullptr;
};

}  // namespace ios
