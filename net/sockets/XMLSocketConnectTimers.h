#pragma once
// The deadlines of a player's legacy XML socket connects, one record per socket object,
// kept in the order of their first connect. A success is reported at once and ends the
// record; a failure is held until the deadline, so that a refused connect and a silent one
// look alike to the movie. The frame's network step checks the deadlines: a record whose
// deadline passed expires (the object's pending check or connection is dropped) and
// reports a failure. A record whose object has died is dropped without a report.
//
// A retry keeps the record and its deadline. Main thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>

namespace net {

class XMLSocketConnectTimers {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 20000;
    static constexpr uint32_t kShortestTimeoutMs = 250;
    static constexpr uint32_t kLongestTimeoutMs = 600000;

    // What a record knows of its socket object.
    struct Socket {
        std::function<bool()> alive;
        // The deadline passed: drop the pending access check or the connection.
        std::function<void()> expire;
        // The connect's outcome for the movie ("onConnect").
        std::function<void(bool success)> reportConnect;
    };

    // The object's "timeout" property (none when it has none) as a time-out: the integer,
    // taken as unsigned, clamped to the shortest and longest.
    static uint32_t timeoutFor(std::optional<double> property);

    // A connect of the object `key` started at `now`: a record unless it has one.
    void start(const void* key, Socket socket, uint32_t now, uint32_t timeoutMs);
    // The connect's outcome: nothing without a live record.
    void reportConnect(const void* key, bool success);
    // Once a frame.
    void check(uint32_t now);

    bool has(const void* key) const;
    size_t size() const { return m_records.size(); }

private:
    struct Record {
        const void* key;
        Socket socket;
        uint32_t deadline;
        bool failed = false;
    };
    std::list<Record>::iterator find(const void* key);

    std::list<Record> m_records;
};

}  // namespace net
