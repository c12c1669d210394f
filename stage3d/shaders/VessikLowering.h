#pragma once
// The lowering pass: Vessik instructions a target cannot take as they stand become
// simpler Vessik instructions, which may use the internal registers (internal
// temporaries, the literal constants, the index register). Each target passes its own
// set of option bits; each iteration may use one more internal temporary and rewrites
// what the previous one wrote, until an iteration changes nothing. Every iteration's
// output is validated as an internal program.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stage3d/shaders/VessikUsage.h"

namespace stage3d {

namespace VessikLoweringOption {
inline constexpr uint64_t bit(int index) {
    return uint64_t(1) << index;
}
inline constexpr uint64_t kGLSLFragment = bit(0) | bit(3);
inline constexpr uint64_t kGLSLVertex = bit(0) | bit(3) | bit(17);
inline constexpr uint64_t kSeparateAlpha = bit(30);
inline constexpr uint64_t kNativeFragment =
    bit(0) | bit(1) | bit(3) | bit(4) | bit(9) | bit(12) | bit(13) | bit(16) | bit(18) | bit(19) | bit(20) |
    bit(22) | bit(23) | bit(24) | bit(28) | bit(29) | bit(32) | bit(33) | bit(35) | bit(36);
inline constexpr uint64_t kNativeFragmentConstrained = kNativeFragment | bit(27);
inline constexpr uint64_t kNativeVertex = bit(4) | bit(5) | bit(6) | bit(8) | bit(9) | bit(14) | bit(16) |
                                          bit(17) | bit(20) | bit(21) | bit(23) | bit(24) | bit(25) | bit(26);
inline constexpr uint64_t kNativeVertexConstrained = kNativeVertex | bit(31);
}  // namespace VessikLoweringOption

// Lowers a validated program. False when `firstTemporary` is above 25 or an
// iteration's output fails validation; with true, `output` is empty when nothing
// changed, else the lowered program. `usage` is the program's; its conditional-varying
// marks are cleared.
bool lowerVessikProgram(const uint8_t* bytes, size_t length, uint64_t options, std::vector<uint8_t>& output,
                        VessikUsage& usage, int firstTemporary);

}  // namespace stage3d
