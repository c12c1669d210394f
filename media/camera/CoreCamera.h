#pragma once
// The platform-independent half of one capture device: the settings scripts give it
// (mode, quality, motion level, key frame interval, loopback), the choice of a native
// mode for a requested size and rate, the capture started and stopped by its user
// count, two frame buffers, and the pacing of frames against a capture rate.
//
// Double buffering: `frontIndex` names the buffer that holds the newest complete frame.
// The player thread fills the other (the back buffer) from the platform and then flips
// `frontIndex`; readers take the front buffer shared. A buffer's state (0 free, -1 one
// writer, n > 0 readers) changes only under that buffer's lock, and a `FrameBufferLock`
// that cannot have the buffer gives up at once: nobody waits inside a buffer lock.
//
// Threads: the player thread calls the setters (under the camera lock), `addUsers` and
// the buffer reads. The capture thread calls `frameArrived`, which takes no camera lock
// and touches only the history, `lastFrameTime` and `captureRate`, holding the back
// buffer exclusively. The platform stops its frame callback before `stopCapture` frees
// the buffers, so no `frameArrived` runs after `stopCapture`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/camera/CameraMode.h"
#include "media/camera/FrameRateHistory.h"

namespace coreplayer {

class PlatformCamera;

// Copies byteCount / 4 pixels of 32 bits so that the last source pixel comes first: a
// mirrored row (or, over a whole frame, a frame turned by half a turn).
void copyPixelsReversed(uint8_t* destination, const uint8_t* source, size_t byteCount);

// The settings in the order the frame encoder reads them.
struct CameraSettings {
    int32_t keyFrameInterval = 15;
    int32_t bandwidth = 16384;
    int32_t motionLevel = 50;
    int32_t motionTimeout = 2000;
    int32_t quality = 0;
    bool loopback = false;
};

class CoreCamera {
public:
    static constexpr int32_t kMaxSide = 1920;
    static constexpr double kMaxFps = 60;
    static constexpr int32_t kDefaultMotionTimeout = 2000;
    static constexpr uint8_t kLoopbackCodec = 2;  // Sorenson
    static constexpr uint8_t kRawCodec = 0;

    // A scoped hold on one frame buffer; `acquired` says whether it was had.
    class FrameBufferLock {
    public:
        FrameBufferLock(CoreCamera& camera, int32_t index, bool exclusive);
        ~FrameBufferLock();
        FrameBufferLock(const FrameBufferLock&) = delete;
        FrameBufferLock& operator=(const FrameBufferLock&) = delete;
        bool acquired() const { return m_acquired; }

    private:
        CoreCamera& m_camera;
        int32_t m_index;
        bool m_exclusive;
        bool m_acquired = false;
    };

    explicit CoreCamera(std::string indexString);
    ~CoreCamera();
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    void init(PlatformCamera* platformCamera);

    void setMode(int32_t width, int32_t height, bool favorArea, double fps);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t level, int32_t timeout);
    void setKeyFrameInterval(int32_t interval);
    void setLoopback(bool on);
    void addUsers(int32_t delta);
    void startCapture();
    void stopCapture(int32_t flag);
    // The capture thread, once per platform frame.
    void frameArrived(bool adaptive);

    // The player thread: the platform's newest frame into the back buffer, which then
    // becomes the front one. False when no newer frame came or the buffer is held.
    bool takeNewFrame(uint64_t& lastFrameTaken);

    std::recursive_mutex& lock() { return m_lock; }
    const std::string& name() const { return m_name; }
    // The device list renumbers its cameras (player thread).
    void setName(std::string name) { m_name = std::move(name); }
    PlatformCamera* platform() const { return m_platform; }
    const CameraSettings& settings() const { return m_settings; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    double fps() const { return m_fps; }
    double captureRate() const { return m_captureRate.load(); }
    bool favorArea() const { return m_favorArea; }
    bool capturing() const { return m_capturing; }
    int32_t userCount() const { return m_userCount; }
    uint64_t modeGeneration() const { return m_modeGeneration; }
    uint64_t lastFrameTime() const { return m_lastFrameTime.load(); }
    const std::optional<CameraMode>& chosenMode() const { return m_chosenMode; }
    // The last request handed to the platform.
    const CameraModeRequest& lastRequest() const { return m_lastRequest; }
    // The platform fills it on the first mode request.
    std::vector<CameraMode>& modes() { return m_modes; }
    int32_t bytesPerPixel() const { return m_bytesPerPixel; }
    void setBytesPerPixel(int32_t bytes) { m_bytesPerPixel = bytes; }
    int32_t frontIndex() const { return m_frontIndex.load(); }
    // The front buffer, null while the capture is stopped.
    const uint8_t* frontBuffer() const { return m_buffers[m_frontIndex.load()].get(); }
    FrameRateHistory& frameHistory() { return m_frameHistory; }

    // The native mode the selection picks for a request; none without modes.
    static std::optional<size_t> chooseMode(std::vector<CameraMode>& modes, const CameraModeRequest& request);
    // A mode's size cut to the request's aspect ratio.
    static void fitAspect(const CameraMode& mode, const CameraModeRequest& request, int32_t& width,
                          int32_t& height);
    static double areaScore(const CameraMode& mode, const CameraModeRequest& request);
    static double rateScore(const CameraMode& mode, const CameraModeRequest& request);

private:
    void allocateFrameBuffers();
    void freeBuffers();
    void releaseBuffer(int32_t index, bool exclusive);

    std::mutex m_eventLock;
    std::condition_variable m_bufferFreed;
    std::recursive_mutex m_lock;
    std::string m_name;
    bool m_capturing = false;
    CameraSettings m_settings;
    int32_t m_userCount = 0;
    uint64_t m_modeGeneration = 0;
    std::vector<CameraMode> m_modes;
    std::optional<CameraMode> m_chosenMode;
    CameraModeRequest m_lastRequest;
    int32_t m_width = -1;
    int32_t m_height = -1;
    double m_fps = -1;
    bool m_favorArea = true;
    std::atomic<double> m_captureRate{0};
    FrameRateHistory m_frameHistory;
    std::atomic<uint64_t> m_lastFrameTime{0};
    std::unique_ptr<uint8_t[]> m_buffers[2];
    size_t m_bufferSize = 0;
    int32_t m_bytesPerPixel = 3;
    bool m_buffersOwned = true;
    std::mutex m_bufferLocks[2];
    int32_t m_bufferStates[2] = {0, 0};
    std::atomic<int32_t> m_frontIndex{0};
    PlatformCamera* m_platform = nullptr;
};

}  // namespace coreplayer
