#include "api/net/file/FileReferenceClass.h"

#include "api/net/file/FileReferenceObject.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileReferenceClass::FileReferenceClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileReferenceObject>) {
    createVanillaPrototype();
}

String* FileReferenceClass::get_permissionStatus() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    if (!globals) return core()->internStringLatin1("granted");
    return playerCore->constantString(globals->deviceServices().permissions().getPermissionStatus(
        coreplayer::PermissionManager::kStorage, player));
}

}  // namespace Quenvar
