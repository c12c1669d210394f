#include "base/text/Utf8WellFormed.h"

namespace Zunder {

// The lead byte fixes how many continuation bytes follow and, for the leads where an
// overlong form, a surrogate or a value past U+10FFFF would begin, narrows the range
// of the first of them.
bool isWellFormedUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = bytes + text.size();
    while (bytes < end) {
        const unsigned char lead = *bytes++;
        if (lead < 0x80) continue;
        int following;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            following = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else
            return false;
        if (end - bytes < following) return false;
        if (*bytes < low || *bytes > high) return false;
        ++bytes;
        for (int i = 1; i < following; ++i, ++bytes)
            if (*bytes < 0x80 || *bytes > 0xBF) return false;
    }
    return true;
}

}  // namespace Zunder
