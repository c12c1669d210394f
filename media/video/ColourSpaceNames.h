#pragma once
// The names scripts see for colour space codes (the kind 0 to 4, plus 16 for full
// range; 6 for RGB pictures): "BT.601", "BT.709", "SMP240M", "USFCC", "Custom" and
// their "full range" forms, "RGB", and "Unknown" for every other code. Code 21 is a
// slot without a name: enumerations of the codes a plane supports leave it out.

#include <cstdint>

namespace coreplayer {

constexpr int32_t kColourSpaceCodes = 22;
// A plane that went ("Unknown"), camera and canvas pictures ("RGB"), and what a kind's
// full range form adds to its code.
constexpr int32_t kUnknownColourSpace = 5, kRgbColourSpace = 6, kFullRangeColourSpaces = 16;

// The code's name; "Unknown" outside the table and for code 21.
const char* colourSpaceName(int32_t code);
// Whether the code has a name of its own in the table (not 21, not outside).
bool colourSpaceHasName(int32_t code);

}  // namespace coreplayer
