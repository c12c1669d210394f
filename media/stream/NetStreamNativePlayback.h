#pragma once
// A stream's play handed to the platform's media player, which shows it in a native
// view behind the stage view of a stage video. The platform player makes one per stream
// and stage video (`CorePlayer::createNativePlayback`); the stream's file controller
// owns it from the first such play until the stream closes, and destroying it destroys
// the view.
//
// The view's notices about the stream come back through the stream core
// (`NetStreamCore::setNativeVideoSize`, `notifyNativePlaybackStarted`,
// `notifyNativeFrameReady`), which sets the flags below; the file controller reads them
// at its playback step. Main thread only.

#include <cstdint>
#include <string>

namespace coreplayer {

class NetStreamCore;

class NetStreamNativePlayback {
public:
    explicit NetStreamNativePlayback(NetStreamCore& stream) : m_stream(stream) {}
    virtual ~NetStreamNativePlayback() = default;
    NetStreamNativePlayback(const NetStreamNativePlayback&) = delete;
    NetStreamNativePlayback& operator=(const NetStreamNativePlayback&) = delete;

    NetStreamCore& stream() const { return m_stream; }

    // Starts the URL; a URL the view cannot play is reported to the stream.
    virtual void play(const std::string& url) = 0;
    // Seeks to `milliseconds` (not negative), reporting the outcome to the stream.
    virtual void seek(int32_t milliseconds) = 0;
    virtual void pause(bool paused) = 0;
    // Stops a started playback ("NetStream.Play.Stop") and invalidates the stage.
    virtual void stop() = 0;
    // The player's time and total bytes, for the stream's time and bytesTotal.
    virtual float time() const = 0;
    virtual int64_t bytesTotal() const = 0;
    // What the stream's metadata reports: seconds and the video's natural size.
    virtual float duration() const = 0;
    virtual int32_t videoWidth() const = 0;
    virtual int32_t videoHeight() const = 0;

    bool sizeChanged = false;
    bool newFrame = false;
    bool started = false;

private:
    NetStreamCore& m_stream;
};

}  // namespace coreplayer
