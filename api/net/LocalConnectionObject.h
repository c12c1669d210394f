#pragma once
// An instance of the script VM's LocalConnection: an event dispatcher whose members are
// all script code; its only state is the script's own slot (the stub properties).

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class LocalConnectionObject : public EventDispatcherObject {
public:
    LocalConnectionObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        m_slots.gcTrace(gc);
        return EventDispatcherObject::gcTrace(gc, cursor);
    }

    // The script slots of the instance, where the block's native-class row places them;
    // gcTrace traces them.
    abcblock::Api::vantor_net_LocalConnection::instance::Slots m_slots{};
};

}  // namespace Quenvar
