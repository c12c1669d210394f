#pragma once
// Equality and printing of rectangles and points, for the player tests' expectations.

#include <ostream>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace Zunder {

inline bool operator==(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}
inline bool operator==(const SPOINT& a, const SPOINT& b) {
    return a.x == b.x && a.y == b.y;
}
inline std::ostream& operator<<(std::ostream& out, const SRECT& r) {
    return out << "{" << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << "}";
}
inline std::ostream& operator<<(std::ostream& out, const SPOINT& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

}  // namespace Zunder
