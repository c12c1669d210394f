#include "api/system/ClipboardClass.h"

#include "api/display/PlatformStage.h"
#include "api/system/ClipboardObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ClipboardClass::ClipboardClass(VTable* classVTable) : ClassClosure(classVTable, &createClipboardInstance) {
    createVanillaPrototype();
}

bool ClipboardClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_generalClipboard);
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptObject* ClipboardClass::createClipboardInstance(ScriptObject* classObject) {
    if (!PlatformStage::runsInTheRootPlayer(classObject->core()))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    return createNativeInstance<ClipboardObject>(classObject);
}

// The general clipboard goes through the script constructor like any other, then trades
// its private store for the system's.
ClipboardObject* ClipboardClass::get_generalClipboard() {
    if (!PlatformStage::runsInTheRootPlayer(core())) return nullptr;
    if (!m_generalClipboard) {
        Atom receiverSlot[1] = {toAtom()};
        auto* made = static_cast<ClipboardObject*>(atomObject(construct(0, receiverSlot)));
        made->useGeneralStore();
        m_generalClipboard = made;
    }
    return m_generalClipboard;
}

}  // namespace Quenvar
