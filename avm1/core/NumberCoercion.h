#pragma once
// The number rules of legacy script text and the unsigned 32-bit conversion. From
// SWF 6 on, text with a "0x" prefix reads as hexadecimal and text of a leading 0 and
// octal digits as octal, both strictly and without a sign before the prefix; older
// content, and any other text, reads as decimal.

#include <cstdint>

namespace avm1 {

// NaN and the infinities give 0; other values are truncated and taken modulo 2^32.
uint32_t toUint32(double value);
// Truncated toward zero and saturated at the signed 32-bit limits; NaN gives 0.
int32_t toInt32Saturating(double value);
bool hasHexPrefix(const char* text);
bool isOctalText(const char* text);
// NaN for a radix outside 2 to 36 or text without a digit.
double parseNumberRadix(const char* text, int radix);

// The number of script text. `failure` is 0 (the lenient rule: a leading number is
// enough) or NaN (the whole text must be a number); `belowSwf6` is the running
// code's version test.
double textToNumber(const char* text, bool belowSwf6, double failure);

}  // namespace avm1
