/*
 * Keeps event data in first-in, first-out queues keyed by context, code and level, so that data
 * parked ahead of an event can be fetched by the event's own key. One store serves the process; a
 * separate lock guards its creation, sharing and removal.
 */
#include "game/gamecenter/native/PendingEventData.h"

#include <utility>

namespace game {

void PendingEventData::park(const void* context, std::string_view code, std::string_view level,
                            EventDatum datum) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_parked[Key{context, std::string(code), std::string(level)}].push_back(std::move(datum));
}

// Two data parked under one key come back in parking order; a third call finds the key gone and
// returns an empty datum.
EventDatum PendingEventData::takeOldestFirst(const void* context, std::string_view code,
                                             std::string_view level) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_parked.find(Key{context, std::string(code), std::string(level)});
    if (found == m_parked.end()) return {};
    EventDatum datum;
    datum.swap(found->second.front());
    found->second.pop_front();
    // An emptied key leaves the table, so keys fetched once do not pile up.
    if (found->second.empty()) m_parked.erase(found);
    return datum;
}

size_t PendingEventData::parkedCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    size_t count = 0;
    for (const auto& [key, data] : m_parked) count += data.size();
    return count;
}

namespace {

std::mutex s_processLock;
std::shared_ptr<PendingEventData> s_processEventData;

}  // namespace

void initProcessEventData() {
    std::lock_guard<std::mutex> hold(s_processLock);
    // A repeated call keeps the existing store and its parked data.
    if (!s_processEventData) s_processEventData = std::make_shared<PendingEventData>();
}

// The store leaves the global under the lock but is released after it. Holders of an earlier
// `processEventData` result keep it alive; later callers get null.
void destroyProcessEventData() {
    std::shared_ptr<PendingEventData> leaving;
    {
        std::lock_guard<std::mutex> hold(s_processLock);
        leaving = std::move(s_processEventData);
    }
}

std::shared_ptr<PendingEventData> processEventData() {
    std::lock_guard<std::mutex> hold(s_processLock);
    return s_processEventData;
}

}  // namespace game
