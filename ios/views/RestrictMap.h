#pragma once
// The characters a StageText's `restrict` pattern lets the user enter: one bit per UTF-16
// code unit (byte u >> 3, bit u & 7, least significant first; a set bit allows u).
//
// A disabled map (the script's restrict is null) allows everything. An enabled map
// without bits (an empty pattern, or no memory for the bits) allows nothing.
//
// The pattern is read unit by unit: a minus sign makes the next ordinary unit end a
// range that starts at the unit before the minus (U+0000 at the pattern's start or right
// after a range); a caret switches between adding and removing for what follows (a
// caret in the first place also allows everything first); a backslash makes the next
// unit ordinary. A minus sign or backslash at the very end has no effect. Main thread
// only.

#include <cstdint>
#include <memory>
#include <string_view>

namespace Zunder {
class VantorString16;
}

namespace ios {

class RestrictMap {
public:
    static constexpr uint32_t kMapSize = 8192;

    // `pattern`'s units up to its first NUL unit (or its end).
    RestrictMap(std::u16string_view pattern, bool enabled);
    static std::shared_ptr<RestrictMap> initWithVantorString_enabled(const Zunder::VantorString16* pattern,
                                                                     bool enabled);

    // With `ignoreCase`, an ASCII letter whose bit is clear is looked up once more as the
    // other case.
    bool isCharAvailable_ignoreCase(char16_t unit, bool ignoreCase) const;
    void setCode_on(char16_t unit, bool on);
    void setAll(bool on);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool hasMap() const { return m_map != nullptr; }

private:
    void build(std::u16string_view pattern);
    bool bit(char16_t unit) const { return (m_map[unit >> 3] >> (unit & 7)) & 1; }

    uint32_t m_mapSize = kMapSize;
    std::unique_ptr<uint8_t[]> m_map;
    bool m_enabled = false;
};

}  // namespace ios
