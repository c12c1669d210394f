/*
 * Turns the gaps between successive records into pacing decisions and measured rates. Due checks
 * and plain records both end in recordAt, which adds an entry, trims the list and moves
 * m_lastTime, so a granted frame shifts the basis of the next check while a refused one changes
 * nothing. A last time of zero means no time has been recorded yet.
 */
#include "media/camera/FrameRateHistory.h"

#include "base/vmpi/ClockSource.h"

namespace coreplayer {

uint64_t FrameRateHistory::nowMillis() {
    return Zunder::clockSource().monotonicNanos() / 1'000'000;
}

void FrameRateHistory::record(uint64_t value, double window) {
    recordAt(nowMillis(), value, window);
}

void FrameRateHistory::recordAt(uint64_t now, uint64_t value, double window) {
    if (m_lastTime != 0) m_records.push_front({now - m_lastTime, value});
    m_lastTime = now;
    bool sawValue = false;
    // Cuts at the first length that covers the window and includes a nonzero value; until a value
    // arrives, zero records pile up untrimmed.
    for (size_t k = 1; k <= m_records.size(); ++k) {
        sawValue = sawValue || m_records[k - 1].value != 0;
        if (double(k) >= window && sawValue) {
            m_records.resize(k);
            break;
        }
    }
}

bool FrameRateHistory::isFrameDue(uint64_t* outTime, double rate) {
    return isFrameDueAt(nowMillis(), outTime, rate);
}

bool FrameRateHistory::isFrameDueAt(uint64_t now, uint64_t* outTime, double rate) {
    if (rate <= 0) return false;
    const double interval = 1000.0 / rate;
    const double elapsed = double(now - m_lastTime);
    bool due = elapsed >= interval;
    // Averaging lets a frame come early to make up for late ones: at rate 10, gaps of 120 and 110
    // with 80 ms elapsed average 103.3, so it is due before its 100 ms.
    if (!due) {
        double total = elapsed;
        for (const Record& record : m_records) total += double(record.delta);
        due = total / double(m_records.size() + 1) >= interval;
    }
    if (!due) return false;
    if (outTime) *outTime = now;
    recordAt(now, 1, rate);
    return true;
}

FrameRateHistory::Rates FrameRateHistory::rates() const {
    uint64_t frames = 0, deltas = 0, values = 0;
    for (const Record& record : m_records) {
        if (record.value != 0) ++frames;
        deltas += record.delta;
        values += record.value;
    }
    Rates out;
    // No records, or only zero gaps, would divide by zero.
    if (deltas == 0) return out;
    out.framesPerSecond = double(frames) * 1000.0 / double(deltas);
    if (frames != 0) out.valuePerSecond = double(values) * 1000.0 / double(deltas);
    return out;
}

void FrameRateHistory::clear() {
    m_records.clear();
    m_lastTime = 0;
}

}  // namespace coreplayer
