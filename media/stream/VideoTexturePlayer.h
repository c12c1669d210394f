#pragma once
// The platform's media player of a VideoTexture: it plays a URL and uploads its frames
// into the texture itself. The platform player makes one for a texture whose Stage3D
// resource can take such frames (`CorePlayer::createVideoTexturePlayer`); the texture
// owns it. The stream whose play went to it gets its reports: statuses, the video size,
// the start and each new frame (`NetStreamCore`'s native notices), until the player is
// stopped with `destroy` or plays for another stream. Main thread only.

#include <cstdint>
#include <string>

namespace coreplayer {

class NetStreamCore;

class VideoTexturePlayer {
public:
    virtual ~VideoTexturePlayer() = default;
    // Plays `url` into the texture for `stream`; false when nothing was started.
    virtual bool play(const std::string& url, NetStreamCore& stream) = 0;
    // Stops the movie; with `destroy` the stream hears nothing more of it, not even of
    // this stop.
    virtual void stop(bool destroy) = 0;
    virtual float duration() const = 0;
    virtual int32_t videoWidth() const = 0;
    virtual int32_t videoHeight() const = 0;
    virtual void pause(bool paused) = 0;
    virtual bool seek(int32_t milliseconds) = 0;
    virtual float time() const = 0;
    virtual int64_t bytesTotal() const = 0;

    // The texture's draws show the movie.
    bool active = false;
};

}  // namespace coreplayer
