#pragma once
// One capture session: its preset, its input device, the video output's settings (pixel
// format, late-frame discarding, the connection's minimum frame duration) and the
// delegate that receives each captured frame. There is no camera: while the session
// runs, its frame-queue thread makes numbered frames at the granted rate on the clock
// source (frame n is due n frame intervals after `startRunning`) and hands each to the
// delegate on that thread, while the input's device is in the device list (an unplugged
// device delivers nothing). A frame is the preset's size (`presetSize`) in pixels of 4
// bytes in the output's pixel format, rows top to bottom; in BGRA pixel (x, y) of frame n
// is B = x mod 256, G = y mod 256, R = n mod 256, A = 255. Frames are numbered from 1.
//
// The granted rate is the inverse of the connection's minimum frame duration when one is
// set, else of the device's active minimum frame duration, else the top of the device's
// first frame rate range; it is kept inside that range, and is at least 1.
//
// Threads: the delegate runs on the frame-queue thread only; every other call comes from
// the owner's thread. `stopRunning` wakes the thread and joins it, so once it returns no
// delegate call is running or will run. The settings take effect at the next start; the
// input device is read at the start and must outlive the session's use of it.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/avfoundation/AVCaptureDevice.h"
#include "host/corevideo/CVPixelFormatType.h"

namespace host {

struct CMSampleBuffer {
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    uint64_t frameNumber = 0;
    uint64_t presentationNanos = 0;  // the clock source's time of capture
    const uint8_t* data = nullptr;
};

class AVCaptureSession {
public:
    using SampleBufferDelegate = std::function<void(const CMSampleBuffer& buffer)>;

    AVCaptureSession();
    ~AVCaptureSession();
    AVCaptureSession(const AVCaptureSession&) = delete;
    AVCaptureSession& operator=(const AVCaptureSession&) = delete;

    struct Size {
        int32_t width = 0;
        int32_t height = 0;
    };
    // The frame size of a preset; none for a name that is no preset.
    static Size presetSize(const std::string& preset);

    // Any preset (a preset's size does not depend on the device here).
    bool canSetSessionPreset(const std::string& preset) const { return presetSize(preset).width > 0; }
    void setSessionPreset(const std::string& preset);
    const std::string& sessionPreset() const { return preset; }
    // False, and nothing added, for a device without an input or while one is added.
    bool addInput(const AVCaptureDevice& device);
    void removeInput() { input = nullptr; }
    const AVCaptureDevice* inputDevice() const { return input; }

    // ----- the video output and its connection
    void setPixelFormat(uint32_t format) { pixelFormat = format; }
    uint32_t outputPixelFormat() const { return pixelFormat; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { discardsLateFrames = discards; }
    bool alwaysDiscardsLateVideoFrames() const { return discardsLateFrames; }
    bool isVideoMinFrameDurationSupported() const { return true; }
    void setVideoMinFrameDuration(CMTime duration) { connectionMinFrameDuration = duration; }
    CMTime videoMinFrameDuration() const { return connectionMinFrameDuration; }
    void setSampleBufferDelegate(SampleBufferDelegate delegate);
    bool hasSampleBufferDelegate() const { return bool(delegate); }

    // Nothing without an input.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running; }
    // Of the running capture, or the last one.
    const std::string& deviceID() const { return device; }
    int32_t frameRate() const { return rate; }
    Size frameSize() const { return size; }
    uint64_t framesDelivered() const { return delivered.load(); }

private:
    int32_t grantedRate() const;
    void frameQueue(uint64_t startedAt);
    void fill(std::vector<uint8_t>& pixels, uint64_t frameNumber) const;

    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool stopping = false;  // under mutex
    bool running = false;
    std::string preset = AVCaptureSessionPresetHigh;
    const AVCaptureDevice* input = nullptr;
    CMTime connectionMinFrameDuration;
    bool discardsLateFrames = false;
    // Fixed at the start for the frame-queue thread.
    std::string device;
    Size size;
    int32_t rate = 1;
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    SampleBufferDelegate delegate;
    std::atomic<uint64_t> delivered{0};
    std::thread thread;
};

}  // namespace host
