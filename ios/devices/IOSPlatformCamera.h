#pragma once
// This platform's half of one capture device, over the capture stand-in
// (host/avfoundation). Starting the capture runs a capture session in the mode the core
// chose, at the granted rate; each 32-bit BGRA frame the session's frame-queue thread
// hands over is kept as the newest frame and paced by `CoreCamera::frameArrived`, both
// under this camera's lock; frames of other pixel formats are ignored. The player thread
// copies the centre of the newest frame into a frame buffer (`copyFrame`) bottom row
// first, each row mirrored for a front camera, and draws or copies buffers from there.
//
// One camera captures at a time: starting one suspends the camera that captures, and
// stopping it resumes the first suspended camera of the list (`IOSPlatformCameraManager`).
// A suspended camera's core still counts as capturing; only its session is stopped.
//
// Threads: `onSampleBuffer` runs on the frame-queue thread; everything else on the
// player's thread. Stopping the capture joins the frame-queue thread, so no frame arrives
// after `stopCapture` or `release`.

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
    // `manager` (may be null) is told of each start and stop.
    IOSPlatformCamera(host::AVCaptureDevice device, coreplayer::CoreCamera& core,
                      IOSPlatformCameraManager* manager = nullptr);
    ~IOSPlatformCamera() override;

    const host::AVCaptureDevice& captureDevice() const { return device; }
    host::AVCaptureSession& session() { return captureSession; }

    std::string getName() override;
    std::string position() override;
    void prepare() override {}
    void release() override;
    void startCapture() override;
    void stopCapture(int32_t flag) override;
    void requestMode(const coreplayer::CameraModeRequest& request) override;
    void copyFrame(uint8_t* buffer) override;
    void drawFrame(const uint8_t* buffer, const coreplayer::CameraBitmap& bitmap) override;
    bool drawFrameToTarget(const uint8_t* buffer, void* target) override;
    bool copyRect(const uint8_t* buffer, const coreplayer::CameraRect& rect, uint32_t* destination) override;
    void* displayTarget(coreplayer::View* view) override;
    int32_t loadPercent() override { return 1; }
    void poll() override {}

    // Called by the manager: an active camera stops its session and waits; a suspended
    // one starts again.
    void suspend();
    void resume();
    bool isSuspended() const { return suspended; }

    // The frame-queue thread.
    void onSampleBuffer(const host::CMSampleBuffer& buffer);

private:
    void runSession();

    host::AVCaptureDevice device;
    coreplayer::CoreCamera& core;
    IOSPlatformCameraManager* manager;
    bool active = false;
    bool suspended = false;
    host::AVCaptureSession captureSession;
    std::mutex lock;
    // The newest frame, rows top to bottom, under `lock`.
    std::vector<uint8_t> newest;
    int32_t newestWidth = 0;
    int32_t newestHeight = 0;
};

}  // namespace ios
