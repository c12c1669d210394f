// The legacy runtime's objects the client was told of: their announcement, their
// withdrawal and the table of ids the client may name.

#include "devtools/debugger/PlayerDebugger.h"

namespace coreplayer {

void PlayerDebugger::objectCreated(uint64_t id, bool record) {
    if (!m_host || !m_host->debuggerSupport()) return;
    if (isConnected() && !m_squelch) {
        const int32_t header = begin(PlayerMessage::NewObject);
        m_out.writeU64(id);
        send(header);
    }
    if (record) m_objects.insert(id);
}

void PlayerDebugger::objectDestroyed(uint64_t id) {
    if (m_host && m_host->vmDebugger()) return;
    if (isConnected() && !m_squelch) {
        const int32_t header = begin(PlayerMessage::RemoveObject);
        m_out.writeU64(id);
        send(header);
    }
    m_objects.erase(id);
}

}  // namespace coreplayer
