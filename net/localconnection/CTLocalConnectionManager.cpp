/*
 * Keeps the process-wide table of store segments and the per-kind locks that every manager shares.
 * A manager attaches its segment when constructed and detaches it when destroyed, and the attach
 * count decides when the memory is made and freed. Where both are needed, the kind's lock is taken
 * before the table mutex, and this order has to stay the same everywhere to avoid a deadlock.
 */
#include "net/localconnection/CTLocalConnectionManager.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "base/platform/PlatformClocks.h"
#include "net/localconnection/LocalConnectionSegment.h"

namespace net {

namespace {

struct LocalConnectionProcessSegment {
    std::unique_ptr<uint8_t[]> memory;
    uint32_t attachedCount = 0;
};

// The process's segments by key, and the lock of each store kind with the lock time of
// its outermost holder. The table has its own mutex: the two kinds attach and detach
// under different store locks.
struct LocalConnectionProcessStores {
    std::mutex tableMutex;
    std::map<uint32_t, LocalConnectionProcessSegment> segments;
    std::mutex kindLocks[2];
    uint32_t lockTimes[2] = {0, 0};
};

LocalConnectionProcessStores& localConnectionProcessStores() {
    // Never deleted, so a manager destroyed during static destruction still finds valid mutexes.
    static LocalConnectionProcessStores* stores =
        new LocalConnectionProcessStores;  // for the life of the process
    return *stores;
}

// All managers of one kind on a thread share this depth. It is what keeps a thread from locking a
// std::mutex it already holds, which is undefined.
thread_local int t_lockDepth[2] = {0, 0};

uint8_t* attachLocalConnectionSegment(uint32_t key) {
    LocalConnectionProcessStores& stores = localConnectionProcessStores();
    std::lock_guard<std::mutex> table(stores.tableMutex);
    LocalConnectionProcessSegment& made = stores.segments[key];
    if (!made.memory) made.memory = std::make_unique<uint8_t[]>(kLocalConnectionSegmentSize);  // zeroed
    // Only the step from 0 to 1 initialises; later managers must find the contents as the others
    // left them.
    if (made.attachedCount++ == 0) LocalConnectionStore::initialiseSegment(made.memory.get());
    return made.memory.get();
}

void detachLocalConnectionSegment(uint32_t key) {
    LocalConnectionProcessStores& stores = localConnectionProcessStores();
    std::lock_guard<std::mutex> table(stores.tableMutex);
    auto found = stores.segments.find(key);
    if (found == stores.segments.end()) return;
    // Erasing the entry frees the memory, so the last manager must not use its pointer after this.
    if (--found->second.attachedCount == 0) stores.segments.erase(found);
}

}  // namespace

uint32_t CTLocalConnectionManager::userKey(uint32_t userId) {
    // Unsigned arithmetic wraps, so every step is well defined. User id 0 starts as 0xFFFFFFFF and
    // ends as 0xB713B713.
    uint32_t k = userId + ~(userId << 15);
    k ^= k >> 10;
    k *= 9;
    k ^= k >> 6;
    k *= 16389;
    k ^= k >> 16;
    return k == 0 ? 1 : k;
}

bool CTLocalConnectionManager::segmentExists(uint32_t key) {
    LocalConnectionProcessStores& stores = localConnectionProcessStores();
    std::lock_guard<std::mutex> table(stores.tableMutex);
    return stores.segments.count(key) != 0;
}

// The segment is attached (and, by its first manager, initialised) under the kind's lock.
CTLocalConnectionManager::CTLocalConnectionManager(bool perUser)
    : m_kind(perUser ? 1 : 0), m_key(perUser ? userKey(uint32_t(getuid())) : kGlobalKey) {
    LocalConnectionProcessStores& stores = localConnectionProcessStores();
    // The mutex is taken directly because `lock` refuses while `segment` is null. Checking the
    // depth lets a thread that already holds this kind construct another manager without blocking
    // itself.
    const bool outermost = t_lockDepth[m_kind] == 0;
    if (outermost) stores.kindLocks[m_kind].lock();
    uint8_t* memory = attachLocalConnectionSegment(m_key);
    if (isValidSegment(memory))
        segment = memory;
    else
        detachLocalConnectionSegment(m_key);
    if (outermost) stores.kindLocks[m_kind].unlock();
}

CTLocalConnectionManager::~CTLocalConnectionManager() {
    // Without a segment the constructor has already given its attachment back, so a second detach
    // would take away another manager's.
    if (!segment) return;
    LocalConnectionProcessStores& stores = localConnectionProcessStores();
    const bool outermost = t_lockDepth[m_kind] == 0;
    if (outermost) stores.kindLocks[m_kind].lock();
    segment = nullptr;
    detachLocalConnectionSegment(m_key);
    if (outermost) stores.kindLocks[m_kind].unlock();
}

int CTLocalConnectionManager::lock() {
    // A result of 0 means that the lock is not held; otherwise the result is the new depth, 1 for
    // the outermost call.
    if (!segment) return 0;
    int& depth = t_lockDepth[m_kind];
    if (depth == 0) {
        LocalConnectionProcessStores& stores = localConnectionProcessStores();
        stores.kindLocks[m_kind].lock();
        stores.lockTimes[m_kind] = uint32_t(Zunder::uptimeTicks60());
    }
    return ++depth;
}

void CTLocalConnectionManager::unlock() {
    int& depth = t_lockDepth[m_kind];
    // An unlock without a matching lock on this thread does nothing, so the depth never goes
    // negative.
    if (depth == 0) return;
    if (--depth == 0) localConnectionProcessStores().kindLocks[m_kind].unlock();
}

uint32_t CTLocalConnectionManager::lockTime() const {
    return localConnectionProcessStores().lockTimes[m_kind];
}

}  // namespace net
