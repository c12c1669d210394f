#pragma once
// The names of the blend modes a display object reads and writes by name: 0 "opaque"
// to 14 "hardlight". Mode 15 (a shader) has none.

#include <cstdint>

namespace coreplayer {

constexpr int kNamedBlendModeCount = 15;

// The name of a mode 0..14; null for any other.
const char* blendModeName(int32_t mode);

}  // namespace coreplayer
