/*
 * Runs one capture device through a session and turns its frames into the buffers the core asks
 * for. Frames come in on the session's own thread and stop at `newest`; the player thread takes
 * them out through `copyFrame`, which lays a buffer out bottom row first, and the draw, upload and
 * rectangle copies undo that order. `active` and `suspended` decide what a start, stop, suspend or
 * resume does, and they change only under `lock`.
 */
#include "ios/devices/IOSPlatformCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/uikit/UIDevice.h"
#include "ios/devices/IOSPlatformCameraManager.h"
#include "media/camera/CameraFrameConsumer.h"
#include "media/camera/CameraMode.h"
#include "media/camera/CoreCamera.h"

namespace ios {

namespace {

// The presets a device may offer, with the size each mode reports for it.
struct PresetMode {
    const char* preset;
    int32_t width, height;
};
// The sizes must agree with `presetForMode`, which finds the preset again by size alone. `addMode`
// puts each entry in front, so a device with all four lists 194x144, 480x360, 640x480, 1280x720.
constexpr PresetMode kPresetModes[] = {
    {host::AVCaptureSessionPreset1280x720, 1280, 720},
    {host::AVCaptureSessionPreset640x480, 640, 480},
    {host::AVCaptureSessionPresetMedium, 480, 360},
    {host::AVCaptureSessionPresetLow, 194, 144},
};

constexpr int32_t kMaxModeRate = 1000;
constexpr int32_t kRateForNegative = 15;

}  // namespace

// A 480x360 mode and the 0x0 passed when no mode is chosen both end at Medium.
const char* IOSPlatformCamera::presetForMode(int32_t width, int32_t height) {
    if (width == 1280 && height == 720) return host::AVCaptureSessionPreset1280x720;
    if (width == 640 && height == 480) return host::AVCaptureSessionPreset640x480;
    if (width == 194 && height == 144) return host::AVCaptureSessionPresetLow;
    return host::AVCaptureSessionPresetMedium;
}

IOSPlatformCamera::IOSPlatformCamera(host::AVCaptureDevice captureDevice, coreplayer::CoreCamera& camera,
                                     IOSPlatformCameraManager* cameraManager)
    : device(std::move(captureDevice)), core(camera), manager(cameraManager) {
    captureSession.setSampleBufferDelegate(
        [this](const host::CMSampleBuffer& buffer) { onSampleBuffer(buffer); });
}

IOSPlatformCamera::~IOSPlatformCamera() {
    // Joins the frame thread while the members are still whole: `newest` is declared after
    // `captureSession` and would otherwise be destroyed first, with a callback perhaps still
    // writing to it.
    captureSession.stopRunning();
}

std::string IOSPlatformCamera::getName() {
    // The fallback also counts as the device's identity in the manager's rescan, which compares
    // these names.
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
    stop();
}

void IOSPlatformCamera::stopCapture(int32_t /*flag*/) {
    stop();
}

// ----- start and stop

// The others are suspended outside this camera's lock: no camera's lock is held while
// another's is taken.
void IOSPlatformCamera::startCapture() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // `resume` clears `suspended` before it calls in here, so a suspended camera starts only
        // by that way.
        if (active || suspended) return;
        updateOrientation();
    }
    if (manager) manager->suspendOthers(this);
    bool started;
    {
        // Frames may arrive as soon as the session runs, but `onSampleBuffer` waits for this lock,
        // so the first one already finds `active` set.
        std::lock_guard<std::recursive_mutex> hold(lock);
        applyPreset();
        configureFocus();
        const std::optional<coreplayer::CameraMode>& mode = core.chosenMode();
        started = runSession(mode ? mode->fps : 0);
        active = started;
    }
    if (!started) stop();
}

void IOSPlatformCamera::applyPreset() {
    const std::optional<coreplayer::CameraMode>& mode = core.chosenMode();
    const char* preset = presetForMode(mode ? mode->width : 0, mode ? mode->height : 0);
    // A refused preset leaves the session with the one it had; the capture still starts, and
    // `copyFrame` fits the size that arrives.
    if (captureSession.canSetSessionPreset(preset)) captureSession.setSessionPreset(preset);
}

