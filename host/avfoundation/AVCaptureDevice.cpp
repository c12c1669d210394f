#include "host/avfoundation/AVCaptureDevice.h"

#include <mutex>

namespace host {

namespace {

std::vector<AVCaptureDevice> defaultDevices() {
    const std::vector<AVCaptureDeviceFormat> back = {
        {192, 144, 30}, {352, 288, 30}, {640, 480, 30}, {1280, 720, 30}, {1920, 1080, 30}};
    const std::vector<AVCaptureDeviceFormat> front = {{192, 144, 30}, {640, 480, 30}, {1280, 720, 30}};
    return {{"0", "Back Camera", AVCaptureDevicePositionBack, back},
            {"1", "Front Camera", AVCaptureDevicePositionFront, front}};
}

struct CaptureDeviceState {
    std::mutex lock;
    std::vector<AVCaptureDevice> devices = defaultDevices();
    AVAuthorizationStatus video = AVAuthorizationStatusAuthorized;
    AVAuthorizationStatus audio = AVAuthorizationStatusAuthorized;
    bool requestAnswer = true;

    AVAuthorizationStatus& statusOf(AVMediaType type) { return type == AVMediaType::kVideo ? video : audio; }
};

CaptureDeviceState& state() {
    static CaptureDeviceState shared;
    return shared;
}

}  // namespace

std::vector<AVCaptureDevice> AVCaptureDevice::devices() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().devices;
}

void AVCaptureDevice::setDevices(std::vector<AVCaptureDevice> devices) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().devices = std::move(devices);
}

void AVCaptureDevice::resetDevices() {
    setDevices(defaultDevices());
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
        AVAuthorizationStatus& status = state().statusOf(type);
        if (status == AVAuthorizationStatusNotDetermined)
            status = state().requestAnswer ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
        granted = status == AVAuthorizationStatusAuthorized;
    }
    if (handler) handler(granted);
}

void AVCaptureDevice::setRequestAnswer(bool granted) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().requestAnswer = granted;
}

void AVCaptureDevice::resetAuthorization() {
    std::lock_guard<std::mutex> hold(state().lock);
    state().video = AVAuthorizationStatusAuthorized;
    state().audio = AVAuthorizationStatusAuthorized;
    state().requestAnswer = true;
}

}  // namespace host
