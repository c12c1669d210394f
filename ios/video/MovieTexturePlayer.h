#pragma once
// The platform texture's movies as a VideoTexture's player: a play hands the URL to the
// texture's movie mode (`IOSVideoTextureImpl::playMovie`), whose controller reports to
// the stream that played it; the other operations forward to the texture's movie ones.
// A stop with `destroy` also cuts the reports, so the stream hears nothing more of the
// movie. The owner (the script VideoTexture) keeps the texture alive for as long as the
// player. Main thread.

#include "ios/video/IOSVideoTextureImpl.h"
#include "ios/video/StreamCoreReports.h"
#include "media/stream/VideoTexturePlayer.h"

namespace ios {

class MovieTexturePlayer final : public coreplayer::VideoTexturePlayer {
public:
    MovieTexturePlayer(IOSVideoTextureImpl& texture, coreplayer::CorePlayer* player);
    ~MovieTexturePlayer() override;

    bool play(const std::string& url, coreplayer::NetStreamCore& stream) override;
    void stop(bool destroy) override;
    float duration() const override { return m_texture.getDuration(); }
    int32_t videoWidth() const override { return m_texture.getVideoWidth(); }
    int32_t videoHeight() const override { return m_texture.getVideoHeight(); }
    void pause(bool paused) override { m_texture.pauseMovie(paused); }
    bool seek(int32_t milliseconds) override { return m_texture.seekMovie(milliseconds); }
    float time() const override { return m_texture.getTime(); }
    int64_t bytesTotal() const override { return m_texture.getBytesTotal(); }

    const StreamCoreReports& reports() const { return m_reports; }

private:
    IOSVideoTextureImpl& m_texture;
    StreamCoreReports m_reports;
};

}  // namespace ios
