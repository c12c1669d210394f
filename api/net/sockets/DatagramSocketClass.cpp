/*
 * Answers the script's isSupported question through a support made on the first call that finds a
 * player, and kept in m_support for later calls.
 */
#include "api/net/sockets/DatagramSocketClass.h"

#include "api/net/sockets/DatagramSocketObject.h"
#include "net/sockets/DatagramSocketSupport.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

DatagramSocketClass::DatagramSocketClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<DatagramSocketObject>) {
    createVanillaPrototype();
}

DatagramSocketClass::~DatagramSocketClass() = default;

bool DatagramSocketClass::get_isSupported() {
    // Without a player nothing is stored: the answer is false, and the next call tries again.
    if (!m_support) {
        auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
        coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
        if (player) m_support.reset(player->componentFactory()->createDatagramSocketSupport(this));
    }
    return m_support && m_support->isSupported();
}

}  // namespace Quenvar
