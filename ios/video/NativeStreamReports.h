#pragma once
// What the platform's media player tells the stream it plays for: status events (each
// posted with its code and level and no further fields, the VM entered for it and left
// again), and the notices the stream core takes without entering the VM (the size of
// the video, that playback started, that a new frame is ready), and the completion of
// the play. Every call is a no-op
// while no stream core is attached.

#include <cstdint>

namespace ios {

class NativeStreamReports {
public:
    virtual bool hasStreamCore() = 0;
    virtual void postStatus(const char* code, const char* level) = 0;
    virtual void setNativeVideoSize(int32_t width, int32_t height) = 0;
    virtual void notifyNativePlaybackStarted() = 0;
    virtual void notifyNativeFrameReady() = 0;
    // The play-status completion of a stream whose content is of version 12 or more.
    virtual void sendPlayStatusComplete() = 0;

protected:
    ~NativeStreamReports() = default;
};

}  // namespace ios
