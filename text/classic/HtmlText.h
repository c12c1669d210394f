#pragma once
// Small conversions shared by the HTML import and export of classic text fields and
// the application of styles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/geom/CoordinateUnits.h"
#include "base/text/TextEncoding.h"

namespace textclassic {

// Font sizes in twips are at least 1 point and, unless the cap is lifted, at most 127; a
// point is a pixel.
constexpr int32_t kSmallestFontTwips = coreplayer::kTwipsPerPixel;
constexpr int32_t kLargestCappedFontTwips = 127 * coreplayer::kTwipsPerPixel;

inline int32_t limitFontTwips(int64_t twips, bool capLifted) {
    const int64_t largest = capLifted ? INT32_MAX : kLargestCappedFontTwips;
    return int32_t(std::clamp<int64_t>(twips, kSmallestFontTwips, largest));
}

// Points as twips, rounded to the nearest integer (halfway to even), saturated.
inline int32_t roundedTwips(double points) {
    const double twips = std::nearbyint(coreplayer::pixelsToTwips(points));
    if (std::isnan(twips)) return 0;
    return int32_t(std::clamp<double>(twips, INT32_MIN, INT32_MAX));
}

inline std::string utf8FromUnits(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t next = i + 1 < units.size() ? units[i + 1] : 0;
        char bytes[8];
        out.append(bytes, size_t(Zunder::encodeUtf8Char(units[i], next, bytes, bytes + sizeof bytes)));
        if ((units[i] & 0xFC00) == 0xD800 && (next & 0xFC00) == 0xDC00) ++i;
    }
    return out;
}

}  // namespace textclassic
