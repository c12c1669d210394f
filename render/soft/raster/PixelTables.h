#pragma once
// Fixed tables of the 15-bit pixel format: the 4x4 ordered dither, the channel-to-field
// tables the dither indexes with (R + d) >> 3, whose entry 32 repeats 31 so that a
// channel of 255 plus the largest matrix value stays inside the field, and the table
// that widens a 5-bit field to 8 bits.

#include <array>
#include <cstdint>

namespace render {

inline constexpr uint8_t DitherMatrix[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

namespace detail {
template <typename T, int Shift>
constexpr std::array<T, 33> fieldTable() {
    std::array<T, 33> table{};
    for (int i = 0; i < 32; ++i) table[i] = T(i << Shift);
    table[32] = T(31 << Shift);
    return table;
}
}  // namespace detail

inline constexpr std::array<uint16_t, 33> RedBits15 = detail::fieldTable<uint16_t, 10>();
inline constexpr std::array<uint16_t, 33> GreenBits15 = detail::fieldTable<uint16_t, 5>();
inline constexpr std::array<uint8_t, 33> BlueBits15 = detail::fieldTable<uint8_t, 0>();

// 8i + 7 but for 0, and with 95 and 223 at 12 and 28 (no field widens to 103 or 231).
inline constexpr std::array<uint8_t, 32> Expand5 = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,
                                                    95,  95,  111, 119, 127, 135, 143, 151, 159, 167, 175,
                                                    183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

// One dithered 15-bit pixel of channels 0..255 with matrix value d.
inline uint16_t ditherPixel15(uint32_t red, uint32_t green, uint32_t blue, uint32_t d) {
    return uint16_t(RedBits15[(red + d) >> 3] | GreenBits15[(green + d) >> 3] | BlueBits15[(blue + d) >> 3]);
}

inline uint16_t packPixel15(uint32_t red, uint32_t green, uint32_t blue) {
    return uint16_t((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

}  // namespace render
