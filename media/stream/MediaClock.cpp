/*
 * Computes a stream's media time from a time base plus either the sound channel's sample count or
 * the player's millisecond clock. Pulls of decoded audio advance a separate sample count and
 * correct the base, which the next reading then uses. Reading the time can itself change state: it
 * may take a catch-up step and it remembers the last audio time. The base must be set first; until
 * then readings return the stream time passed in.
 */
#include "media/stream/MediaClock.h"

#include <algorithm>
#include <cmath>

#include "media/stream/MediaTime.h"

namespace coreplayer {

uint32_t MediaClock::bytesPerFrame(uint32_t soundFormatWord) {
    static constexpr uint32_t kBytes[] = {1, 2, 2, 4};
    return kBytes[soundFormatWord & 3];
}

uint32_t MediaClock::rateShift(uint32_t soundFormatWord) {
    // Rate bits of 3 mean 44100 Hz and shift 0; each step down halves the rate, so bits of 1 give
    // shift 2 and 100 frames count as 400.
    return 3 - ((soundFormatWord >> 2) & 3);
}

uint32_t MediaClock::catchUpPeriod(bool catchUpStream, uint32_t bufferTimeMaxMs, uint32_t bufferTimeMs,
                                   uint32_t bufferedMs) {
    if (!catchUpStream || bufferTimeMaxMs == 0 || bufferedMs < bufferTimeMaxMs) return 0;
    const uint32_t margin = bufferTimeMaxMs > bufferTimeMs ? bufferTimeMaxMs - bufferTimeMs : 0;
    const uint32_t excess = bufferedMs - bufferTimeMaxMs;
    // With a buffer time of 1000 and a maximum of 3000 the margin is 2000: 5000 buffered gives 64,
    // 7000 gives 32 and 7001 gives 16.
    if (excess <= margin) return 64;
    if (uint64_t(excess) <= 2 * uint64_t(margin)) return 32;
    return 16;
}

// A negative playerMs leaves the base unset.
void MediaClock::setTimeBase(int64_t playerMs, uint32_t streamMs) {
    m_timeBasePlayerMs = playerMs;
    m_timeBaseStreamMs = streamMs;
}

void MediaClock::resetSamples() {
    m_samplesPlayed = 0;
    m_audioOffsetMs = 0;
}

uint32_t MediaClock::timerTime(int64_t playerMs) const {
    if (!timeBaseSet()) return m_timeBaseStreamMs;
    return m_timeBaseStreamMs + uint32_t(std::max<int64_t>(0, playerMs - m_timeBasePlayerMs));
}

void MediaClock::audioPulled(uint32_t frames, uint32_t decodedMs, uint32_t soundFormatWord,
                             StreamAudioChannelClock& channel) {
    if (frames == 0) return;
    // Taken before this pull's frames are counted, because decodedMs belongs to the first of them.
    // With base 1000 and 44100 samples, 2000 is expected; decoded 2060 moves the base to 1060,
    // while 2050 changes nothing.
    const uint32_t expected = m_timeBaseStreamMs + uint32_t(uint64_t(m_samplesPlayed) * 10 / 441);
    const int32_t drift = mediaTimeDifference(decodedMs, expected);
    if (drift >= kDriftLimitMs || drift <= -kDriftLimitMs) m_timeBaseStreamMs += uint32_t(drift);
    m_samplesPlayed += frames << rateShift(soundFormatWord);
    if (m_samplesPlayed > kHourOfSamples) {
        m_samplesPlayed -= kHourOfSamples;
        // The minimum keeps the unsigned count from wrapping below zero.
        channel.samplesPlayed -= std::min(channel.samplesPlayed, kHourOfSamples);
        m_timeBaseStreamMs += kHourMs;
    }
}

uint32_t MediaClock::mediaTime(const Reading& reading) {
    // At most one step of 1 ms is taken per call, however long ago the last one was.
    if (!reading.hasAudio && !reading.channel && timeBaseSet() && reading.overMaximum &&
        reading.playerMs - m_lastCatchUpStep >= int64_t(reading.catchUpPeriodMs)) {
        m_timeBaseStreamMs += 1;
        m_lastCatchUpStep = reading.playerMs;
    }
    if (!timeBaseSet()) return reading.streamTimeMs;
    if (!reading.hasAudio) return timerTime(reading.playerMs);
    if (reading.resyncPending || !reading.channel) return reading.streamTimeMs;
    const StreamAudioChannelClock& channel = *reading.channel;
    double time =
        double(channel.samplesPlayed) * 1000.0 / 44100.0 + double(m_timeBaseStreamMs) - m_audioOffsetMs;
    // The count moves only in callbacks, so the player time since the last one is added to keep
    // the clock running between them.
    if (!reading.pausedFileStream && channel.lastCallbackMs != channel.callbackReferenceMs) {
        time += double(reading.playerMs - channel.lastCallbackMs);
    }
    if (reading.endOfData && channel.ended && !reading.audioQueued) {
        // The count no longer advances here, so time runs on from the last stored reading, which
        // this branch leaves untouched: 5000 stored at player time 9000 reads as 5040 at 9040.
        time = std::max(time, m_lastMediaTime + double(reading.playerMs - m_lastMediaTimeAt));
    } else {
        m_lastMediaTime = time;
        m_lastMediaTimeAt = reading.playerMs;
    }
    return uint32_t(int64_t(std::llround(time)));
}

}  // namespace coreplayer
