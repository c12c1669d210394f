#pragma once
// Plays one URL into the native view of a stage video plane (`CTVideoView`) and reports
// to the plane (`m_stageView`, when set). Over the shared machinery
// (`AVPlaybackController`) it:
//
// - builds an item for every completed load and gives the player to the view, its
//   picture stretched to the view's frame;
// - at the ready step hands the plane the track sizes (truncated) and tells it they are
//   known; then starts at once when the item has no video track, else polls every 10 us
//   on the main loop until the layer can show a picture;
// - on start shows the plane ("NetStream.Play.Start" is the plane's) and plays;
// - reports a failed item to the plane (render state, "NetStream.Play.Failed") and stops;
// - at the end of the item tells the plane and goes to state stopped;
// - answers seeks without reporting: the plane reports them.
//
// `stop` cancels the poll and hands the plane a size of 0 x 0; `cleanup` also lets the
// player go, and the destructor runs it.

#include <memory>

#include "host/foundation/RunLoop.h"
#include "ios/video/AVPlaybackController.h"
#include "ios/video/CTVideoView.h"
#include "ios/video/StageVideoViewEvents.h"

namespace ios {

class CTVideoViewController : public AVPlaybackController {
public:
    static constexpr double kReadyPollInterval = 10e-6;

    CTVideoViewController() = default;
    ~CTVideoViewController() override;

    void setStageView(StageVideoViewEvents* stageView) { m_stageView = stageView; }
    StageVideoViewEvents* stageView() const { return m_stageView; }
    std::shared_ptr<CTVideoView> getVideoView();

    // YES pauses, NO resumes; nothing without a player.
    void pause(bool paused);
    // YES when the seek was started.
    bool seek(host::CMTime time);
    void stop() override;
    void cleanup();
    bool isPolling() const { return m_timer != nullptr; }

protected:
    void assetLoaded(const std::shared_ptr<host::AVURLAsset>& asset, const host::NSURL& url,
                     bool isHLS) override;
    void playerMade() override;
    void itemFailed() override;
    void videoSizesKnown(double width, double height) override;
    void readyToStart() override;
    void reachedEnd() override;
    void report(const char* code, const char* level) override;

private:
    void startPlaying();
    void cancelPoll();

    StageVideoViewEvents* m_stageView = nullptr;
    std::shared_ptr<host::RunLoopTimer> m_timer;
};

}  // namespace ios
