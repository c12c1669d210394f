#pragma once
// One player's handle on a capture device for one default flag: it owns the legacy
// Camera object (kind 12, class "Camera"), holds the script Camera object weakly, keeps
// the attached Video viewers, and once a frame (`update`) takes the device's newest
// frame, measures activity and shows the picture in every attached Video.
//
// - The instance uses the device (counts as one of its users) only while a Video or a
//   publishing stream is attached: the first frame with a consumer acquires it, the
//   first frame without one, or after the device's mode changed, releases it.
// - Publishing: every attached stream that publishes over a connection with a message
//   stream id gets each taken frame through its own Sorenson frame encoder, as one
//   video message through its publish path, its timestamp on the stream's clock and
//   never before the stream's last one. A snapshot stream gets one frame (and, with a
//   snapshot time, an end message that much later) and then leaves the list. The first
//   encoder's similarity is the frame's motion measurement.
// - Activity: the level is 100 - similarity scaled to 0..100 (a similarity of -1, no
//   measurement, reads 100). While the motion level is below 100 every taken frame
//   reports whether the level reached it; the state turns active at once and inactive
//   only motionTimeout ms after the last active frame. A change is an "activity" event on
//   the script object, or a call of the legacy object's "onActivity".
// - Pictures: the platform draws the front buffer once into the instance's picture
//   (0xAARRGGBB, top row first) and every viewer gets that picture.
//
// Threads: everything here runs on the player's thread. The device's capture thread only
// paces frames (CoreCamera.h); the frame itself is copied into the back buffer here.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakHold.h"
#include "media/camera/FrameRateHistory.h"
#include "media/camera/SorensonFrameEncoder.h"
#include "media/stream/VideoSource.h"

namespace avm1 {
class ScriptObject;
}

namespace Quenvar {
class ScriptObject;
}

namespace coreplayer {

class CameraInstanceManager;
class CoreCamera;
class NetStreamCore;

class CameraInstance final : public VideoSource, public Zunder::GCRoot {
public:
    static constexpr int32_t kCameraSource = 1;
    // Legacy accessor indexes of the native class 2102 (getters; every setter is 1000).
    static constexpr uint32_t kFirstGetter = 100;
    static constexpr uint32_t kLastGetter = 114;
    static constexpr uint32_t kReadOnlySetter = 1000;

    CameraInstance(CameraInstanceManager& manager, CoreCamera& device, bool asDefault);
    ~CameraInstance() override;

    // The activity level of a similarity (0..100, -1 for no measurement).
    static int32_t activityLevelFor(int32_t similarity);

    CoreCamera* device() const { return core; }
    bool asDefault() const { return isDefault; }
    const void* securityDomain() const { return domain; }
    avm1::ScriptObject* avm1Object() const { return refs.avm1Object.get(); }
    // The script Camera made last for this instance, null when none or collected.
    Quenvar::ScriptObject* scriptObject() const;
    void setScriptObject(Quenvar::ScriptObject* object);
    int32_t activityLevel() const { return level; }
    bool isActive() const { return wasActive; }
    bool inUse() const { return usingDevice; }
    // Delivered frames per second, truncated to one decimal.
    double currentFps() const;
    const std::vector<uint32_t>& picture() const { return pictureBits; }

    // The per-frame work; true when a picture went to a Video.
    bool update();

    // VideoSource
    void attachVideo(StreamViewer* viewer, VideoSource** backRef, bool clearFirst) override;
    void detachVideo(StreamViewer* viewer) override;
    int32_t sourceKind() const override { return kCameraSource; }

    // A publishing stream; `snapshotMilliseconds` below 0 publishes every frame, else one
    // frame (followed by an end message that much later when it is 1 or more).
    void attachStream(NetStreamCore* stream, int32_t snapshotMilliseconds = -1);
    void detachStream(NetStreamCore* stream);
    bool hasStream(const NetStreamCore* stream) const;
    // Expires when the instance goes, so that a stream can tell whether its camera is
    // still there without asking the player.
    std::weak_ptr<const void> liveness() const { return alive; }

    // The permission service's answer arrives as a "permissionStatus" event.
    void requestPermission();
    void dispatchPermissionStatus(uint32_t statusIndex);

private:
    struct Viewer {
        StreamViewer* viewer;
        VideoSource** backRef;
    };
    struct Publication {
        NetStreamCore* stream;
        std::unique_ptr<SorensonFrameEncoder> encoder;
        int32_t snapshotMilliseconds;
        bool snapshotSent = false;
        uint32_t lastVideoTimestamp = 0;
    };
    struct FrameOutcome {
        bool delivered = false;
        bool changed = false;
        bool active = false;
    };

    FrameOutcome processFrame();
    bool deliverToVideos();
    static bool canPublish(const NetStreamCore& stream);
    // Every eligible stream gets the front frame; answers the first similarity measured.
    int32_t publishFrame(const CameraFrame& frame);
    void publishTo(Publication& publication, const CameraFrame& frame, int32_t& similarity);
    void acquireDevice();
    void releaseDevice(bool announce);
    void dispatchActivity(bool active);
    bool watchesMotion();
    void installLegacyAccessors();

    CameraInstanceManager& manager;
    CoreCamera* core;
    bool isDefault;
    const void* domain;
    bool usingDevice = false;
    bool wasActive = false;
    uint32_t lastActiveTime = 0;
    uint64_t lastFrameTaken = 0;
    int32_t level = -1;
    uint64_t modeGeneration = 0;
    FrameRateHistory fpsHistory;
    std::vector<Viewer> videos;
    std::vector<Publication> streams;
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    std::vector<uint32_t> pictureBits;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    std::unique_ptr<Zunder::GCWeakHold> scriptFace;
    // The root covers this reference.
    struct References {
        Zunder::RCMember<avm1::ScriptObject> avm1Object;
    } refs;
};

}  // namespace coreplayer
