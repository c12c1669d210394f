#pragma once
// Durations the tests hand to clocks and waits, which count in nanoseconds.

#include <cstdint>

inline constexpr uint64_t kMillisecond = 1'000'000;
