#include "player/core/FrameClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>

#include "player/core/PlatformFrameTimer.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

// Nearest integer, ties to even (the default rounding mode).
int64_t roundToNearest(double value) {
    return std::llrint(value);
}

}  // namespace

int32_t FrameClock::messageBudgetFor(double frameInterval) {
    return Quenvar::saturatingInt32(frameInterval * 0.33);
}

// Rounded only inside the int32 range, so that no interval overflows the conversion.
int32_t FrameClock::timerPeriodFor(double frameInterval) {
    const int32_t period = Quenvar::saturatingInt32(std::nearbyint(frameInterval * 200));
    return period < 1 ? 100 : period;
}

bool FrameClock::startFrameTimer(PlatformFrameTimer& timer, bool frameTimerEnabled, double frameInterval,
                                 int32_t now) {
    if (!frameTimerEnabled) return false;
    return startTimerWithPeriod(timer, timerPeriodFor(frameInterval), now);
}

bool FrameClock::startTimerWithPeriod(PlatformFrameTimer& timer, int32_t period, int32_t now) {
    m_timerPeriod = std::max(period, 1);
    m_frameTime = m_nextFrameTime = 0;
    if (!platformTimerRunning()) {
        if (!timer.startTimer(m_timerPeriod, kTimerLeeway)) return false;
        m_timerStartCount = 1;
    }
    m_frameTime = m_nextFrameTime = now;
    return true;
}

void FrameClock::stopFrameTimer(PlatformFrameTimer& timer) {
    if (!platformTimerRunning()) return;
    timer.stopTimer();
    --m_timerStartCount;
}

void FrameClock::restartPlatformTimer(PlatformFrameTimer& timer, int32_t period) {
    stopFrameTimer(timer);
    if (timer.startTimer(period, kTimerLeeway)) m_timerStartCount = 1;
}

bool FrameClock::startMovieClock(int32_t now, double frameInterval) {
    if (m_movieStarted) return false;
    m_movieStarted = true;
    m_frameStartTime = now;
    m_frameTime = m_nextFrameTime = now;
    m_lastFrameStart = now;
    m_framesDue = 1;
    scheduleNextFrame(frameInterval);
    m_framesDue = 0;
    return true;
}

void FrameClock::beginFrameWork(int32_t now, bool paused) {
    m_frameStartTime = now;
    m_framesDue = paused ? 0 : 1;
}

bool FrameClock::isFrameDueByTimer(bool advance) const {
    return !advance || m_frameStartTime >= roundToNearest(m_nextFrameTime);
}

bool FrameClock::decideByStream(const StreamPosition& position, bool correctLateness, double frameInterval) {
    m_framesDue = position.streamFrame - position.timelineFrame;
    if (correctLateness) m_framesDue += latencyCorrection(position, frameInterval);
    return m_framesDue > 0;
}

// The correction adds the frames that the recent lateness plus half a frame covers, in
// units of the stream's block. The largest sample is left out of the sum, so one late
// tick alone never corrects; a sum at the ceiling means the clock and the stream have
// parted (a suspension), and the samples start again.
int32_t FrameClock::latencyCorrection(const StreamPosition& position, double frameInterval) {
    m_latencySamples[m_latencyIndex] = int32_t(m_frameStartTime - roundToNearest(m_nextFrameTime));
    m_latencyIndex = (m_latencyIndex + 1) % kLatencySampleCount;
    const int64_t sum = std::accumulate(m_latencySamples.begin(), m_latencySamples.end(), int64_t(0));
    const int64_t largest = std::max(*std::max_element(m_latencySamples.begin(), m_latencySamples.end()), 0);
    const int64_t lateness = sum - largest;
    if (lateness < kLatencyCorrectionFloor) return 0;
    if (lateness >= kLatencyResetCeiling) {
        if (largest > 0) m_latencySamples.fill(0);
        return 0;
    }
    const int64_t block = blockMillis(position);
    if (block == 0) return 0;
    const int64_t covered =
        int64_t(std::trunc(frameInterval)) + lateness / 4 + roundToNearest(frameInterval * 0.5);
    return int32_t(covered / block);
}

// The block's duration in whole milliseconds: its samples at 44.1 kHz, for a stream whose
// rate code halves the rate with each step down.
int32_t FrameClock::blockMillis(const StreamPosition& position) {
    assert(position.soundRateCode >= 0 && position.soundRateCode <= 3);
    const uint64_t samplesAt44k = uint64_t(position.blockSampleCount) << (3 - position.soundRateCode);
    return int32_t(samplesAt44k * 10 / 441);
}

void FrameClock::beginFrameAdvance(double frameInterval) {
    m_lastFrameStart = m_frameStartTime;
    scheduleNextFrame(frameInterval);
    m_framesPlayed += m_framesDue;
    if (m_framesDue >= 2) m_framesSkipped += m_framesDue - 1;
}

void FrameClock::retimeNextFrame(double frameInterval) {
    if (!m_movieStarted || !(frameInterval > 0)) return;
    const double due = m_lastFrameStart + std::max(frameInterval, kShortestGridInterval);
    if (due >= m_frameTime) return;
    m_frameTime = due;
    m_nextFrameTime = due;
}

bool FrameClock::takeDueFrame() {
    if (m_framesDue <= 0) return false;
    --m_framesDue;
    return true;
}

// The movies' frame intervals are finite and positive, so the grid interval is a finite
// number of at least kShortestGridInterval and the re-anchoring lands on a grid point. The
// grid then lies within two intervals of the tick's start: the frames due next are
// rounded from it to the player's whole milliseconds (isFrameDueByTimer,
// latencyCorrection), which stays in range only while the grid keeps near the clock.
void FrameClock::scheduleNextFrame(double frameInterval) {
    const double interval = std::max(frameInterval, kShortestGridInterval);
    assert(std::isfinite(interval) && interval >= kShortestGridInterval &&
           "a movie's frame interval is a number");
    m_frameTime += m_framesDue * interval;
    const double now = m_frameStartTime;
    if (now > m_frameTime + 2 * interval || now < m_frameTime - 2 * interval) {
        double offset = std::fmod(m_frameTime - now, interval);
        if (offset < 0) offset += interval;
        m_frameTime = now + offset;
    }
    assert(now <= m_frameTime + 2 * interval && now >= m_frameTime - 2 * interval &&
           "the grid lies within two grid intervals of the tick's start");
    m_nextFrameTime = m_frameTime;
}

}  // namespace coreplayer
