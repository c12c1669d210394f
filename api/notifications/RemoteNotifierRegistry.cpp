#include "api/notifications/RemoteNotifierRegistry.h"

#include <algorithm>

#include "api/notifications/RemoteNotifierObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {

RemoteNotifierRegistry::RemoteNotifierRegistry(Zunder::GC* gc) : m_gc(gc) {
    m_notifiers.reserve(kInitialCapacity);
}

RemoteNotifierRegistry::~RemoteNotifierRegistry() {
    for (RemoteNotifierObject* notifier : m_notifiers) notifier->registryGone();
}

void RemoteNotifierRegistry::add(RemoteNotifierObject* notifier) {
    if (m_notifiers.size() == m_notifiers.capacity())
        m_notifiers.reserve(m_notifiers.capacity() + m_notifiers.capacity() / 2);
    m_notifiers.push_back(notifier);
}

void RemoteNotifierRegistry::remove(RemoteNotifierObject* notifier) {
    const auto entry = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (entry != m_notifiers.end()) m_notifiers.erase(entry);
}

// The snapshot is allocated before the entries are read: a collection it sets off may
// destroy notifiers, which leave the registry first. Its counts then keep every
// snapshotted notifier alive until the walk ends.
void RemoteNotifierRegistry::forEachListening(Listening kind,
                                              const std::function<void(RemoteNotifierObject&)>& deliver) {
    if (m_notifiers.empty()) return;
    Zunder::RCList<RemoteNotifierObject> snapshot(m_gc, length());
    for (RemoteNotifierObject* notifier : m_notifiers) snapshot.add(notifier);
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        RemoteNotifierObject* notifier = snapshot.get(i);
        if (notifier->isListening(kind)) deliver(*notifier);
    }
}

}  // namespace Quenvar
