#pragma once
// This platform's half of one capture device, over the capture stand-in
// (host/avfoundation). Starting the capture configures a session: the preset of the
// core's selected mode, the device's focus, a BGRA video output whose frames come to
// `onSampleBuffer` on the session's frame-queue thread, and the mode's frame rate kept
// inside the device's first frame rate range. Each frame is kept as the newest one, with
// its row stride, and announced to `CoreCamera::frameArrived` when it is BGRA, both under
// this camera's lock and only while the camera is active; a frame in another format is
// kept but not announced. The player thread copies the centre of the newest frame into a
// frame buffer (`copyFrame`), turned to match the device's position and the stage's
// interface orientation, and draws or copies buffers from there.
//
// The turn is two flips, recomputed whenever the interface orientation (1 portrait, 2
// upside down, 3 landscape right, 4 landscape left) differs from the last one applied:
//
//   orientation   back camera (vertical, horizontal)   other cameras
//   1, 3          (yes, no)                            (no, no)
//   2, 4          (no, yes)                            (yes, yes)
//
// A buffer holds the picture bottom row first, so a vertical flip shows the capture's
// top row at the top of the picture. Any other orientation keeps the flips as they are;
// an orientation mode other than 1 fixes them once at their portrait values without the
// orientation's inversion (`orientationLocked`). Stopping clears the flips.
//
// Modes: the device's presets 1280x720, 640x480, Medium (480 x 360) and Low (194 x 144)
// that it supports, listed Low first; the core's selected mode picks the preset back by
// its size (Medium for any other size).
//
// One camera captures at a time: starting one suspends the camera that captures, and
// stopping it resumes the first suspended camera of the list (`IOSPlatformCameraManager`).
// A suspended camera's core still counts as capturing; only its session is stopped.
//
// Threads: `onSampleBuffer` runs on the frame-queue thread; everything else on the
// player's thread. The session is stopped (its thread joined) outside the lock, after the
// camera stopped being active under it, so no frame is taken after `stopCapture`; and
// the manager is called outside it, so no camera's lock is held while another's is taken.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/avfoundation/AVCaptureDevice.h"
#include "host/avfoundation/AVCaptureSession.h"
#include "media/camera/PlatformCamera.h"

namespace ios {

class IOSPlatformCameraManager;

class IOSPlatformCamera final : public coreplayer::PlatformCamera {
public:
    // The preset a mode of this size captures with.
    static const char* presetForMode(int32_t width, int32_t height);

    // `manager` (may be null) is told of each start and stop and answers the interface
    // orientation.
    IOSPlatformCamera(host::AVCaptureDevice device, coreplayer::CoreCamera& core,
                      IOSPlatformCameraManager* manager = nullptr);
    ~IOSPlatformCamera() override;

    const host::AVCaptureDevice& captureDevice() const { return device; }
    host::AVCaptureSession& session() { return captureSession; }
    coreplayer::CoreCamera& coreCamera() const { return core; }

    std::string getName() override;
    std::string position() override;
    void prepare() override {}
    void release() override;
    void startCapture() override;
    void stopCapture(int32_t flag) override;
    void requestMode(const coreplayer::CameraModeRequest& request) override;
    void copyFrame(uint8_t* buffer) override;
    void drawFrame(const uint8_t* buffer, const coreplayer::CameraBitmap& bitmap) override;
    bool uploadFrame(const uint8_t* buffer, coreplayer::CameraFrameConsumer& consumer) override;
    bool copyRect(const uint8_t* buffer, const coreplayer::CameraRect& rect, uint32_t* destination) override;
    void* displayTarget(coreplayer::View* view) override;
    int32_t loadPercent() override { return 1; }
    void poll() override {}

    // Called by the manager: an active camera stops its session and waits; a suspended
    // one starts again.
    void suspend();
    void resume();
    bool isActive() const { return active; }
    bool isSuspended() const { return suspended; }

    // The flips follow the interface orientation in mode 1 (the mode a camera starts in).
    void setOrientationMode(int32_t mode) { orientationMode = mode; }
    bool flipsVertically() const { return flipVertical; }
    bool flipsHorizontally() const { return flipHorizontal; }

    // The frame-queue thread.
    void onSampleBuffer(const host::CMSampleBuffer& buffer);

private:
    void stop();
    void updateOrientation();
    void applyPreset();
    void configureFocus();
    bool runSession(int32_t frameRate);
    void applyFrameRate(int32_t frameRate);
    // Stops the session; call without `lock`, after `active` was cleared under it.
    void stopSession();
    void forgetOrientation();
    void addMode(int32_t width, int32_t height, int32_t fps);

    host::AVCaptureDevice device;
    coreplayer::CoreCamera& core;
    IOSPlatformCameraManager* manager;
    // Touched by the frame-queue thread under `lock`.
    bool active = false;
    bool suspended = false;
    std::recursive_mutex lock;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool orientationLocked = false;
    int32_t orientationMode = 1;
    int64_t lastOrientation = 0;
    host::AVCaptureSession captureSession;
    // The newest frame as it came (rows `newestRowBytes` apart), under `lock`.
    std::vector<uint8_t> newest;
    int32_t newestWidth = 0;
    int32_t newestHeight = 0;
    int32_t newestRowBytes = 0;
};

}  // namespace ios
