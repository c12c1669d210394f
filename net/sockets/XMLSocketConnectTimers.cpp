/*
 * Holds back failed connects until their deadline by keeping one record per key. `start` adds it,
 * `reportConnect` ends it on success or marks a failure, and `check` expires what is due and sends
 * the failure through `reportConnect`. The callbacks may call back into this object, so a record
 * is erased or stepped past before they run.
 */
#include "net/sockets/XMLSocketConnectTimers.h"

#include <algorithm>
#include <cmath>

namespace net {

uint32_t XMLSocketConnectTimers::timeoutFor(std::optional<double> property) {
    if (!property) return kDefaultTimeoutMs;
    // -1 wraps to 4294967295 and is clamped to 600000; 4294967297 wraps to 1 and NaN becomes 0,
    // both raised to 250.
    const double value = *property;
    // The integer conversion of script numbers: NaN and infinities are 0, the rest wraps.
    const uint32_t integer =
        std::isfinite(value) ? uint32_t(int64_t(std::fmod(std::trunc(value), 4294967296.0))) : 0u;
    return std::clamp(integer, kShortestTimeoutMs, kLongestTimeoutMs);
}

std::list<XMLSocketConnectTimers::Record>::iterator XMLSocketConnectTimers::find(const void* key) {
    return std::find_if(m_records.begin(), m_records.end(),
                        [key](const Record& record) { return record.key == key; });
}

bool XMLSocketConnectTimers::has(const void* key) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [key](const Record& record) { return record.key == key; });
}

void XMLSocketConnectTimers::start(const void* key, Socket socket, uint32_t now, uint32_t timeoutMs) {
    // With a record present the new callbacks and time-out are ignored.
    if (find(key) != m_records.end()) return;
    m_records.push_back(Record{key, std::move(socket), now + timeoutMs});
}

void XMLSocketConnectTimers::reportConnect(const void* key, bool success) {
    auto record = find(key);
    if (record == m_records.end()) return;
    if (!record->socket.alive()) {
        m_records.erase(record);
        return;
    }
    // `check` marks the record before it calls, so its failure passes this test and is reported.
    if (!success && !record->failed) {
        record->failed = true;
        return;
    }
    // Moved out and erased first, so the callback may start the same key anew.
    Socket socket = std::move(record->socket);
    m_records.erase(record);
    socket.reportConnect(success);
}

void XMLSocketConnectTimers::check(uint32_t now) {
    for (auto record = m_records.begin(); record != m_records.end();) {
        if (!record->socket.alive()) {
            record = m_records.erase(record);
            continue;
        }
        // The signed difference survives the clock's wrap: at 4294967290 a deadline of 100 gives
        // -106, not yet due. Equal times are due.
        if (int32_t(now - record->deadline) < 0) {
            ++record;
            continue;
        }
        // The expiry may erase its own record: the walk has moved on first, and the
        // function runs from a copy that outlives the record.
        const auto expiring = record++;
        expiring->failed = true;
        const void* key = expiring->key;
        const std::function<void()> expire = expiring->socket.expire;
        expire();
        // Looks the key up again, so nothing is reported if the expiry ended the record.
        reportConnect(key, false);
    }
}

}  // namespace net
