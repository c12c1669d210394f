#pragma once
// The native half of a GameInputDevice: one game controller, its controls and its sample
// cache. A device object holds no controller on this platform (none is ever connected),
// so it answers as one whose controller is gone: no controls, no name or id, not enabled,
// and the operations that need an enabled device raise Error 2037.

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class GameInputControlObject;
class String;

class GameInputDeviceObject : public ScriptObject {
public:
    GameInputDeviceObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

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
    // Error 2037 unless the device is enabled, which it is only with a controller.
    void checkEnabled();
};

}  // namespace Quenvar
