#pragma once
// Media timestamps are 32-bit milliseconds that wrap after about 49 days. Two of them
// compare in serial order: `a` is later than `b` when the signed 32-bit difference
// a - b is positive, so a stream that runs across the wrap keeps its order.

#include <cstdint>

namespace coreplayer {

inline int32_t mediaTimeDifference(uint32_t later, uint32_t earlier) {
    return int32_t(later - earlier);
}
inline bool mediaTimeBefore(uint32_t a, uint32_t b) {
    return mediaTimeDifference(a, b) < 0;
}
inline bool mediaTimeAfter(uint32_t a, uint32_t b) {
    return mediaTimeDifference(a, b) > 0;
}

}  // namespace coreplayer
