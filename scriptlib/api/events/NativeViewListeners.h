#pragma once
// What the hidden display objects that stand for native views on the stage share: the
// listeners they add on themselves, the check of an event argument, and how they pass
// the device keys Back, Menu and Search on to the stage. Key-down dispatches the event on
// the stage and stops it, and cancels it unless the stage's dispatch came back
// uncancelled (always when there is no stage); key-up dispatches it on the stage when
// there is one and stops it. Other keys are left alone.

#include <cstdint>

namespace Quenvar {

class DisplayObject;
class EventDispatcherObject;
class EventObject;
class MethodEnv;
class ScriptObject;

namespace eventBodies {

// Adds the method named by multiname `method` of `self` as its own listener (no capture,
// strong) for the block's string `type`.
void listen(MethodEnv* env, EventDispatcherObject* self, uint32_t type, uint32_t method, int32_t priority);
// `event` as an event; TypeError 1009 for null.
EventObject* eventOf(MethodEnv* env, ScriptObject* event);

void forwardDeviceKeyDown(MethodEnv* env, DisplayObject* self, ScriptObject* event);
void forwardDeviceKeyUp(MethodEnv* env, DisplayObject* self, ScriptObject* event);

}  // namespace eventBodies
}  // namespace Quenvar
