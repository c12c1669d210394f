#pragma once
// A point in twips (1/20 pixel); y grows downwards. Lengths are integer estimates whose
// exact values bounds and stroke widths depend on.

#include <cstdint>

namespace Zunder {

struct SPOINT {
    int32_t x = 0;
    int32_t y = 0;

    // |x| + |y| - min(|x|, |y|) / 2: an octagonal estimate of the length.
    int32_t fastLength() const;
    static int32_t fastDistance(SPOINT p, SPOINT q) { return SPOINT{p.x - q.x, p.y - q.y}.fastLength(); }

    // The length from a 66-entry table of sqrt(1 + r²) over the ratio r of the smaller
    // to the larger component, interpolated linearly; exact for (3000, 4000).
    int32_t length() const;
    // Components subtracted with 32-bit wrap-around.
    static int32_t distance(SPOINT p, SPOINT q);

    // The angle of p - q in 16.16 degrees.
    static int32_t angleTo(SPOINT p, SPOINT q);
    // The point at `radius` from `centre` in the direction `angle` (16.16 degrees).
    void setPolar(int32_t radius, int32_t angle, SPOINT centre);
    // Scales the vector to `newLength` in float; a zero vector stays as it is.
    void setLength(int32_t newLength);
};

}  // namespace Zunder
