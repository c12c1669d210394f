/*
 * Records byte counts in a ring and turns them into rates. addSample and mark stamp a slot with
 * the connection's player time, and the current and maximum rates scan the whole ring, taking a
 * time of 0 as an empty slot. addTimedSample fills the first 256 slots with the caller's times for
 * PlaybackRateMeter. The two ways of writing place samples differently, so a meter should be fed
 * by one of them.
 */
#include "media/stream/RateMeter.h"

#include <algorithm>

#include "base/memory/GCHeap.h"
#include "base/platform/PlatformProcessor.h"
#include "media/stream/StreamConnection.h"

namespace coreplayer {

namespace {

constexpr uint32_t kPageBytes = 4096;

bool isPauseOrResume(uint16_t marker) {
    return marker == RateMeter::kPauseMarker || marker == RateMeter::kResumeMarker;
}

}  // namespace

void RateMeter::clear() {
    const StreamConnection* connection = m_connection;
    *this = RateMeter();
    // Without the connection put back, addSample and mark would ignore everything after a clear.
    m_connection = connection;
}

uint32_t RateMeter::now() const {
    return m_connection->playerTimeMs();
}

void RateMeter::addSample(uint32_t bytes, uint8_t flag) {
    if (!m_connection) return;
    m_flag = flag;
    m_totalBytes += bytes;
    ++m_writeCounter;
    // The counter moves before the write, so the first sample lands in slot 1 and slot 0 fills at
    // sample 512.
    m_samples[m_writeCounter % kSlots] = {now(), bytes, 0};
}

void RateMeter::mark(uint16_t marker) {
    if (!m_connection) return;
    const uint32_t time = now();
    ++m_writeCounter;
    // A pause never sits in the last slot, where the walk in slot order would end on it.
    if (marker == kPauseMarker && m_writeCounter % kSlots == kSlots - 1) {
        // At counter 511 an empty sample fills slot 511, and the pause goes to slot 0 as number
        // 512.
        m_samples[kSlots - 1] = {time, 0, 0};
        ++m_writeCounter;
    }
    m_samples[m_writeCounter % kSlots] = {time, 0, marker};
}

double RateMeter::currentBytesPerSecond() const {
    if (!m_connection) return 0;
    const uint32_t time = now();
    uint32_t oldestAge = 0;
    double recent = 0;
    double older = 0;
    for (const Sample& sample : m_samples) {
        if (sample.time == 0 || isPauseOrResume(sample.marker)) continue;
        const uint32_t age = time - sample.time;
        if (age > 1999) continue;
        oldestAge = std::max(oldestAge, age);
        if (age <= 1000) {
            recent += double(sample.bytes);
        } else {
            // 1000 bytes aged 500 and 1000 aged 1500 count as 1500 bytes over 1500 ms, so 1000
            // bytes a second.
            older += double(sample.bytes) * (1.0 - (double(age) - 1000.0) / 1000.0);
        }
    }
    const double sum = recent + older;
    if (!(sum > 0)) return 0;
    // Every counted sample is at or before now, so the span ends now and reaches back a
    // second, or to the oldest sample when that is older.
    const uint32_t span = std::max<uint32_t>(oldestAge, 1000);
    return sum * 1000.0 / double(span);
}

double RateMeter::maxBytesPerSecond() const {
    if (!m_connection) return 0;
    uint32_t pauseStart = 0;
    uint32_t resumeTime = 0;
    uint64_t pausedTotal = 0;
    double sum = 0;
    bool any = false;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    for (const Sample& sample : m_samples) {
        const uint32_t t = sample.time;
        if (t == 0) continue;
        sum += double(sample.bytes);
        if (!any || t < minimum) minimum = t;
        if (!any || t > maximum) maximum = t;
        any = true;
        if (sample.marker == kPauseMarker) {
            // A resume earlier in slot order belongs to this pause when the ring wrapped.
            if (resumeTime != 0 && resumeTime > t) {
                pausedTotal += resumeTime - t;
            } else {
                pauseStart = t;
            }
            resumeTime = 0;
        } else if (sample.marker == kResumeMarker) {
            if (pauseStart != 0) {
                if (t > pauseStart) pausedTotal += t - pauseStart;
            } else {
                resumeTime = t;
            }
            pauseStart = 0;
        }
    }
    if (!(sum > 0)) return 0;
    // 12000 bytes from 1000 to 9000 ms, with a pause at 3000 and a resume at 5000, leave 6000
    // active ms, so 2000 bytes a second.
    const int64_t active = int64_t(maximum) - int64_t(minimum) - int64_t(pausedTotal);
    // A single instant, or a span that was all pause, gives nothing to divide by.
    if (maximum == minimum || active == 0) return currentBytesPerSecond();
    return sum * 1000.0 / double(active);
}

// Records without a connection too, which just leaves the first time unset. Processor time and
// heap size are running sums, to be divided by the sample count for a mean.
void RateMeter::addTimedSample(uint32_t bytes, uint32_t time, uint8_t flag) {
    m_flag = flag;
    m_totalBytes += bytes;
    if (m_firstTime == 0xFFFFFFFF && m_connection) m_firstTime = now();
    m_minimumTime = std::min(m_minimumTime, time);
    m_maximumTime = std::max(m_maximumTime, time);
    m_samples[m_writeCounter % kPlaybackSlots] = {time, bytes, 0};
    ++m_writeCounter;
    m_processorTime += Zunder::platformCpuTimePerProcessor();
    if (Zunder::GCHeap* heap = Zunder::GCHeap::instance())
        m_memory += double(heap->totalHeapPages() * kPageBytes);
    ++m_sampleCount;
}

double PlaybackRateMeter::bytesPerSecond() const {
    // Timed samples fill from slot 0, so the count marks the used slots and a time of 0 is a valid
    // stamp here.
    const uint32_t count = std::min(m_writeCounter, kPlaybackSlots);
    double sum = 0;
    uint32_t minimum = 0xFFFFFFFF;
    uint32_t maximum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += double(m_samples[i].bytes);
        minimum = std::min(minimum, m_samples[i].time);
        maximum = std::max(maximum, m_samples[i].time);
    }
    if (!(sum > 0)) return 0;
    // 500 bytes each at 1000, 1250 and 1500 ms give 3000 bytes a second; samples sharing one time
    // are spread over a full second.
    return sum * 1000.0 / (maximum == minimum ? 1000.0 : double(maximum - minimum));
}

}  // namespace coreplayer
