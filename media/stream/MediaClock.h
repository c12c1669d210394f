#pragma once
// A buffered stream's clock. With audio, time is the samples its sound channel has
// played (in 44100 Hz units) from a time base; each pull of decoded audio re-anchors the
// base on the decoded timestamps when they drift 51 ms or more from the count. Without
// audio, time is the player's millisecond clock from the time base, run 1 ms faster in
// every catch-up period while more than the buffer's maximum is buffered.
//
// The sample count wraps its 32 bits after about 27 hours, so every hour of samples is
// taken off the count (the channel's own count too) and put on the time base as
// 3600000 ms at once: the clock runs on without a jump.

#include <cstdint>

namespace coreplayer {

// What the clock reads of the stream's sound channel.
struct StreamAudioChannelClock {
    uint32_t samplesPlayed = 0;  // 44100 Hz units
    int64_t lastCallbackMs = 0;
    int64_t callbackReferenceMs = 0;
    bool ended = false;
};

class MediaClock {
public:
    static constexpr uint32_t kHourOfSamples = 158760000;
    static constexpr uint32_t kHourMs = 3600000;
    static constexpr int32_t kDriftLimitMs = 51;

    // Bytes per sample frame for the low two bits of a sound format word.
    static uint32_t bytesPerFrame(uint32_t soundFormatWord);
    // The shift that brings a frame count to the 44100 Hz scale.
    static uint32_t rateShift(uint32_t soundFormatWord);
    // 0, 16, 32 or 64 ms between catch-up steps. `catchUpStream`: a live stream or data
    // generation; the others never catch up.
    static uint32_t catchUpPeriod(bool catchUpStream, uint32_t bufferTimeMaxMs, uint32_t bufferTimeMs,
                                  uint32_t bufferedMs);

    void setTimeBase(int64_t playerMs, uint32_t streamMs);
    bool timeBaseSet() const { return m_timeBasePlayerMs >= 0; }
    uint32_t timeBaseStreamMs() const { return m_timeBaseStreamMs; }
    uint32_t samplesPlayed() const { return m_samplesPlayed; }
    // A new audio start: the count begins again.
    void resetSamples();

    // Stream ms from the time base at player ms `playerMs`.
    uint32_t timerTime(int64_t playerMs) const;

    // One pull from the decoder delivered `frames` sample frames; when any came, their
    // first decoded timestamp was `decodedMs`.
    void audioPulled(uint32_t frames, uint32_t decodedMs, uint32_t soundFormatWord,
                     StreamAudioChannelClock& channel);

    struct Reading {
        int64_t playerMs = 0;
        uint32_t streamTimeMs = 0;  // the stream time of the core
        bool hasAudio = false;
        bool resyncPending = false;
        const StreamAudioChannelClock* channel = nullptr;
        bool pausedFileStream = false;
        bool endOfData = false;
        bool audioQueued = false;
        uint32_t catchUpPeriodMs = 0;  // with more than the maximum buffered; else
        bool overMaximum = false;      // no step is due
    };
    // The clock's value for one reading, taking a catch-up step when one is due.
    uint32_t mediaTime(const Reading& reading);

private:
    uint32_t m_samplesPlayed = 0;
    int64_t m_timeBasePlayerMs = -1;
    uint32_t m_timeBaseStreamMs = 0;
    double m_audioOffsetMs = 0;
    double m_lastMediaTime = 0;
    int64_t m_lastMediaTimeAt = 0;
    int64_t m_lastCatchUpStep = 0;
};

}  // namespace coreplayer
