#pragma once
// The accurate integer inverse DCT of the Spark decoder: the Loeffler-Ligtenberg-
// Moschytz flow graph in 13-bit fixed point with two extra bits between the passes,
// columns first. Coefficients are in raster order; a flat block of coefficient 0 = 8v
// gives v everywhere.

#include <cstdint>

namespace coreplayer {

// The 8x8 result unsaturated, in raster order: by the fastest form this processor runs,
// or by the plain one, which gives the same values.
void sparkInverseDct(const int32_t coefficients[64], int32_t result[64]);
void sparkInverseDctPlain(const int32_t coefficients[64], int32_t result[64]);
// Writes the 8x8 result saturated to 0..255.
void inverseDctToPixels(const int32_t coefficients[64], uint8_t* pixels, uint32_t stride);
// Writes the 8x8 result as signed residuals.
void inverseDctToResidual(const int32_t coefficients[64], int16_t* residual, uint32_t stride);

}  // namespace coreplayer
