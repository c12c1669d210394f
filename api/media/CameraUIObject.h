#pragma once
// The native half of a CameraUI: its platform object (none outside the root player or
// without a platform camera interface) and the events through which the platform
// reports a launch's outcome. Every report runs in the object's creation context.
//
// - `requestPermission` outside the root player is IllegalOperationError 3731.
// - `internalLaunch` needs the camera interface's permission (PermissionError 3800
//   naming "CameraUI") and then lets the platform open the camera for the media type;
//   the script half passes only "image" or "video".

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"

namespace coreplayer {
class MediaBufferSource;
class PlatformCameraUI;
}  // namespace coreplayer

namespace Quenvar {

class CameraUIObject : public EventDispatcherObject {
public:
    // The platform's failure codes and the error ids their events carry.
    enum ErrorCode : int32_t { kBusy = 1, kIOError = 2, kUnavailable = 3 };

    CameraUIObject(VTable* vtable, ScriptObject* delegate);
    ~CameraUIObject() override;

    void setPlatform(std::unique_ptr<coreplayer::PlatformCameraUI> platform);
    coreplayer::PlatformCameraUI* platform() const { return m_platform.get(); }

    // ----- the platform's reports
    // An "error" ErrorEvent with the code's text ("busy", "ioError", "unavailable",
    // otherwise empty) and error id (2041, 2038, 2014, otherwise 0).
    void sendError(int32_t code);
    void sendCancel();
    void sendPermissionStatus(uint32_t statusIndex);
    // A "complete" MediaEvent naming a media file; an "ioError" error when a text is
    // missing.
    void sendComplete(const char* uri, const char* mediaType, const char* relativePath);
    // A "complete" MediaEvent over a new InputMediaStream reading `source`; nothing when
    // the stream cannot be made, the "ioError" error without a source.
    void sendCompleteWithStream(std::unique_ptr<coreplayer::MediaBufferSource> source, const char* mediaType);

    // ----- natives
    void requestPermission();
    void internalLaunch(String* mediaType);

private:
    template <class Work>
    void inCreationContext(Work&& work);

    std::unique_ptr<coreplayer::PlatformCameraUI> m_platform;
};

}  // namespace Quenvar
