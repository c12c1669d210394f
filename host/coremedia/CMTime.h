#pragma once
// A media time: `value` / `timescale` seconds when the time is valid and numeric. The
// flags mark a valid time and the three non-numeric ones; an all-zero time is invalid.
// Times order as negative infinity < numeric times < indefinite < positive infinity <
// invalid; numeric times of different timescales compare by their exact ratio.

#include <cstdint>

namespace host {

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

enum CMTimeFlags : uint32_t {
    kCMTimeFlags_Valid = 1,
    kCMTimeFlags_HasBeenRounded = 2,
    kCMTimeFlags_PositiveInfinity = 4,
    kCMTimeFlags_NegativeInfinity = 8,
    kCMTimeFlags_Indefinite = 16,
};

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

// A valid time of `value` units of 1 / `timescale` seconds; invalid for a timescale of
// 0 or below.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// Not-a-number for an invalid or indefinite time, infinities for the infinite ones.
double CMTimeGetSeconds(CMTime time);
// -1, 0 or 1 in the order above.
int32_t CMTimeCompare(CMTime first, CMTime second);
bool CMTimeIsNumeric(CMTime time);

}  // namespace host
