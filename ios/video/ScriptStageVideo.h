#pragma once
// A script stage video as the platform's stage video plane reaches it: through a weak
// handle, so a collected stage video is skipped; the stage view and its controller of
// the platform player (none for another player); the stream attached to it, whose
// reports enter the player. Events into scripts run inside an entry into the player
// (`enterPlayer`), which drops them when the player's shutdown is pending or its heap
// refuses entry. Main thread.

#include <functional>

#include "base/memory/GCWeakHold.h"
#include "ios/video/NativeStageVideo.h"
#include "ios/video/StreamCoreReports.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {
class StageVideoObject;
}

namespace ios {

class CTStageView;

class ScriptStageVideo final : public NativeStageVideo {
public:
    ScriptStageVideo(Quenvar::StageVideoObject& stageVideo, coreplayer::CorePlayer& player);

    // Null once the stage video is collected.
    Quenvar::StageVideoObject* stageVideo() const;

    host::UIView* stageView() override;
    CTStageViewController* stageViewController() override;
    void setNativePlaneShown(bool shown) override;
    void dispatchRenderState(uint32_t status, int32_t colourSpaceIndex, const char* codecInfo) override;
    NativeStreamReports* streamCore() override;
    bool isRootFromMakerDomain() override;
    int32_t effectiveSwfVersion() override;
    void invalidateStage(bool wholeDisplayList) override;
    void runEvent(const std::function<void()>& event) override;

private:
    CTStageView* platformStageView() const;

    Zunder::GCWeakHold m_stageVideo;
    coreplayer::CorePlayer& m_player;
    // Points at the attached stream's core each time it is asked for.
    StreamCoreReports m_reports;
};

}  // namespace ios
