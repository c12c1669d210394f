#include "api/net/sockets/SecureSocketObject.h"

#include "player/script/PlayerErrorId.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

SecureSocketObject::SecureSocketObject(VTable* vtable, ScriptObject* delegate)
    : SocketObject(vtable, delegate) {}

void SecureSocketObject::addBinaryChainBuildingCertificate(ScriptObject* /*certificate*/, bool /*trusted*/) {
    toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

void SecureSocketObject::connectEnded(uint32_t result) {
    m_connectionResult = result;
    m_connectionResultSet = true;
}

}  // namespace Quenvar
