#pragma once
// One bin of a DFT: how loud a tone of one frequency is in a stretch of 44.1 kHz
// samples. The mixer tests give every sound a frequency of its own, so this tells who
// played at what volume on each side.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tonelevel {

constexpr double kPi = 3.14159265358979323846;

// The amplitude of `hz` in samples [from, to) of one side.
inline double level(const std::vector<int16_t>& side, double hz, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        re += side[i] * std::cos(2 * kPi * hz * double(i) / 44100);
        im += side[i] * std::sin(2 * kPi * hz * double(i) / 44100);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

// One side (0 left, 1 right) of 16-bit stereo bytes as an output played them.
inline std::vector<int16_t> sideOf(const std::vector<uint8_t>& bytes, int which) {
    std::vector<int16_t> samples;
    for (size_t at = 2 * size_t(which); at + 2 <= bytes.size(); at += 4) {
        int16_t value;
        std::memcpy(&value, &bytes[at], 2);
        samples.push_back(value);
    }
    return samples;
}

}  // namespace tonelevel
