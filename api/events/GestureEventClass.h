#pragma once
// The class objects of GestureEvent, PressAndTapGestureEvent and TransformGestureEvent:
// plain class objects whose prototypes are new empty Objects, holding their gesture type
// constants in their script slots.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GestureEventClass : public ClassClosure {
public:
    explicit GestureEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_GestureEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

class PressAndTapGestureEventClass : public ClassClosure {
public:
    explicit PressAndTapGestureEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_events_PressAndTapGestureEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

class TransformGestureEventClass : public ClassClosure {
public:
    explicit TransformGestureEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_events_TransformGestureEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