// Continuous auto focus where the device has it, else a single auto focus.
void IOSPlatformCamera::configureFocus() {
    if (!device.lockForConfiguration()) return;
    if (device.isFocusModeSupported(host::AVCaptureFocusModeContinuousAutoFocus))
        device.setFocusMode(host::AVCaptureFocusModeContinuousAutoFocus);
    else if (device.isFocusModeSupported(host::AVCaptureFocusModeAutoFocus))
        device.setFocusMode(host::AVCaptureFocusModeAutoFocus);
    device.unlockForConfiguration();
}

// The device's input and a BGRA output that drops late frames, at the mode's rate.
bool IOSPlatformCamera::runSession(int32_t frameRate) {
    if (!captureSession.addInput(device)) return false;
    // The copies below count on four bytes a pixel, and only BGRA frames are announced to the
    // core.
    captureSession.setPixelFormat(host::kCVPixelFormatType_32BGRA);
    captureSession.setAlwaysDiscardsLateVideoFrames(true);
    applyFrameRate(frameRate);
    captureSession.startRunning();
    return true;
}

// Older systems limit the output connection's rate; newer ones the device's, kept inside
// the active format's first range.
void IOSPlatformCamera::applyFrameRate(int32_t frameRate) {
    if (host::UIDevice::currentDevice().systemVersionValue() < 7.0) {
        if (captureSession.isVideoMinFrameDurationSupported())
            captureSession.setVideoMinFrameDuration(host::CMTimeMake(1, frameRate));
        return;
    }
    if (!device.lockForConfiguration()) return;
    // A minimum frame duration of 1/rate second is a ceiling on the rate. With a range of 2 to 30,
    // a request for 60 becomes 30 and one for 1 becomes 2, while 24 passes unchanged. A maximum of
    // 29.97 is cut to 29, which stays under the limit.
    int32_t rate = frameRate;
    if (!device.videoSupportedFrameRateRanges.empty()) {
        const host::AVFrameRateRange& range = device.videoSupportedFrameRateRanges.front();
        if (frameRate > range.maxFrameRate)
            rate = int32_t(std::trunc(range.maxFrameRate));
        else if (frameRate < range.minFrameRate)
            rate = int32_t(std::trunc(range.minFrameRate));
    }
    device.setActiveVideoMinFrameDuration(host::CMTimeMake(1, rate));
    device.unlockForConfiguration();
}

void IOSPlatformCamera::stop() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // Cleared even when the camera isn't active, so that a suspended camera, once stopped, is
        // no longer a candidate for `resumeOther`.
        suspended = false;
        if (!active) return;
        active = false;
        forgetOrientation();
    }
    // Stopping waits for the frame thread, which may itself be waiting for `lock` in
    // `onSampleBuffer`, so holding the lock here would deadlock. The manager is called last, so
    // another camera resumes only after this session has stopped.
    stopSession();
    if (manager) manager->resumeOther(this);
}

void IOSPlatformCamera::stopSession() {
    captureSession.stopRunning();
    // `runSession` adds the input afresh at each start.
    captureSession.removeInput();
}

void IOSPlatformCamera::forgetOrientation() {
    flipVertical = flipHorizontal = orientationLocked = false;
    // No valid orientation equals 0, so the next start works the flips out again.
    lastOrientation = 0;
}

// Unlike `stop`, this doesn't call the manager: another camera is about to start, and resuming a
// third one here would work against it.
void IOSPlatformCamera::suspend() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!active || suspended) return;
        active = false;
        forgetOrientation();
        suspended = true;
    }
    stopSession();
}

void IOSPlatformCamera::resume() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!suspended) return;
        suspended = false;
    }
    startCapture();
}

// ----- modes

// A list already made only takes the request's rate; otherwise the supported presets
// are listed, each new one at the front.
void IOSPlatformCamera::requestMode(const coreplayer::CameraModeRequest& request) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::vector<coreplayer::CameraMode>& modes = core.modes();
    if (!modes.empty()) {
        for (coreplayer::CameraMode& mode : modes) mode.fps = request.fps;
        return;
    }
    for (const PresetMode& preset : kPresetModes)
        if (device.supportsAVCaptureSessionPreset(preset.preset))
            addMode(preset.width, preset.height, request.fps);
}

