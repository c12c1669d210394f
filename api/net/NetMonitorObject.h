#pragma once
// The native half of a NetMonitor: it registers with its player's stream registry, which
// holds it weakly, when made.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class NetStreamObject;

class NetMonitorObject : public EventDispatcherObject {
public:
    NetMonitorObject(VTable* vtable, ScriptObject* delegate);

    // Dispatches "netStreamCreate" with `stream` when this monitor's content may reach
    // the stream's.
    void announce(NetStreamObject* stream);

    // ----- natives
    // The player's streams this content may reach, oldest first; Error 2000 outside
    // running script code.
    ScriptObject* listStreams();
};

}  // namespace Quenvar
