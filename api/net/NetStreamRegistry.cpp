/*
 * Keeps weak lists of streams and monitors and clears out collected entries whenever a list is
 * read. Adding a stream reads the monitor list to announce it; adding a monitor announces nothing,
 * so earlier streams are found through streams().
 */
#include "api/net/NetStreamRegistry.h"

#include <vector>

#include "api/net/NetMonitorObject.h"
#include "api/net/NetStreamObject.h"

namespace Quenvar {

// The referents still alive; the holds of collected ones go.
template <class T>
std::vector<T*> NetStreamRegistry::live(std::vector<std::unique_ptr<Zunder::GCWeakHold>>& holds) {
    std::vector<T*> alive;
    // One pass both collects and prunes, keeping the order of the holds that stay.
    std::erase_if(holds, [&](const std::unique_ptr<Zunder::GCWeakHold>& hold) {
        void* object = hold->get();
        if (object) alive.push_back(static_cast<T*>(object));
        return object == nullptr;
    });
    return alive;
}

void NetStreamRegistry::addStream(NetStreamObject* stream) {
    // Stored before the announcements, so a monitor that calls streams() from its handler finds
    // the new stream.
    m_streams.push_back(std::make_unique<Zunder::GCWeakHold>(m_gc, stream));
    for (NetMonitorObject* monitor : live<NetMonitorObject>(m_monitors)) monitor->announce(stream);
}

void NetStreamRegistry::addMonitor(NetMonitorObject* monitor) {
    m_monitors.push_back(std::make_unique<Zunder::GCWeakHold>(m_gc, monitor));
}

std::vector<NetStreamObject*> NetStreamRegistry::streams() {
    return live<NetStreamObject>(m_streams);
}

}  // namespace Quenvar
