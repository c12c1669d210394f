#include "api/net/NetConnectionClass.h"

#include "api/net/NetConnectionObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

NetConnectionClass::NetConnectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetConnectionObject>) {
    createVanillaPrototype();
}

void NetConnectionClass::set_defaultObjectEncoding(uint32_t version) {
    if (version != 0 && version != 3)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "objectEncoding");
    m_defaultObjectEncoding = version;
}

}  // namespace Quenvar
