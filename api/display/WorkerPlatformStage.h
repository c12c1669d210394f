#pragma once
// A worker's stage: it cannot change orientation or go full screen, has no window to
// change the display state of, and shows no stage video.

#include "api/display/PlatformStage.h"

namespace Quenvar {

class WorkerPlatformStage final : public PlatformStage {
public:
    WorkerPlatformStage(coreplayer::DisplayList* displayList, coreplayer::PlayerToplevel* toplevel)
        : PlatformStage(displayList, toplevel) {}
    explicit WorkerPlatformStage(coreplayer::CorePlayer* player) : PlatformStage(player) {}

    bool supportsOrientationChange() override { return false; }
    // No native window shows a worker's stage: IllegalOperationError 3200.
    void setDisplayState(StageObject* stage, String* name) override;
    void setOrientation(String* /*name*/) override {}
    void setAspectRatio(String* /*name*/) override {}
    String* getDeviceOrientation() override { return newString("default"); }
    bool getAutoOrients() override { return false; }
    void setAutoOrients(bool /*autoOrients*/) override {}
    ScriptObject* getSupportedOrientations() override { return nullptr; }
    bool isWmodeGPU() override { return false; }
    bool allowsFullScreen() override { return false; }
};

}  // namespace Quenvar
