#pragma once
// Decimal text to a 32-bit integer: an optional '-', then ASCII digits up to the first
// other character. 0 when no digit follows (and for null). A value beyond the 32-bit
// range saturates to the nearer end of it.

#include <cstdint>

namespace Zunder {

int32_t parseDecimalInt(const char* text);
int32_t parseDecimalInt16(const char16_t* text);

}  // namespace Zunder
