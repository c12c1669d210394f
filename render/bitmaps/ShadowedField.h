#pragma once
// Sizes, formats and pixel pointers of bitmaps and canvases are kept twice: the value,
// and the value (sign-extended to 64 bits) XOR the process's pixel-bookkeeping cookie.
// Every read compares the two; a mismatch means the bookkeeping was overwritten, and
// the process stops at once rather than read or write pixels through a bad pointer or
// size.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/vmpi/RandomBlock.h"

namespace render {

[[noreturn]] inline void abortOnShadowMismatch() {
    Zunder::immediateStop();
}

inline uint64_t pixelBookkeepingCookie() {
    return Zunder::guardCookie64(Zunder::CookieSlot::PixelBookkeeping);
}

template <typename T>
class ShadowedField {
    static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);

public:
    ShadowedField() { set(T{}); }
    explicit ShadowedField(T value) { set(value); }

    void set(T value) {
        m_value = value;
        m_shadow = widened(value) ^ pixelBookkeepingCookie();
    }
    T get() const {
        if ((widened(m_value) ^ pixelBookkeepingCookie()) != m_shadow) abortOnShadowMismatch();
        return m_value;
    }
    ShadowedField& operator=(T value) {
        set(value);
        return *this;
    }

private:
    // Signed 32-bit values are sign-extended, everything else zero-extended.
    static uint64_t widened(T value) {
        if constexpr (std::is_pointer_v<T>) {
            return uint64_t(reinterpret_cast<uintptr_t>(value));
        } else if constexpr (std::is_signed_v<T>) {
            return uint64_t(int64_t(value));
        } else {
            return uint64_t(value);
        }
    }

    T m_value;
    uint64_t m_shadow;
};

}  // namespace render
