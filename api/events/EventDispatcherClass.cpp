/*
 * Passing the creation function to ClassClosure is what makes instances of this class native
 * EventDispatcherObjects.
 */
#include "api/events/EventDispatcherClass.h"

#include "api/events/EventDispatcherObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

EventDispatcherClass::EventDispatcherClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<EventDispatcherObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
