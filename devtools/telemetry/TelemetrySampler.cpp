/*
 * Turns timer ticks into script call-stack samples and sends them to the telemetry session in
 * batches. SamplerTickRecorder::tick counts and time-stamps under the lock and raises a sample
 * request; takeSample answers it on the core's thread, moving the pending ticks and their times
 * into the buffer beside the call stack. sendSamples empties the buffer and reports the timing
 * statistics. The pending ticks and the recorder are shared between the threads; the buffer, the
 * method ids and the name map belong to the core's thread.
 */
#include "devtools/telemetry/TelemetrySampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/memory/FreeQuarantine.h"
#include "devtools/sampler/SamplerTickThread.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryTypedRecords.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"

namespace coreplayer {

// ---------------------------------------------------------------------------------
// The tick recorder

void SamplerTickRecorder::reset(Telemetry* session) {
    clock = session;
    tickCount = 0;
    tickTimes[0] = session->getTime();
    // Slot 0 holds the start time, so the first tick has something to measure from. tick relies on
    // ringIndex being at least 1 when it reads slot ringIndex - 1.
    ringIndex = 1;
    minInterval = UINT64_MAX;
    maxInterval = 0;
    std::fill(std::begin(histogram), std::end(histogram), 0);
}

void SamplerTickRecorder::tick() {
    owner.m_lock.lock();
    owner.m_core->requestSample();
    ++owner.m_pendingTicks;
    ++tickCount;
    const uint64_t now = clock->getTime();
    const uint64_t previous = tickTimes[ringIndex - 1];
    // An equal or earlier clock reading counts as 0, since the unsigned difference would otherwise
    // wrap to a huge interval.
    const uint64_t interval = now > previous ? now - previous : 0;
    // The wrap comes after the previous time is read: with ringIndex at 10,000 that is slot 9,999,
    // and the new time goes to slot 0.
    if (ringIndex == kRingLength) ringIndex = 0;
    tickTimes[ringIndex++] = now;
    minInterval = std::min(minInterval, interval);
    maxInterval = std::max(maxInterval, interval);
    ++histogram[std::min<uint64_t>(interval, kHistogramBuckets - 1)];
    owner.m_lock.unlock();
}

// ---------------------------------------------------------------------------------
// The sampler

TelemetrySampler::TelemetrySampler(Quenvar::AvmCore* core, bool worker) : m_core(core), m_worker(worker) {
    m_lock.initMutex();
    m_core->setTelemetrySampler(this);
}

TelemetrySampler::~TelemetrySampler() {
    // stop comes first: it ends the timer thread, which still uses the lock destroyed below.
    TelemetrySampler::stop();
    if (m_core->telemetrySampler == this) m_core->setTelemetrySampler(nullptr);
    m_lock.destroyMutex();
}

void TelemetrySampler::start(Telemetry* session) {
    if (!session || m_started) return;
    m_telemetry = session;
    m_buffer = new (std::nothrow) Buffer;
    if (!m_buffer) return;
    m_buffer->sampleCount = 0;
    m_buffer->tickTimeCount = 0;
    m_lastMedian = 0;
    m_lock.lock();
    m_core->withdrawSampleRequest();
    m_pendingTicks = 0;
    m_tickRecorder.reset(session);
    m_lock.unlock();
    // The thread starts last, because its first tick already uses the clock and the ring that
    // reset prepared.
    m_timer = new devtools::SamplerTickThread([this] { m_tickRecorder.tick(); });
    m_started = true;
}

void TelemetrySampler::stop() {
    if (m_started) {
        delete m_timer;
        m_timer = nullptr;
        m_started = false;
        // Samples not yet sent are dropped with the buffer; a caller that wants them calls
        // sendSamples first.
        delete m_buffer;
        m_buffer = nullptr;
    }
    m_core->withdrawSampleRequest();
}

// The pending ticks, which are cleared with the core's request. Under the lock.
uint32_t TelemetrySampler::takePendingTicks() {
    const uint32_t ticks = m_pendingTicks;
    m_core->withdrawSampleRequest();
    m_pendingTicks = 0;
    return ticks;
}

// The `count` tick times that precede the ring's index, oldest first, to the end of the
// tick-time area. Under the lock.
void TelemetrySampler::copyTickTimes(uint32_t count) {
    const SamplerTickRecorder& ticks = m_tickRecorder;
    uint64_t* out = m_buffer->tickTimes + m_buffer->tickTimeCount;
    const uint32_t ring = SamplerTickRecorder::kRingLength;
    // Adding the ring length first keeps the unsigned difference from going below zero. With
    // ringIndex 3 and count 5, the slots read are 9,998, 9,999, 0, 1 and 2.
    uint32_t from = (ticks.ringIndex + ring - count) % ring;
    for (uint32_t i = 0; i < count; ++i, from = (from + 1) % ring) out[i] = ticks.tickTimes[from];
    m_buffer->tickTimeCount += count;
}

void TelemetrySampler::takeSample() {
    // Ticks with no script on the stack are discarded, so the next sample isn't charged with time
    // spent outside script code.
    if (!m_buffer || m_core->hasNoScriptFrame()) {
        m_lock.lock();
        takePendingTicks();
        m_lock.unlock();
        return;
    }
    m_lock.lock();
    uint32_t ticks = takePendingTicks();
    uint32_t count = std::min(ticks, kTickTimeCapacity);
    // With 9,998 times stored and 5 pending, the area would overflow, so the batch goes out first.
    // The lock is released because sendSamples takes it itself; ticks that arrive meanwhile are
    // added to this sample.
    if (m_buffer->tickTimeCount + count > kTickTimeCapacity) {
        m_lock.unlock();
        sendSamples();
        pollWorker();
        m_lock.lock();
        ticks += takePendingTicks();
        count = std::min(ticks, kTickTimeCapacity);
    }
    copyTickTimes(count);
    m_lock.unlock();

    Sample& sample = m_buffer->samples[m_buffer->sampleCount++];
    recordCallStack(sample);
    sample.ticks = ticks;
    const uint64_t time = m_telemetry->getTime();
    sample.time = time;
    if (m_buffer->sampleCount == kBatchSize) {
        sendSamples();
        pollWorker();
    }
    // When a full batch has just been sent, m_lastSendTime is no longer behind time, so this
    // doesn't send twice.
    if (time > m_lastSendTime && time - m_lastSendTime > kSendInterval) {
        sendSamples();
        pollWorker();
    }
}

uint32_t TelemetrySampler::methodIdFor(uint64_t key) {
    // A result of 0 means the key is new, which is why the ids start at 1.
    if (const uint64_t id = m_methodIds.get(key)) return uint32_t(id);
    const uint32_t id = m_nextMethodId++;
    m_methodIds.put(key, id);
    const std::string name = Quenvar::utf8Copy(m_core->methodNameForKey(key));
    m_methodNameMap.insert(m_methodNameMap.end(), name.begin(), name.end());
    m_methodNameMap.push_back(0);
    return id;
}

void TelemetrySampler::recordCallStack(Sample& sample) {
    uint32_t depth = m_core->getScriptFrameKeys(m_stackKeys, kMaxDepth);
    for (uint32_t i = 0; i < std::min(depth, kMaxDepth); ++i) sample.ids[i] = methodIdFor(m_stackKeys[i]);
    // A depth of 129 keeps ids 0 to 126 and puts the marker in slot 127, which tells a cut stack
    // from one exactly 128 deep.
    if (depth > kMaxDepth) {
        sample.ids[kMaxDepth - 1] = kCutMarker;
        depth = kMaxDepth;
    }
    sample.depth = depth;
}

void TelemetrySampler::sendMethodNameMap() {
    if (!m_methodNameMap.empty() && m_telemetry && m_telemetry->isEnabled())
        m_telemetry->sendBytesMetric(".sampler.methodNameMap", m_methodNameMap.data(),
                                     uint32_t(m_methodNameMap.size()));
    m_methodNameMap.clear();
}

// Each sample in order, while the session is enabled; consecutive samples take
// consecutive tick times. The records' frees take effect at once rather than waiting in
// the quarantine.
void TelemetrySampler::sendSampleRecords() {
    const Zunder::FreeQuarantineSuspend quarantineSuspended;
    uint32_t nextTickTime = 0;
    for (uint32_t i = 0; i < m_buffer->sampleCount && m_telemetry->isEnabled(); ++i) {
        const Sample& sample = m_buffer->samples[i];
        SamplerSampleRecord record;
        record.time = sample.time;
        record.numticks = sample.ticks;
        // This divides the times just as takeSample stored them: samples with 3 and 2 ticks take
        // times 0 to 2 and 3 to 4.
        const uint32_t times =
            std::min({sample.ticks, kTickTimeCapacity, m_buffer->tickTimeCount - nextTickTime});
        record.ticktimes = times ? m_buffer->tickTimes + nextTickTime : nullptr;
        record.ticktimeCount = times;
        nextTickTime += times;
        record.callstack = sample.ids;
        record.callstackCount = sample.depth;
        m_telemetry->sendMetric(".sampler.sample", &record);
    }
}

void TelemetrySampler::sendSamples() {
    if (!m_buffer || !m_telemetry) return;
    const uint64_t now = m_telemetry->getTime();
    const uint64_t previous = m_lastSendTime;
    m_lastSendTime = now;
    if (m_buffer->sampleCount == 0) return;

    sendSampleRecords();
    m_buffer->sampleCount = 0;
    m_buffer->tickTimeCount = 0;
    sendMethodNameMap();

    m_lock.lock();
    const SamplerTickRecorder& ticks = m_tickRecorder;
    // The median is taken as 1000 until 101 ticks are recorded. After that the buckets are summed
    // until they hold half of the ticks: with 200 ticks, 40 in bucket 999 and 70 in bucket 1000,
    // the sum reaches 110 at 1000, the median.
    uint64_t median = 1000;
    if (ticks.tickCount >= 101) {
        const uint64_t half = ticks.tickCount / 2;
        uint64_t sum = 0;
        uint64_t bucket = std::min<uint64_t>(ticks.minInterval, SamplerTickRecorder::kHistogramBuckets - 1);
        for (; bucket < SamplerTickRecorder::kHistogramBuckets; ++bucket) {
            sum += ticks.histogram[bucket];
            if (sum >= half) break;
        }
        median = std::min<uint64_t>(bucket, SamplerTickRecorder::kHistogramBuckets - 1);
    }
    const uint64_t sinceLast = ticks.tickCount - m_lastTickTotal;
    m_lastTickTotal = ticks.tickCount;
    const uint64_t maxInterval = ticks.maxInterval;
    // Only the maximum starts over at each send; the count, the minimum and the histogram run on
    // since start.
    m_tickRecorder.maxInterval = 0;
    m_lock.unlock();

    if (median != 0 && median != m_lastMedian) {
        if (m_telemetry->isEnabled()) m_telemetry->sendMetric(".sampler.medianInterval", median);
        m_lastMedian = median;
    }
    const uint64_t average = sinceLast ? (now - previous) / sinceLast : 0;
    m_telemetry->sendMetric(".sampler.averageInterval", average);
    m_telemetry->sendMetric(".sampler.maxInterval", maxInterval);
}

// A worker has no frame loop: the session is serviced from here.
void TelemetrySampler::pollWorker() {
    if (!m_worker || !m_telemetry) return;
    m_telemetry->sendTimeMetric(".player.workerpoll");
    m_telemetry->service();
}

size_t TelemetrySampler::memoryUsed() const {
    size_t bytes = sizeof(*this) + m_methodNameMap.capacity();
    if (m_buffer) bytes += sizeof(Buffer);
    return bytes + 16 * size_t(m_methodIds.capacity());
}

}  // namespace coreplayer
