#include "api/net/sockets/SecureSocketClass.h"

#include "api/net/sockets/SecureSocketObject.h"
#include "net/sockets/SecureSocketConnection.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

SecureSocketClass::SecureSocketClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SecureSocketObject>) {
    createVanillaPrototype();
}

bool SecureSocketClass::get_isSupported() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player && player->swfVersionLevel >= net::SecureSocketConnection::kFirstSecureRootVersion;
}

void SecureSocketClass::requireSupported() {
    if (!get_isSupported())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

bool SecureSocketClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