void IOSPlatformCamera::addMode(int32_t width, int32_t height, int32_t fps) {
    // A rate of 2000 becomes 1000 and -5 becomes 15, while 0 passes through.
    if (fps > kMaxModeRate) fps = kMaxModeRate;
    if (fps < 0) fps = kRateForNegative;
    std::vector<coreplayer::CameraMode>& modes = core.modes();
    modes.insert(modes.begin(), coreplayer::CameraMode{width, height, fps, false});
}

// ----- frames

void IOSPlatformCamera::onSampleBuffer(const host::CMSampleBuffer& buffer) {
    if (!buffer.data || buffer.width <= 0 || buffer.height <= 0 || buffer.bytesPerRow <= 0) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!active) return;
    // Whole rows are copied, padding included, because the stride is kept with them: 480 rows of
    // 2560 bytes take 1228800 bytes. A stop doesn't clear the frame, so `copyFrame` can still
    // deliver the last picture.
    newest.assign(buffer.data, buffer.data + size_t(buffer.bytesPerRow) * size_t(buffer.height));
    newestWidth = buffer.width;
    newestHeight = buffer.height;
    newestRowBytes = buffer.bytesPerRow;
    if (buffer.pixelFormat == host::kCVPixelFormatType_32BGRA) core.frameArrived(true);
}

// The flips for the interface orientation, recomputed only when it changed.
void IOSPlatformCamera::updateOrientation() {
    if (orientationLocked) return;
    int64_t orientation = 0;
    if (orientationMode != 1) {
        orientationLocked = true;
    } else {
        orientation = manager ? manager->interfaceOrientation() : 0;
        // An unknown orientation, such as the 0 used without a manager, leaves the last flips in
        // force.
        if (orientation < 1 || orientation > 4 || orientation == lastOrientation) return;
    }
    flipHorizontal = false;
    flipVertical = device.position == host::AVCaptureDevicePositionBack;
    if (orientationLocked) return;
    lastOrientation = orientation;
    // These two orientations turn the picture by 180 degrees, which is both flips at once: a back
    // camera goes from vertical only to horizontal only.
    if (orientation == 2 || orientation == 4) {
        flipVertical = !flipVertical;
        flipHorizontal = !flipHorizontal;
    }
}

// The centre of the newest frame at the core's size. A frame larger than that is cut
// around its centre; a smaller one is placed in the middle, and the border keeps what the
// buffer held. Each row copies min(output row, source stride) bytes, shortened so that
// it stays inside both rows.
void IOSPlatformCamera::copyFrame(uint8_t* buffer) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (newest.empty() || !buffer) return;
    core.setBytesPerPixel(4);
    const int32_t sourceWidth = newestWidth, sourceHeight = newestHeight;
    const size_t sourceRowBytes = size_t(newestRowBytes);
    const int32_t width = core.width(), height = core.height();
    if (width <= 0 || height <= 0) return;
    const size_t rowBytes = size_t(width) * 4;
    updateOrientation();

    const int32_t rows = std::min(height, sourceHeight);
    // Half the surplus width in bytes: (difference / 2) * 4 is difference * 2, and the mask rounds
    // down to a whole pixel. From 1280 to 640 that skips 1280 bytes, or 320 pixels, on the left; a
    // difference of 5 gives 10, cut to 8, or 2 pixels.
    const size_t sourceX = sourceWidth > width ? (size_t(sourceWidth - width) * 2) & ~size_t(3) : 0;
    const int32_t sourceY = sourceHeight > height ? (sourceHeight - height) / 2 : 0;
    const size_t destinationX = sourceWidth <= width ? (size_t(width - sourceWidth) * 2) & ~size_t(3) : 0;
    const int32_t destinationY = sourceHeight <= height ? (height - sourceHeight) / 2 : 0;
    // Keeps the unsigned `sourceRowBytes - sourceX` below from wrapping around to a huge count.
    if (sourceX >= sourceRowBytes) return;
    const size_t copied =
        std::min({rowBytes, sourceRowBytes, rowBytes - destinationX, sourceRowBytes - sourceX}) & ~size_t(3);

    const uint8_t* source = newest.data() + size_t(sourceY) * sourceRowBytes + sourceX;
    uint8_t* destination = buffer + size_t(destinationY) * rowBytes + destinationX;
    // Equal lengths mean that both byte offsets are 0 and the rows touch, so one pass can take the
    // whole block. Both flips together are the same as reversing the order of all its pixels; a
    // single flip still needs the row loop.
    if (copied == sourceRowBytes && sourceRowBytes == rowBytes) {
        const size_t block = size_t(rows) * rowBytes;
        if (!flipVertical && !flipHorizontal) {
            std::memcpy(destination, source, block);
            return;
        }
        if (flipVertical && flipHorizontal) {
            coreplayer::copyPixelsReversed(destination, source, block);
            return;
        }
    }
    for (int32_t row = 0; row < rows; ++row) {
        // With a vertical flip and 480 rows, buffer row 0 takes source row 479 and buffer row 479
        // takes source row 0, which puts the capture's top at the picture's top.
        const uint8_t* from = source + size_t(flipVertical ? rows - 1 - row : row) * sourceRowBytes;
        uint8_t* to = destination + size_t(row) * rowBytes;
        if (flipHorizontal)
            coreplayer::copyPixelsReversed(to, from, copied);
        else
            std::memcpy(to, from, copied);
    }
}

