#pragma once
// A stream played by the platform's media player for a stage video: the stream's native
// playback over one `CTStageVideoView`, made on the stage view of the stage video's
// player, attached behind it and handed to the stage video, whose layout then places the
// native view. Stopping stops the plane (which reports "NetStream.Play.Stop" when it had
// started) and invalidates the whole stage; destroying the playback takes the plane from
// the stage video, when it still lives, and destroys it. Main thread.

#include <memory>

#include "ios/video/CTStageVideoView.h"
#include "ios/video/ScriptStageVideo.h"
#include "media/stream/NetStreamNativePlayback.h"

namespace ios {

class StageVideoNativePlayback final : public coreplayer::NetStreamNativePlayback {
public:
    // Null when the plane cannot be made.
    static std::unique_ptr<StageVideoNativePlayback> create(coreplayer::NetStreamCore& stream,
                                                            Quenvar::StageVideoObject& stageVideo,
                                                            coreplayer::CorePlayer& player);
    ~StageVideoNativePlayback() override;

    CTStageVideoView& plane() const { return *m_plane; }

    void play(const std::string& url) override;
    void seek(int32_t milliseconds) override;
    void pause(bool paused) override { m_plane->pause(paused); }
    void stop() override;
    float time() const override { return m_plane->getTime(); }
    int64_t bytesTotal() const override { return m_plane->getBytesTotal(); }
    float duration() const override { return m_plane->getDuration(); }
    int32_t videoWidth() const override { return m_plane->videoWidth; }
    int32_t videoHeight() const override { return m_plane->videoHeight; }

private:
    StageVideoNativePlayback(coreplayer::NetStreamCore& stream, std::shared_ptr<ScriptStageVideo> stageVideo,
                             CTStageVideoView* plane, coreplayer::CorePlayer& player);

    std::shared_ptr<ScriptStageVideo> m_stageVideo;
    CTStageVideoView* m_plane;
    coreplayer::CorePlayer& m_player;
};

}  // namespace ios
