/*
 * Keeps one process-wide list of capture devices and one authorization state per medium, and
 * implements the configuration calls made on a single device value. The static calls go through
 * the shared object returned by `state()` and take its lock, which is not recursive, so none of
 * them calls another while holding it. Device values leave the list as copies: configuring one
 * changes neither the list nor other copies. Focus and frame duration changes need a held
 * configuration lock, so `lockForConfiguration` comes first and its result matters.
 */
#include "host/avfoundation/AVCaptureDevice.h"

#include <algorithm>
#include <mutex>

namespace host {

namespace {

// The back camera focuses by itself; the front one has a fixed focus and no 1280 x 720.
// Both capture 2 to 30 frames a second.
std::vector<AVCaptureDevice> defaultDevices() {
    AVCaptureDevice back;
    back.uniqueID = "0";
    back.localizedName = "Back Camera";
    back.position = AVCaptureDevicePositionBack;
    back.sessionPresets = {AVCaptureSessionPresetHigh, AVCaptureSessionPresetMedium,
                           AVCaptureSessionPresetLow, AVCaptureSessionPreset640x480,
                           AVCaptureSessionPreset1280x720};
    back.focusModes = {AVCaptureFocusModeLocked, AVCaptureFocusModeAutoFocus,
                       AVCaptureFocusModeContinuousAutoFocus};
    AVCaptureDevice front;
    front.uniqueID = "1";
    front.localizedName = "Front Camera";
    front.position = AVCaptureDevicePositionFront;
    front.sessionPresets = {AVCaptureSessionPresetHigh, AVCaptureSessionPresetMedium,
                            AVCaptureSessionPresetLow, AVCaptureSessionPreset640x480};
    front.focusModes = {AVCaptureFocusModeLocked};
    // A session without a minimum frame duration set runs at the top of the first range, so both
    // cameras then give 30 frames a second.
    back.videoSupportedFrameRateRanges.push_back({2, 30});
    front.videoSupportedFrameRateRanges.push_back({2, 30});
    return {back, front};
}

struct CaptureDeviceState {
    std::mutex lock;
    std::vector<AVCaptureDevice> devices = defaultDevices();
    AVAuthorizationStatus video = AVAuthorizationStatusAuthorized;
    AVAuthorizationStatus audio = AVAuthorizationStatusAuthorized;
    bool requestAnswer = true;

    // Returns a reference into the shared state, so the caller must hold `lock` for as long as it
    // uses it.
    AVAuthorizationStatus& statusOf(AVMediaType type) { return type == AVMediaType::kVideo ? video : audio; }
};

CaptureDeviceState& state() {
    // Built on first use, which C++ makes thread-safe, so no caller depends on the initialization
    // order of globals.
    static CaptureDeviceState shared;
    return shared;
}

}  // namespace

std::vector<AVCaptureDevice> AVCaptureDevice::devices() {
    // The returned copy is made before `hold` is released, so another thread's `setDevices` cannot
    // change the vector halfway through.
    std::lock_guard<std::mutex> hold(state().lock);
    return state().devices;
}

void AVCaptureDevice::setDevices(std::vector<AVCaptureDevice> devices) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().devices = std::move(devices);
}

void AVCaptureDevice::resetDevices() {
    // The lock is left to `setDevices`; taking it here as well would deadlock.
    setDevices(defaultDevices());
}

// Compares identifiers only, so a copy configured differently from the list's entry still counts
// as connected. Reads the list directly because `devices()` would lock again.
bool AVCaptureDevice::isConnected(const std::string& uniqueID) {
    std::lock_guard<std::mutex> hold(state().lock);
    return std::any_of(state().devices.begin(), state().devices.end(),
                       [&](const AVCaptureDevice& device) { return device.uniqueID == uniqueID; });
}

bool AVCaptureDevice::supportsAVCaptureSessionPreset(const std::string& preset) const {
    return std::find(sessionPresets.begin(), sessionPresets.end(), preset) != sessionPresets.end();
}

bool AVCaptureDevice::isFocusModeSupported(AVCaptureFocusMode mode) const {
    return std::find(focusModes.begin(), focusModes.end(), mode) != focusModes.end();
}

// Locks nest by counting: after two successful calls, one unlock leaves the count at 1 and the
// device still configurable. A refused call leaves the count alone and needs no unlock.
bool AVCaptureDevice::lockForConfiguration() {
    if (!canLockForConfiguration) return false;
    ++configurationLocks;
    return true;
}

void AVCaptureDevice::unlockForConfiguration() {
    // An unlock without a matching lock is ignored, so the count never goes negative and the next
    // lock still takes effect.
    if (configurationLocks > 0) --configurationLocks;
}

void AVCaptureDevice::setFocusMode(AVCaptureFocusMode mode) {
    // Without a lock, or for a mode the device lacks, the old mode stays and the caller gets no
    // sign of it.
    if (configurationLocks > 0 && isFocusModeSupported(mode)) focusMode = mode;
}

void AVCaptureDevice::setActiveVideoMinFrameDuration(CMTime duration) {
    if (configurationLocks > 0) activeVideoMinFrameDuration = duration;
}

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(AVMediaType type) {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().statusOf(type);
}

void AVCaptureDevice::setAuthorizationStatus(AVMediaType type, AVAuthorizationStatus status) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().statusOf(type) = status;
}

void AVCaptureDevice::requestAccessForMediaType(AVMediaType type,
                                                const std::function<void(bool granted)>& handler) {
    bool granted;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        // By reference, so the settled answer is stored and later status queries see it. With
        // `requestAnswer` false, a not-determined state becomes denied and `granted` is false; a
        // restricted state stays restricted and also gives false.
        AVAuthorizationStatus& status = state().statusOf(type);
        if (status == AVAuthorizationStatusNotDetermined)
            status = state().requestAnswer ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
        granted = status == AVAuthorizationStatusAuthorized;
    }
    // Called after the lock's scope has ended, so the handler may itself use the static calls
    // without deadlocking.
    if (handler) handler(granted);
}

void AVCaptureDevice::setRequestAnswer(bool granted) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().requestAnswer = granted;
}

void AVCaptureDevice::resetAuthorization() {
    // One lock covers all three writes, so no other thread sees a half-reset state. The device
    // list is not touched.
    std::lock_guard<std::mutex> hold(state().lock);
    state().video = AVAuthorizationStatusAuthorized;
    state().audio = AVAuthorizationStatusAuthorized;
    state().requestAnswer = true;
}

}  // namespace host
