#pragma once
// The class object of TextEvent: a plain class object whose prototype is a new empty
// Object. Its instances, and those of every TextEvent subclass, are TextEventObjects.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TextEventClass : public ClassClosure {
public:
    explicit TextEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_TextEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
