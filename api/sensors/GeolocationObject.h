#pragma once
// The native half of a Geolocation: a sensor object of the process's geolocation source,
// dispatching GeolocationEvent "update" with the newest position and heading. It hears
// the source's muting as "status" events, and, once it has asked for the permission,
// the next authorization answer as one "permissionStatus" event. Its update interval
// may only be set while the location permission is granted.

#include <cstdint>

#include "api/sensors/SensorObject.h"

namespace Quenvar {

class GeolocationObject : public SensorObject {
public:
    GeolocationObject(VTable* vtable, ScriptObject* delegate) : SensorObject(vtable, delegate) {}

    // The location status of the process's permission manager, as the index of one of
    // the core's constant strings.
    static uint32_t locationStatus(AvmCore* core);
    // The script string of a constant string index.
    static String* statusText(AvmCore* core, uint32_t status);

    // The source's muting changed (or was first decided).
    void dispatchMutedStatus(bool muted);
    // An authorization answer; only an object that asked hears it, once.
    void answerPermissionRequest(uint32_t status);
    bool permissionRequested() const { return m_permissionRequested; }

    // ----- natives
    void requestPermission();
    // PermissionError 3800 unless the location permission is granted.
    void setRequestedUpdateInterval(double interval);

protected:
    void dispatchUpdate(coreplayer::SensorEventInfo& record) override;
    coreplayer::SensorEventSource* getSource() override;

private:
    bool m_permissionRequested = false;
};

}  // namespace Quenvar
