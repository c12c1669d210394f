#include "host/coregraphics/CGAffineTransform.h"

#include <cmath>

namespace host {

// Quarter turns are exact, so a turned grid of pixels lands on whole pixels.
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
    CGFloat cosine = std::cos(angle), sine = std::sin(angle);
    const CGFloat quarters = angle / (M_PI / 2);
    if (quarters == std::round(quarters)) {
        const int turn = ((int(std::round(quarters)) % 4) + 4) % 4;
        const CGFloat cosines[] = {1, 0, -1, 0}, sines[] = {0, 1, 0, -1};
        cosine = cosines[turn];
        sine = sines[turn];
    }
    return CGAffineTransformConcat({cosine, sine, -sine, cosine, 0, 0}, t);
}

}  // namespace host
