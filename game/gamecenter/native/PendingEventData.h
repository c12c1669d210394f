#pragma once
// The data parked for status events until the script half fetches them. A completion
// handler of the platform's game service parks its datum under the key (context, code,
// level) and then queues the status event; on the event the script half fetches the
// datum with the same key. One store serves the process between the extension's
// initializer and finalizer (`initProcessEventData`, `destroyProcessEventData`).
//
// Invariant: for each key the data leave in the order they were parked
// (`takeOldestFirst`), so each of two events of one key sent before the first fetch
// gets its own datum; the table is touched only under its lock, so handlers may park
// from any thread while the script thread fetches. A key is the context handle, the
// code and the level themselves, whatever their length.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "game/gamecenter/native/EventDatum.h"

namespace game {

class PendingEventData {
public:
    void park(const void* context, std::string_view code, std::string_view level, EventDatum datum);
    // The oldest datum parked under the key, or no datum.
    EventDatum takeOldestFirst(const void* context, std::string_view code, std::string_view level);
    // The number of data parked under all keys.
    size_t parkedCount() const;

private:
    using Key = std::tuple<const void*, std::string, std::string>;

    mutable std::mutex m_lock;
    std::map<Key, std::deque<EventDatum>, std::less<>> m_parked;
};

// Makes the process's store when there is none.
void initProcessEventData();
// Drops the process's store and the data still parked in it; a handler parking at the
// same time parks into the store it took, which goes with the last holder.
void destroyProcessEventData();
// The process's store, or null outside the extension's lifetime.
std::shared_ptr<PendingEventData> processEventData();

}  // namespace game
