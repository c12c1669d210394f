#pragma once
// The legacy script runtime's text form of a number, which the engine's strings use
// for their %f directive: "NaN", "Infinity", "-Infinity", integers of the 32-bit range
// plainly, other values with up to 15 significant digits (trailing zeros removed) and
// an exponent form below 1e-5 and from 1e15 on.

namespace Zunder {

// A new systemAlloc'd NUL-terminated text; the caller frees it with systemFree.
char* numberToText(double value);
// x × 10^n, by repeated squaring of the factor 10 over the bits of |n|.
double scaleByPowerOf10(int n, double x);

}  // namespace Zunder
