#pragma once
// What a loopback test hears from a live output on the capture queue: the last samples
// it played, the level of a tone in them (a one-bin DFT) and where its WAV file goes.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/audiotoolbox/AudioQueueCapture.h"

namespace coreplayer {

// The amplitude of `frequency` in `samples`.
inline double loopbackToneLevel(const std::vector<int16_t>& samples, double frequency, int32_t rate) {
    std::complex<double> sum;
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / rate);
    return samples.empty() ? 0 : 2 * std::abs(sum) / double(samples.size());
}

// The last `count` 16-bit mono samples the queue played (fewer when it played fewer).
inline std::vector<int16_t> loopbackLastHeard(host::AudioQueueRef queue, size_t count) {
    const std::vector<uint8_t> bytes = host::audioQueueCapturedBytes(queue);
    count = std::min(count, bytes.size() / 2);
    std::vector<int16_t> heard(count);
    if (count) std::memcpy(heard.data(), bytes.data() + bytes.size() - count * 2, count * 2);
    return heard;
}

// A path beside the test binary, in the build tree.
inline std::string loopbackBuildTreePath(const char* name) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) dir = std::filesystem::current_path();
    return (dir / name).string();
}

}  // namespace coreplayer