// Picture row y into bitmap row y: a bitmap smaller than the picture shows its top left.
void IOSPlatformCamera::drawFrame(const uint8_t* buffer, const coreplayer::CameraBitmap& bitmap) {
    if (!buffer || !bitmap.bits || bitmap.format == coreplayer::CameraBitmap::kGpuOnlyFormat) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    const int32_t height = core.height();
    const size_t bufferRowBytes = size_t(core.width()) * size_t(core.bytesPerPixel());
    const int32_t rows = std::min(bitmap.height, height);
    // The bytes go over unconverted, so the bitmap's pixels must have the core's size and layout.
    const size_t copied = size_t(std::min(bitmap.width, core.width())) * size_t(core.bytesPerPixel());
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(bitmap.bits + size_t(y) * size_t(bitmap.rowBytes),
                    buffer + size_t(height - 1 - y) * bufferRowBytes, copied);
}

// The picture's top row is the buffer's last; each next row lies one buffer row before.
bool IOSPlatformCamera::uploadFrame(const uint8_t* buffer, coreplayer::CameraFrameConsumer& consumer) {
    const int32_t width = core.width(), height = core.height();
    if (!buffer || width <= 0 || height <= 0) return false;
    const int64_t rowBytes = int64_t(width) * core.bytesPerPixel();
    // The negative stride lets the consumer walk backwards through the buffer: 640x480 at four
    // bytes a pixel starts at byte 1226240 and steps by -2560.
    consumer.upload(buffer + (height - 1) * rowBytes, -rowBytes, 0);
    return true;
}

// Picture row y is buffer row (height - 1 - y); every pixel comes out opaque.
bool IOSPlatformCamera::copyRect(const uint8_t* buffer, const coreplayer::CameraRect& rect,
                                 uint32_t* destination) {
    const int32_t height = core.height();
    const size_t bytesPerPixel = size_t(core.bytesPerPixel());
    const size_t bufferRowBytes = size_t(core.width()) * bytesPerPixel;
    // The maximum edges are excluded and the rows are packed without gaps, so `destination` needs
    // (xmax - xmin) * (ymax - ymin) words. The rectangle must lie inside the picture.
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        const uint8_t* row = buffer + size_t(height - 1 - y) * bufferRowBytes;
        for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
            // Bytes 0x10, 0x20, 0x30 in blue, green, red order become 0xFF302010.
            const uint8_t* pixel = row + size_t(x) * bytesPerPixel;
            *destination++ = 0xFF000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
        }
    }
    return true;
}

void* IOSPlatformCamera::displayTarget(coreplayer::View* /*view*/) {
    return nullptr;
}

}  // namespace ios
