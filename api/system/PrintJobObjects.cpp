#include "api/system/PrintJobObjects.h"

#include "api/display/PlatformStage.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Print jobs belong to the main player: a worker's player refuses to make one.
ScriptObject* createPrintJob(ScriptObject* classObject) {
    if (PlatformStage::isWorkerCore(classObject->core()))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    return createNativeInstance<PrintJobObject>(classObject);
}

}  // namespace

bool PrintJobObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

PrintJobClass::PrintJobClass(VTable* classVTable) : ClassClosure(classVTable, &createPrintJob) {
    createVanillaPrototype();
}

}  // namespace Quenvar
