#pragma once
// The times of recent frames, newest first: each record holds the milliseconds since the
// record before it and a value (1 for a frame, or the bytes it carried). The history
// keeps at least `window` records and at least one with a value; older records go. It
// paces a capture (`isFrameDue`) and measures delivered frames and bytes per second.
//
// Times are the clock source's milliseconds. Not thread-safe: its owner serialises it.

#include <cstdint>
#include <deque>

namespace coreplayer {

class FrameRateHistory {
public:
    struct Rates {
        double framesPerSecond = 0;
        double valuePerSecond = 0;
    };

    static uint64_t nowMillis();

    // Adds a record for `now` (none for the very first time) and trims to the window.
    void record(uint64_t value, double window);
    void recordAt(uint64_t now, uint64_t value, double window);
    // A frame is due once a whole interval (1000 / rate ms) passed since the last one, or
    // once the average interval with this one counted reaches it. A due frame is recorded
    // with value 1 and window `rate`, and `outTime` (when given) becomes now.
    bool isFrameDue(uint64_t* outTime, double rate);
    bool isFrameDueAt(uint64_t now, uint64_t* outTime, double rate);
    Rates rates() const;
    void clear();

    uint64_t lastTime() const { return m_lastTime; }
    size_t size() const { return m_records.size(); }

private:
    struct Record {
        uint64_t delta;
        uint64_t value;
    };
    std::deque<Record> m_records;  // newest first
    uint64_t m_lastTime = 0;
};

}  // namespace coreplayer
