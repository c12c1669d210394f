#pragma once
// The native half of a GameInputDevice: one game controller, its controls and its sample
// cache. The object stands for the platform device the manager gave it when it announced
// the controller; the platform clears that pointer when the controller goes, and from
// then on (as for an object that never had one) the object answers as one whose
// controller is gone: no controls, no name or id, not enabled, and the operations that
// need an enabled device raise IOError 2037.

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class GameInputDevice;
}

namespace Quenvar {

class GameInputControlObject;
class String;

class GameInputDeviceObject : public ScriptObject {
public:
    // What one cache may hold, in bytes: one double per control and sample.
    static constexpr uint32_t kMaxBufferSize = 32000;

    GameInputDeviceObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    coreplayer::GameInputDevice* device() const { return m_device; }
    void setDevice(coreplayer::GameInputDevice* device) { m_device = device; }

    // ----- natives
    GameInputControlObject* getControlAt(int32_t index);
    int32_t get_numControls();
    void startCachingSamples(int32_t numSamples, ScriptObject* controls);
    int32_t get_sampleInterval();
    void set_sampleInterval(int32_t value);
    void stopCachingSamples();
    int32_t getCachedSamples(ScriptObject* data, bool append);
    bool get_enabled();
    void set_enabled(bool value);
    String* get_id();
    String* get_name();

private:
    // IOError 2037 unless the device is there and enabled.
    void checkEnabled();

    // Not collected: the platform owns it and clears it before it goes.
    coreplayer::GameInputDevice* m_device = nullptr;
};

}  // namespace Quenvar
