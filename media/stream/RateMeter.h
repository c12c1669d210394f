#pragma once
// A stream's byte-rate meter: a ring of the last 512 samples, each a player time, a byte
// count and a marker. Markers 31 and 32 are the server's "stopped sending" and "sending
// again" events; a span from a 31 to the next 32 counts as idle for the maximum rate.
//
// Times are the player's 32-bit milliseconds and every age is an unsigned 32-bit
// difference, so a sample stamped later than now counts as very old rather than new.
// Without a connection a meter records nothing and reports 0.
//
// The playback form keeps 256 samples stamped with their own times and also sums the
// processor time and heap size at each sample.
//
// No lock of its own: the stream guards its meters with its rate-meter lock.

#include <array>
#include <cstdint>

namespace coreplayer {

class StreamConnection;

class RateMeter {
public:
    static constexpr uint32_t kSlots = 512;
    static constexpr uint32_t kPlaybackSlots = 256;
    static constexpr uint16_t kPauseMarker = 31;
    static constexpr uint16_t kResumeMarker = 32;

    struct Sample {
        uint32_t time = 0;
        uint64_t bytes = 0;
        uint16_t marker = 0;
    };

    void setConnection(const StreamConnection* connection) { m_connection = connection; }
    // Every field but the connection back to its start.
    void clear();

    void addSample(uint32_t bytes, uint8_t flag);
    void mark(uint16_t marker);
    // Over the last two seconds, the older second weighted down linearly.
    double currentBytesPerSecond() const;
    // Over the whole ring, idle spans left out.
    double maxBytesPerSecond() const;
    void addTimedSample(uint32_t bytes, uint32_t time, uint8_t flag);

    double totalBytes() const { return m_totalBytes; }
    uint32_t writeCounter() const { return m_writeCounter; }
    const Sample& slot(uint32_t index) const { return m_samples[index]; }
    uint8_t flag() const { return m_flag; }
    double processorTime() const { return m_processorTime; }
    double memory() const { return m_memory; }
    uint32_t sampleCount() const { return m_sampleCount; }

protected:
    uint32_t now() const;

    uint32_t m_writeCounter = 0;
    double m_totalBytes = 0;
    uint32_t m_minimumTime = 0xFFFFFFFF;
    uint32_t m_maximumTime = 0;
    uint32_t m_firstTime = 0xFFFFFFFF;
    double m_processorTime = 0;
    double m_memory = 0;
    uint32_t m_sampleCount = 0;
    std::array<Sample, kSlots> m_samples{};
    uint8_t m_flag = 0;
    const StreamConnection* m_connection = nullptr;
};

// The playback meters: the same record, read over the timed samples.
class PlaybackRateMeter : public RateMeter {
public:
    double bytesPerSecond() const;
};

}  // namespace coreplayer
