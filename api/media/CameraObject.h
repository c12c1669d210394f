#pragma once
// The native half of a Camera: the script face of one of the player's camera instances
// (api/media/CameraInstance.h), which it finds again through the legacy Camera
// object it holds. Settings go straight to the instance's device; pixels are read from
// the device's front frame buffer, the newest frame the per-frame update took.
//
// - Every member but `muted`, `index` and `requestPermission` first checks the camera
//   permission: anything but "granted" is PermissionError 3800 naming "Camera".
// - A Camera a script built itself, or one whose device went, has no device: its
//   setters do nothing and its getters answer 0, false or null.
// - The pixel copies act only while the device captures, and only inside the capture:
//   a rectangle partly outside is clipped, one wholly outside copies nothing.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace avm1 {
class ScriptObject;
}

namespace coreplayer {
class CameraInstance;
class CoreCamera;
class CorePlayer;
struct CameraRect;
}  // namespace coreplayer

namespace Quenvar {

class BitmapDataObject;

class CameraObject : public EventDispatcherObject {
public:
    CameraObject(VTable* vtable, ScriptObject* delegate);
    ~CameraObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void bindLegacyObject(avm1::ScriptObject* object);
    avm1::ScriptObject* legacyObject() const { return m_legacy.get(); }
    coreplayer::CameraInstance* instance();
    coreplayer::CoreCamera* getDevice();
    // PermissionError 3800 unless the camera permission is granted.
    void checkPermission() { requireCameraPermission(this); }
    // The same check for any object of a player's core (a stage video attaching a camera).
    static void requireCameraPermission(ScriptObject* caller);
    // The device, once the permission is checked.
    coreplayer::CoreCamera* permittedDevice();

    // ----- natives
    double get_activityLevel();
    int32_t get_bandwidth();
    double get_currentFPS();
    double get_fps();
    int32_t get_height();
    int32_t get_index();
    int32_t get_keyFrameInterval();
    bool get_loopback();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    bool get_muted() { return false; }
    String* get_name();
    String* get_position();
    int32_t get_quality();
    int32_t get_width();
    void setCursor(bool value);
    void setKeyFrameInterval(int32_t keyFrameInterval);
    void setLoopback(bool compress);
    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setMotionLevel(int32_t motionLevel, int32_t timeout);
    void setQuality(int32_t bandwidth, int32_t quality);
    void drawToBitmapData(ScriptObject* destination);
    void copyToByteArray(ScriptObject* rect, ScriptObject* destination);
    void copyToVector(ScriptObject* rect, ScriptObject* destination);
    void requestPermission();

private:
    coreplayer::CorePlayer* player();
    // The device while it captures, else null.
    coreplayer::CoreCamera* capturingDevice();
    // The rectangle's integer edges clipped to the capture.
    coreplayer::CameraRect clippedRect(ScriptObject* rect, const coreplayer::CoreCamera& device);

    Zunder::RCMember<avm1::ScriptObject> m_legacy;
    // gcTrace names m_legacy.
};

}  // namespace Quenvar
