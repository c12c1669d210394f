#pragma once
// What the stage video's playback controller tells the plane it plays for: the video's
// size (0 x 0 at every stop), that the size is known, that the player started, that the
// item failed (`renderStateChanged(false)`), that it played to its end, and the status
// reports it makes.

#include <cstdint>

namespace ios {

class StageVideoViewEvents {
public:
    virtual bool setVideoSize(int32_t width, int32_t height) = 0;
    virtual void videoSizeChanged() = 0;
    virtual void playStarted() = 0;
    virtual void renderStateChanged(bool available) = 0;
    virtual void playStopped() = 0;
    virtual void sendStatus(const char* code, const char* level) = 0;

protected:
    ~StageVideoViewEvents() = default;
};

}  // namespace ios
