#pragma once
// The texts of the player core's constant strings, in index order: entry i is the text
// of `PlayerAvmCore::constantString(i)`. The indexes are the interface natives use;
// repeated texts are separate entries.

#include <cstdint>

namespace coreplayer {

extern const char* const playerConstantStringTexts[561];

// Entries the engine reaches by name.
inline constexpr uint32_t kUncaughtErrorConstant = 34;  // "uncaughtError"

}  // namespace coreplayer
