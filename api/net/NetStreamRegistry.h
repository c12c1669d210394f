#pragma once
// The player's script NetStreams and NetMonitors, both held weakly: a monitor lists the
// streams its content may see and hears "netStreamCreate" for each new one.

#include <memory>
#include <vector>

#include "base/memory/GCWeakHold.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class NetMonitorObject;
class NetStreamObject;

class NetStreamRegistry {
public:
    explicit NetStreamRegistry(Zunder::GC* gc) : m_gc(gc) {}
    NetStreamRegistry(const NetStreamRegistry&) = delete;
    NetStreamRegistry& operator=(const NetStreamRegistry&) = delete;

    // A new stream: kept, and announced to every monitor whose content may reach it.
    void addStream(NetStreamObject* stream);
    void addMonitor(NetMonitorObject* monitor);
    // The live streams in the order they were made.
    std::vector<NetStreamObject*> streams();

private:
    template <class T>
    static std::vector<T*> live(std::vector<std::unique_ptr<Zunder::GCWeakHold>>& holds);

    Zunder::GC* m_gc;
    std::vector<std::unique_ptr<Zunder::GCWeakHold>> m_streams;
    std::vector<std::unique_ptr<Zunder::GCWeakHold>> m_monitors;
};

}  // namespace Quenvar
