#pragma once

#include <cstdint>

namespace Zunder {

// A newly allocated NUL-terminated text of the code's four bytes, most significant
// first (a zero byte ends it early); free it with systemFree.
char* fourCharCodeToString(uint32_t code);

}  // namespace Zunder
