#pragma once
// What the connection and stream objects share to reach script: a status as a
// NetStatusEvent "netStatus", and a call of a client's function by name.

#include <cstdint>
#include <string>

#include "vm/core/Atom.h"

namespace net {
struct NetStatus;
}

namespace Quenvar {

class EventDispatcherObject;
class ScriptObject;

// The event's info holds "code" and "level", then "description" and "details" when
// given. False when nobody heard it or a listener raised (reported as uncaught).
bool dispatchNetStatus(EventDispatcherObject& target, const net::NetStatus& status);

// A "netStatus" event with `info` as its info object; false for a value that is no
// object, when nobody heard it, or when a listener raised (reported as uncaught).
bool dispatchNetStatusInfo(EventDispatcherObject& target, Atom info);

// Calls the function `name` of `target` with `this` as the receiver; false when `target`
// has no such property. A property that is no function raises TypeError; whatever the
// call raises is told to `owner` as asyncError 2095 when `reportErrors`, else dropped,
// and the answer is false.
bool callClientFunction(EventDispatcherObject& owner, ScriptObject* target, const std::string& name,
                        const Atom* arguments, uint32_t count, Atom* result, bool reportErrors);

}  // namespace Quenvar
