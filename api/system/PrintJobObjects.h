#pragma once
// The native half of a print job, which has nothing to print with here: the object only
// carries the script slot of the names a job keeps (its compiled half does the rest). A
// worker's player makes no print job (IllegalOperationError 3731).

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class PrintJobObject : public EventDispatcherObject {
public:
    PrintJobObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_printing_PrintJob::instance::Slots m_slots;
    // gcTrace names m_slots.
};

class PrintJobClass : public ClassClosure {
public:
    explicit PrintJobClass(VTable* classVTable);
};

}  // namespace Quenvar
