#include "api/net/sockets/ServerSocketClass.h"

#include "api/net/sockets/ServerSocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ServerSocketClass::ServerSocketClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ServerSocketObject>) {
    createVanillaPrototype();
}

bool ServerSocketClass::get_isSupported() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player && player->swfVersionLevel > 30;
}

}  // namespace Quenvar
