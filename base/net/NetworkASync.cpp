#include "base/net/NetworkASync.h"

#include "base/memory/CriticalSection.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"

namespace Zunder {

NetworkASync::NetworkASync(ASyncManager& registry, NetworkASyncPlayer* player)
    : m_registry(registry), m_player(player), m_hasPlayer(player != nullptr) {
    CriticalSectionLocker hold(m_registry.lock());
    m_registry.registerOperation(this);
}

NetworkASync::~NetworkASync() {
    CriticalSectionLocker hold(m_registry.lock());
    if (m_linked) m_registry.unlinkOperation(this);
}

bool NetworkASync::isFinished() const {
    return idle() && cancelled();
}

void NetworkASync::cancel() {
    // A cancelled idle operation may be deleted at once; under the lock that cannot
    // happen before `onCancel` has returned.
    CriticalSectionLocker hold(m_registry.lock());
    markCancelled();
    onCancel();
}

void NetworkASync::postMessage(NetworkASyncMessageImpl* message, NetworkASyncPlayer* player) {
    CriticalSectionLocker hold(m_registry.lock());
    NetworkASyncPlayer* receiver = player ? player : this->player();
    // Without a player (detached at its shutdown) nobody would ever delete the message.
    if (cancelled() || !receiver) {
        delete message;
        return;
    }
    message->next = nullptr;
    message->id = m_id;
    receiver->postAsyncMessage(message);
}

bool NetworkASync::postMessageIfAlive(ASyncManager& registry, NetworkASyncMessageImpl* message,
                                      NetworkASyncPlayer* player, int64_t id) {
    CriticalSectionLocker hold(registry.lock());
    NetworkASync* operation = registry.findById(id);
    if (!operation) return false;
    operation->postMessage(message, player);
    return true;
}

}  // namespace Zunder
