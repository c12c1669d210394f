#include "api/external/ExtensionContextClass.h"

#include "api/external/ExtensionContextObject.h"
#include "player/core/CorePlayer.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ExtensionContextClass::ExtensionContextClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ExtensionContextObject>) {
    createVanillaPrototype();
}

ExtensionContextObject* ExtensionContextClass::_createExtensionContext(String* extensionID,
                                                                       String* contextType) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->extensions || !extensionID) return nullptr;
    coreplayer::ExtensionRecord* record = process->extensions->find(Utf8StringHolder(extensionID).data);
    if (!record || !record->ensureLoaded()) return nullptr;
    Atom receiver[1] = {kNullObjectAtom};
    auto* context = static_cast<ExtensionContextObject*>(atomObject(construct(0, receiver)));
    return context->initialize(record, contextType) ? context : nullptr;
}

}  // namespace Quenvar
