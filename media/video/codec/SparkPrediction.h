#pragma once
// The motion-compensated prediction the Spark decoder and encoder share: the chroma
// vector of a one-vector or four-vector macroblock, and a square block taken from a
// reference plane at a half-pel vector with H.263's rounded averages.

#include <cstdint>

namespace coreplayer {

// The chroma vector of a one-vector macroblock's luma vector (half-pel units).
int32_t sparkOneVectorChroma(int32_t v);
// The chroma vector of a four-vector macroblock from the sum of its four luma vectors.
int32_t sparkFourVectorChroma(int32_t sum);
// A `size` square prediction at half-pel vector (vx, vy) from `reference`, which must
// have a border wide enough for the vector.
void sparkPredictBlock(const uint8_t* reference, uint32_t stride, int32_t vx, int32_t vy, uint32_t size,
                       uint8_t* out, uint32_t outStride);
// Adds an 8x8 residual to the pixels, saturating to 0..255.
void sparkAddResidual(uint8_t* pixels, uint32_t stride, const int16_t* residual, uint32_t residualStride);

}  // namespace coreplayer
