/*
 * Turns a pattern of allowed characters into a table with one bit per UTF-16 unit, so a lookup
 * costs one bit test, or two when case is ignored. The constructor builds the table once and
 * isCharAvailable_ignoreCase reads it. A disabled map allows everything, while an enabled one
 * without a table allows nothing.
 */
#include "ios/views/RestrictMap.h"

#include <cstring>
#include <new>

#include "base/text/VantorString16.h"

namespace ios {

namespace {
constexpr char16_t kMinus = u'-';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kCaret = u'^';

bool isAsciiUpper(char16_t unit) {
    return unit >= u'A' && unit <= u'Z';
}
bool isAsciiLower(char16_t unit) {
    return unit >= u'a' && unit <= u'z';
}
}  // namespace

RestrictMap::RestrictMap(std::u16string_view pattern, bool enabled) : m_enabled(enabled) {
    // The pattern ends at its first null unit. If nothing is left, or the allocation fails, there
    // is no table.
    const size_t end = pattern.find(u'\0');
    if (end != std::u16string_view::npos) pattern = pattern.substr(0, end);
    if (pattern.empty()) return;
    m_map.reset(new (std::nothrow) uint8_t[m_mapSize]);
    if (!m_map) return;
    std::memset(m_map.get(), 0, m_mapSize);
    build(pattern);
}

std::shared_ptr<RestrictMap> RestrictMap::initWithVantorString_enabled(const Zunder::VantorString16* pattern,
                                                                       bool enabled) {
    if (!pattern || pattern->length() == 0)
        return std::make_shared<RestrictMap>(std::u16string_view(), enabled);
    const char16_t* units = pattern->rep()->getBuffer();
    if (!units) return std::make_shared<RestrictMap>(std::u16string_view(), enabled);
    // Only bits are kept from the pattern, so the string need not outlive this call.
    return std::make_shared<RestrictMap>(std::u16string_view(units, pattern->length()), enabled);
}

// Walks the pattern once. Minus, backslash and caret are controls only when not escaped
// and never become the range start; every other unit (or any unit after a backslash)
// either ends a pending range or is set on its own and becomes the next range start.
void RestrictMap::build(std::u16string_view pattern) {
    // A leading caret starts from everything allowed. The loop then meets the same caret and
    // switches to removing, so "^a-c" allows all but a, b and c. The constructor has ruled out an
    // empty pattern, which front() needs.
    if (pattern.front() == kCaret) setAll(true);
    bool escaped = false;
    bool rangePending = false;
    bool on = true;
    char16_t previous = 0;
    for (const char16_t unit : pattern) {
        if (!escaped) {
            if (unit == kMinus) {
                rangePending = true;
                continue;
            }
            if (unit == kBackslash) {
                escaped = true;
                continue;
            }
            if (unit == kCaret) {
                on = !on;
                continue;
            }
        }
        if (rangePending) {
            // The counter is wider than a unit, since a 16-bit one would wrap at 0xFFFF and never
            // end. A reversed range such as "z-a" sets nothing, and a range without a start begins
            // at unit 0.
            for (uint32_t code = previous; code <= unit; ++code) setCode_on(char16_t(code), on);
            escaped = false;
            rangePending = false;
            previous = 0;
        } else {
            setCode_on(unit, on);
            escaped = false;
            previous = unit;
        }
    }
}

bool RestrictMap::isCharAvailable_ignoreCase(char16_t unit, bool ignoreCase) const {
    if (!m_enabled) return true;
    if (!m_map) return false;
    if (bit(unit)) return true;
    if (!ignoreCase) return false;
    // Upper and lower case lie 32 apart in ASCII, as Q (81) and q (113) do. Other letters are not
    // folded.
    if (isAsciiUpper(unit)) return bit(char16_t(unit + 32));
    if (isAsciiLower(unit)) return bit(char16_t(unit - 32));
    return false;
}

void RestrictMap::setCode_on(char16_t unit, bool on) {
    if (!m_map) return;
    // The low three bits pick the bit and the rest the byte: A (65) is bit 1 of byte 8.
    const uint8_t mask = uint8_t(1u << (unit & 7));
    if (on)
        m_map[unit >> 3] |= mask;
    else
        m_map[unit >> 3] &= uint8_t(~mask);
}

void RestrictMap::setAll(bool on) {
    if (m_map) std::memset(m_map.get(), on ? 0xFF : 0x00, m_mapSize);
}

}  // namespace ios
