#pragma once
// One capture session: a device, its active format and frame rate, and the delegate
// that receives each captured frame. There is no camera: while the session runs, its
// frame-queue thread makes numbered frames at the granted rate on the clock source
// (frame n is due n frame intervals after `startRunning`) and hands each to the
// delegate on that thread. A frame is `width` x `height` pixels of 4 bytes in the
// session's pixel format, rows top to bottom; in BGRA pixel (x, y) of frame n is
// B = x mod 256, G = y mod 256, R = n mod 256, A = 255. Frames are numbered from 1.
//
// Threads: the delegate runs on the frame-queue thread only; every other call comes from
// the owner's thread. `stopRunning` wakes the thread and joins it, so once it returns no
// delegate call is running or will run. The settings take effect at the next start.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/avfoundation/AVCaptureDevice.h"

namespace host {

constexpr uint32_t kCVPixelFormatType_32BGRA = 0x42475241;                       // 'BGRA'
constexpr uint32_t kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = 0x34323066;  // '420f'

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

    // The device's format to capture in and the frame rate granted (at most the
    // format's; below 1 counts as 1).
    void setInput(const std::string& uniqueID, const AVCaptureDeviceFormat& format, int32_t frameRate);
    void setPixelFormat(uint32_t format) { pixelFormat = format; }
    void setSampleBufferDelegate(SampleBufferDelegate delegate);
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running; }
    const std::string& deviceID() const { return device; }
    int32_t frameRate() const { return rate; }
    uint64_t framesDelivered() const { return delivered.load(); }

private:
    void frameQueue(uint64_t startedAt);
    void fill(std::vector<uint8_t>& pixels, uint64_t frameNumber) const;

    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool stopping = false;  // under mutex
    bool running = false;
    std::string device;
    AVCaptureDeviceFormat format;
    int32_t rate = 1;
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    SampleBufferDelegate delegate;
    std::atomic<uint64_t> delivered{0};
    std::thread thread;
};

}  // namespace host
