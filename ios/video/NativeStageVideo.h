#pragma once
// What a stage video plane of the platform player reaches of its script stage video:
// the stage view of the stage video's player and that view's controller, the stage
// video's shown state and render-state event, the stream attached to it, and the
// player's domain and content version. The plane holds it weakly; a stage video that is
// gone is skipped.
//
// Events into scripts run through `runEvent`, which enters the VM of the stage video's
// player for the event and leaves it afterwards, and drops the event (does not run it)
// when the player's shutdown is pending or the memory manager refuses entry.

#include <cstdint>
#include <functional>

namespace host {
class UIView;
}

namespace ios {

class CTStageViewController;
class NativeStreamReports;

class NativeStageVideo {
public:
    virtual ~NativeStageVideo() = default;

    // Null when the player has no stage view.
    virtual host::UIView* stageView() = 0;
    virtual CTStageViewController* stageViewController() = 0;
    // Stores the flag; a change invalidates the stage view.
    virtual void setNativePlaneShown(bool shown) = 0;
    // "renderState": status 2 "accelerated", else "unavailable"; the colour space by its
    // index; the codec information may be null.
    virtual void dispatchRenderState(uint32_t status, int32_t colourSpaceIndex, const char* codecInfo) = 0;
    // Null while no stream is attached.
    virtual NativeStreamReports* streamCore() = 0;
    virtual bool isRootFromMakerDomain() = 0;
    virtual int32_t effectiveSwfVersion() = 0;
    // The stage view's invalidation, with the whole display list or without.
    virtual void invalidateStage(bool wholeDisplayList) = 0;
    virtual void runEvent(const std::function<void()>& event) = 0;
};

}  // namespace ios
