#pragma once
// What the camera core asks of the platform's half of one capture device (the iOS shell
// supplies it over its capture stand-in). The operations keep the platform's slot order.
//
// Frame buffers hold the frame bottom row first (the platform's `copyFrame` turns it
// over, mirroring the rows where the device needs it), 4 bytes per pixel B, G, R, A, so
// `drawFrame` and `copyRect` read buffer row (height - 1 - y) for picture row y.

#include <cstdint>
#include <string>

namespace coreplayer {

class CameraFrameConsumer;
class CoreCamera;
struct CameraModeRequest;
class View;

// A bitmap's pixels as the camera draws them: 32-bit 0xAARRGGBB words, `rowBytes` apart.
struct CameraBitmap {
    static constexpr int32_t kGpuOnlyFormat = 6;
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t format = 0;
};

// A rectangle in picture pixels, edges xmin <= x < xmax, ymin <= y < ymax, already inside
// the capture.
struct CameraRect {
    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int32_t width() const { return xmax - xmin; }
    int32_t height() const { return ymax - ymin; }
    bool isEmpty() const { return xmax <= xmin || ymax <= ymin; }
};

class PlatformCamera {
public:
    virtual ~PlatformCamera() = default;
    // The device's localized name, "Default Camera" when it has none.
    virtual std::string getName() = 0;
    // "front", "back" or "unknown".
    virtual std::string position() = 0;
    virtual void prepare() = 0;
    // Stops the capture.
    virtual void release() = 0;
    virtual void startCapture() = 0;
    virtual void stopCapture(int32_t flag) = 0;
    // Fills the core's mode list from the device's modes on the first request.
    virtual void requestMode(const CameraModeRequest& request) = 0;
    // Copies the newest frame into `buffer` (the core's size) and sets the core's bytes
    // per pixel.
    virtual void copyFrame(uint8_t* buffer) = 0;
    // Rows of the buffer into the bitmap, the buffer's last row first, min(bitmap,
    // capture) in each direction, no scaling; a GPU-only bitmap is left unchanged.
    virtual void drawFrame(const uint8_t* buffer, const CameraBitmap& bitmap) = 0;
    // Hands `consumer` the buffer's picture, its top row (the buffer's last) first; false
    // when there is none to hand.
    virtual bool uploadFrame(const uint8_t* buffer, CameraFrameConsumer& consumer) = 0;
    // The rectangle's pixels as 0xFFRRGGBB words, rows top to bottom, into `destination`.
    virtual bool copyRect(const uint8_t* buffer, const CameraRect& rect, uint32_t* destination) = 0;
    // A stage plane of the view on which the platform shows the camera itself, or none.
    virtual void* displayTarget(View* view) = 0;
    virtual int32_t loadPercent() = 0;
    virtual void poll() = 0;
};

}  // namespace coreplayer
