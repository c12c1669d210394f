#pragma once
// The touch platform's stage: the orientation operations pass straight to the view's
// client without an owner check, and content of version 17 or later cannot set a
// full-screen source rectangle.

#include "api/display/PlatformStage.h"

namespace Quenvar {

class CTPlatformStage final : public PlatformStage {
public:
    CTPlatformStage(coreplayer::DisplayList* displayList, coreplayer::PlayerToplevel* toplevel)
        : PlatformStage(displayList, toplevel) {}
    explicit CTPlatformStage(coreplayer::CorePlayer* player) : PlatformStage(player) {}

    static constexpr int32_t kLastVersionSettingSourceRect = 16;

    bool supportsOrientationChange() override { return true; }
    void setFullScreenSourceRect(RectangleObject* rectangle) override;
    void setOrientation(String* name) override;
    void setAspectRatio(String* name) override;
    String* getDeviceOrientation() override;
    bool getAutoOrients() override;
    void setAutoOrients(bool autoOrients) override;
    // "default", "rotatedLeft", "rotatedRight" and "upsideDown", in one list kept.
    ScriptObject* getSupportedOrientations() override;
    // The owner check first.
    ScriptObject* getStageVideos(StageObject* stage) override;
    // The owner check first; the one Stage3D of the stage, index 0, made with the list
    // and stored in the view's slot, whose poll serves its requests.
    ScriptObject* getStage3Ds(StageObject* stage) override;
};

}  // namespace Quenvar
