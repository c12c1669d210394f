#pragma once
// The average of the last eight samples of a time in milliseconds. Until the first
// sample it `isEmpty`, and the first sample fills all eight slots, so the average
// starts at that sample instead of climbing from 0. A sample above the cap is left out
// (a suspension of the application is no frame time); a cap of 0 takes every sample.
// Samples and cap are compared as unsigned numbers, so a negative sample counts as
// above any cap. The sum wraps as a 32-bit word; with the frame loop's cap it never
// comes near.

#include <array>
#include <cstdint>

namespace coreplayer {

class RunningAverage {
public:
    static constexpr int kSampleCount = 8;
    // The cap every average of the frame loop uses.
    static constexpr uint32_t kFrameLoopCap = 30000;

    void addSample(int32_t value, uint32_t cap = kFrameLoopCap) {
        if (cap != 0 && uint32_t(value) > cap) return;
        if (isEmpty()) {
            m_samples.fill(value);
            m_sum = int32_t(uint32_t(value) * kSampleCount);
            m_index = 0;
            return;
        }
        m_sum = int32_t(uint32_t(m_sum) + uint32_t(value) - uint32_t(m_samples[m_index]));
        m_samples[m_index] = value;
        m_index = (m_index + 1) % kSampleCount;
    }
    int32_t average() const { return m_sum >> 3; }
    bool isEmpty() const { return m_index == kSampleCount; }

private:
    int32_t m_sum = 0;
    int m_index = kSampleCount;
    std::array<int32_t, kSampleCount> m_samples{};
};

}  // namespace coreplayer
