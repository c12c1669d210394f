#pragma once
// The native half of an AudioDeviceManager: no output devices to list or select, so the
// names are null, the selected index is 0 and selecting one does nothing.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class AudioDeviceManagerObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;

    // ----- natives
    ScriptObject* get_deviceNames() { return nullptr; }
    int32_t get_selectedDeviceIndex() { return 0; }
    void set_selectedDeviceIndex(int32_t) {}
};

}  // namespace Quenvar
