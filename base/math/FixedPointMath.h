#pragma once
// Sine, cosine and arctangent on angles in degrees held as fixed-point integers, in
// integer arithmetic only: one table lookup and one interpolation for sine and cosine,
// ten multiply-add steps for the arctangent. Angles and results carry a caller-chosen
// number of fraction bits (`inBits`, `outBits`); the renderer passes 16 and 16.
//
// Ranges the arithmetic stays defined in: angles for sine and cosine have at most 20
// fraction bits (360 degrees must fit 32 bits), their results at most 30; ratios for
// the arctangent have at most 25 fraction bits, `fixedAtanPoly` results at most 25 and
// `fixedAtan2` results at most 23 (180 degrees must fit 32 bits).

#include <cstdint>

namespace Zunder {

int32_t fixedSin(int32_t angle, int inBits, int outBits);
int32_t fixedCos(int32_t angle, int inBits, int outBits);

// The quarter-degree table read with linear interpolation, for an angle from 0 to 90
// degrees. An angle above 90 degrees reads as 90, so the lookup never leaves the table.
int32_t fixedSinLookup(uint32_t angle, int inBits, int outBits);

// The angle of the vector (x, y) in degrees; x = 0 gives 90 degrees, or -90 when y is
// negative. `inBits` are the fraction bits of the ratio of the two.
int32_t fixedAtan2(int32_t y, int32_t x, int inBits, int outBits);

// The arctangent in degrees of a ratio from 0 to 1 with `inBits` fraction bits.
int32_t fixedAtanPoly(int32_t ratio, int inBits, int outBits);

}  // namespace Zunder
