#pragma once
// A stage video played by the platform's media player: a plane of the stage view that
// stands for one stage video on the native side. It owns the native video view, placed
// behind the stage view, and its playback controller (`IOSVideoViewImpl`); it keeps the
// view's frame in step with the plane's rectangles and turns the controller's
// notifications into NetStream status events and StageVideo render-state events.
//
// States: created (view and controller exist, the view is not in the window);
// attached (the view sits behind the stage view, known to the stage view's controller);
// started (a play found a URL; the view stays hidden); showing (after the controller's
// start: view shown, stage layer no longer opaque); stopped (after a stop or a failed
// item: `started` false, view hidden, stage layer opaque). A stopped plane may play
// again.
//
// The stage video is held weakly: once it is gone, visibility changes, attach and every
// event are skipped. Status events need the stage video's stream; render-state events
// do not. Everything runs on the main thread.

#include <cstdint>
#include <memory>

#include "ios/video/IOSVideoViewImpl.h"
#include "ios/video/NativeStageVideo.h"
#include "ios/video/StageVideoViewEvents.h"
#include "render/gpu/video/VideoPlane.h"

namespace coreplayer {
class DisplayList;
}

namespace ios {

class CTStageVideoView final : public render::VideoPlane, public StageVideoViewEvents {
public:
    // Every stage plane answers this kind.
    static constexpr int32_t kStagePlaneKind = 3;
    // The colour-space index the platform's planes report: "Unknown".
    static constexpr int32_t kUnknownColourSpace = 5;
    static constexpr const char* kStartCodecInfo = "iOS,H264,,,StageVideo";
    static constexpr const char* kRenderStateCodecInfo = "iOS,StageVideoView";

    static CTStageVideoView* create(render::DisplayContextView* view,
                                    std::weak_ptr<NativeStageVideo> stageVideo);
    static void destroy(CTStageVideoView* plane);
    ~CTStageVideoView() override;

    int32_t kind() const { return kStagePlaneKind; }
    void attach(coreplayer::DisplayList* displayList);
    // Resolves the URL and starts playback, or reports "NetStream.Play.StreamNotFound".
    void play(const char* url);
    void stop();
    void pause(bool paused);
    bool seek(int32_t milliseconds);
    float getTime() const;
    int64_t getBytesTotal() const;
    // The controller's duration in seconds; not-a-number before the item is ready, 0
    // without a record or view.
    float getDuration() const;
    // The layout hook: the native view's frame from the rectangles and the screen scale.
    void frameChanged(double scale);

    bool isStarted() const { return started; }
    IOSVideoViewImpl* record() const { return impl; }

    // ----- what the controller tells the plane
    bool setVideoSize(int32_t width, int32_t height) override;
    void videoSizeChanged() override;
    void playStarted() override;
    void renderStateChanged(bool available) override;
    void playStopped() override;
    void sendStatus(const char* code, const char* level) override;

    // ----- the plane base's queries
    uint32_t getPlaneFlags(const Zunder::SRECT*, const Zunder::SRECT*, bool) override { return 0; }
    void onRectsChanged() override;

private:
    CTStageVideoView(render::DisplayContextView* view, IOSVideoViewImpl* record,
                     std::weak_ptr<NativeStageVideo> stageVideo);
    void setVisible(bool visible);

    IOSVideoViewImpl* impl;
    std::weak_ptr<NativeStageVideo> stageVideo;
    coreplayer::DisplayList* displayList = nullptr;
    bool started = false;
};

}  // namespace ios
