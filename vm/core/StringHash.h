#pragma once
// The hash of a string's code units, which the core's string table is keyed on.
//
// h = 0; for each unit u: h = step(h) XOR u, in 32 bits, where step(h) is h
// arithmetic-shifted right by 28 XOR h shifted left by 4. The value is the same for
// equal texts in either width, and for text not yet made into a string (Latin-1 bytes,
// UTF-16 units, the digits of an integer), so a lookup can hash the raw text.

#include <cstdint>

namespace Quenvar {

int32_t hashUnits(const uint8_t* units, int32_t count);
int32_t hashUnits(const char16_t* units, int32_t count);

}  // namespace Quenvar
