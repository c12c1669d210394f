#pragma once
// Integers in a radix and decimal number text, as legacy scripts read and write them.
// Blanks are tab, line feed, carriage return and space; a digit in radix 36 is 0-9,
// then a-z or A-Z for 10 to 35. Integer arithmetic wraps at 32 bits.

#include <cstdint>
#include <optional>
#include <string>

namespace avm1 {

// Lower-case digits, "-" before negative values; no text outside radix 2 to 36.
std::optional<std::string> intToStringRadix(int64_t value, int radix);

// With `strict`, a character after the digits fails; without it, the digits read so
// far count when there is at least one. `out` is written only on success.
bool parseIntRadix(const char* text, int32_t& out, int radix, bool strict);
bool parseIntRadix16(const char16_t* text, int32_t& out, int radix, bool strict);

// Sign, digits, an optional fraction and an optional exponent (an exponent without
// digits is 0). Each digit is scaled by its own power of ten and summed.
bool parseNumberText(const char* text, double& out, bool strict);

const char* skipSpaceChars(const char* text);
const char16_t* skipSpaceChars(const char16_t* text);

// The value of a digit in radix 36, -1 when it is none.
int digitValue36(int character);

}  // namespace avm1
