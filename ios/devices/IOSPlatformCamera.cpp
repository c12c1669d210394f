#include "ios/devices/IOSPlatformCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ios/devices/IOSPlatformCameraManager.h"
#include "media/camera/CameraMode.h"
#include "media/camera/CoreCamera.h"

namespace ios {

IOSPlatformCamera::IOSPlatformCamera(host::AVCaptureDevice captureDevice, coreplayer::CoreCamera& camera,
                                     IOSPlatformCameraManager* cameraManager)
    : device(std::move(captureDevice)), core(camera), manager(cameraManager) {
    captureSession.setSampleBufferDelegate(
        [this](const host::CMSampleBuffer& buffer) { onSampleBuffer(buffer); });
}

IOSPlatformCamera::~IOSPlatformCamera() {
    captureSession.stopRunning();
}

std::string IOSPlatformCamera::getName() {
    return device.localizedName.empty() ? "Default Camera" : device.localizedName;
}

std::string IOSPlatformCamera::position() {
    switch (device.position) {
        case host::AVCaptureDevicePositionFront:
            return "front";
        case host::AVCaptureDevicePositionBack:
            return "back";
        default:
            return "unknown";
    }
}

void IOSPlatformCamera::release() {
    captureSession.stopRunning();
}

// The session captures in the device format of the chosen mode, at the granted rate
// rounded up to whole frames per second.
void IOSPlatformCamera::runSession() {
    const std::optional<coreplayer::CameraMode>& mode = core.chosenMode();
    if (!mode) return;
    host::AVCaptureDeviceFormat format{mode->width, mode->height, mode->fps};
    captureSession.setInput(device.uniqueID, format, int32_t(std::ceil(core.fps())));
    captureSession.startRunning();
    active = true;
}

void IOSPlatformCamera::startCapture() {
    if (active || suspended) return;
    if (manager) manager->suspendOthers(this);
    runSession();
}

void IOSPlatformCamera::stopCapture(int32_t /*flag*/) {
    suspended = false;
    captureSession.stopRunning();
    if (!active) return;
    active = false;
    if (manager) manager->resumeOther(this);
}

void IOSPlatformCamera::suspend() {
    if (!active || suspended) return;
    active = false;
    captureSession.stopRunning();
    suspended = true;
}

void IOSPlatformCamera::resume() {
    if (!suspended) return;
    suspended = false;
    startCapture();
}

void IOSPlatformCamera::requestMode(const coreplayer::CameraModeRequest& /*request*/) {
    std::vector<coreplayer::CameraMode>& modes = core.modes();
    if (!modes.empty()) return;
    for (const host::AVCaptureDeviceFormat& format : device.formats)
        modes.push_back({format.width, format.height, format.maxFrameRate, false});
}

void IOSPlatformCamera::onSampleBuffer(const host::CMSampleBuffer& buffer) {
    if (buffer.pixelFormat != host::kCVPixelFormatType_32BGRA || !buffer.data) return;
    std::lock_guard<std::mutex> hold(lock);
    newestWidth = buffer.width;
    newestHeight = buffer.height;
    newest.resize(size_t(buffer.width) * size_t(buffer.height) * 4);
    for (int32_t y = 0; y < buffer.height; ++y)
        std::memcpy(newest.data() + size_t(y) * size_t(buffer.width) * 4,
                    buffer.data + size_t(y) * size_t(buffer.bytesPerRow), size_t(buffer.width) * 4);
    core.frameArrived(true);
}

// The centre of the capture at the core's size, bottom row first; a front camera's rows
// are mirrored. A capture larger than the core's size is cut around its centre; a smaller
// one is placed in the middle, and the border keeps what the buffer held.
void IOSPlatformCamera::copyFrame(uint8_t* buffer) {
    std::lock_guard<std::mutex> hold(lock);
    const int32_t width = core.width(), height = core.height();
    const size_t rowBytes = size_t(width) * 4, sourceRowBytes = size_t(newestWidth) * 4;
    const int32_t rows = std::min(height, newestHeight);
    const size_t copied = std::min(rowBytes, sourceRowBytes);
    const size_t sourceX = newestWidth > width ? (size_t(newestWidth - width) * 2) & ~size_t(3) : 0;
    const int32_t sourceY = newestHeight > height ? (newestHeight - height) / 2 : 0;
    const size_t destinationX = newestWidth <= width ? (size_t(width - newestWidth) * 2) & ~size_t(3) : 0;
    const int32_t destinationY = newestHeight <= height ? (height - newestHeight) / 2 : 0;
    const bool mirrored = device.position == host::AVCaptureDevicePositionFront;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = newest.data() + size_t(sourceY + y) * sourceRowBytes + sourceX;
        uint8_t* to = buffer + size_t(height - 1 - (destinationY + y)) * rowBytes + destinationX;
        if (mirrored)
            coreplayer::copyPixelsReversed(to, from, copied);
        else
            std::memcpy(to, from, copied);
    }
    core.setBytesPerPixel(4);
}

void IOSPlatformCamera::drawFrame(const uint8_t* buffer, const coreplayer::CameraBitmap& bitmap) {
    if (!buffer || !bitmap.bits || bitmap.format == coreplayer::CameraBitmap::kGpuOnlyFormat) return;
    std::lock_guard<std::mutex> hold(lock);
    const int32_t height = core.height();
    const int32_t rows = std::min(bitmap.height, height);
    const size_t copied = size_t(std::min(bitmap.width, core.width())) * 4;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(bitmap.bits + size_t(y) * size_t(bitmap.rowBytes),
                    buffer + size_t(height - 1 - y) * size_t(core.width()) * 4, copied);
}

bool IOSPlatformCamera::drawFrameToTarget(const uint8_t* /*buffer*/, void* /*target*/) {
    return false;
}

bool IOSPlatformCamera::copyRect(const uint8_t* buffer, const coreplayer::CameraRect& rect,
                                 uint32_t* destination) {
    const int32_t width = core.width(), height = core.height();
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        const uint8_t* row = buffer + size_t(height - 1 - y) * size_t(width) * 4;
        for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + size_t(x) * 4, 4);
            *destination++ = pixel | 0xFF000000u;
        }
    }
    return true;
}

void* IOSPlatformCamera::displayTarget(coreplayer::View* /*view*/) {
    return nullptr;
}

}  // namespace ios
